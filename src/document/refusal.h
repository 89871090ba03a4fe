#pragma once

// How validators refuse: one fixed sentence into an optional error text. Pure.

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

} // namespace Studio::validation
