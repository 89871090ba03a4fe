#pragma once

// The document's reading rules: a missing key or a value of another JSON type
// reads as the default. Pure: no project header.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>

namespace Studio::json {

// A JSON number that is whole and fits in 32 signed bits; otherwise the default.
// The validator reads every whole-number key (start, duration, track,
// animationOffset, ...) this way, and so must every consumer: a fractional value
// that the validator let pass as the default is used as the default everywhere.
inline int readInt(const QJsonValue& value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(d);
}

inline double readNumber(const QJsonValue& value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

inline QString readText(const QJsonValue& value, const QString& fallback = {})
{
    return value.isString() ? value.toString() : fallback;
}

inline QJsonArray readList(const QJsonValue& value)
{
    return value.isArray() ? value.toArray() : QJsonArray{};
}

inline QJsonObject readObject(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject{};
}

} // namespace Studio::json
