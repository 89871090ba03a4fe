#pragma once

// What every validator shares: how it refuses (one fixed sentence into an
// optional error text) and how it reads a record. Pure.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Studio::validation {

inline bool fail(QString* error, const char* message)
{
    if (error)
        *error = QString::fromUtf8(message);
    return false;
}

inline bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

inline QJsonValue field(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key));
}

inline bool has(const QJsonObject& object, const char* key)
{
    return object.contains(QLatin1String(key));
}

// Closed range; NaN is never inside.
inline bool within(double value, double minimum, double maximum)
{
    return value >= minimum && value <= maximum;
}

} // namespace Studio::validation
