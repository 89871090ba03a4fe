#pragma once

// The document's reading rules: a missing key or a value of another JSON type
// reads as the default. Pure: no project header.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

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

// Visits an object's members in the UTF-16 code-unit order of their keys, the
// order in which the document's rules name them, until visit(key, value)
// returns false; the result is false then. Qt 6.4 keeps keys parsed from raw
// UTF-8 in code-point order and keys parsed from "\u" escapes or inserted in
// memory in code-unit order. The two orders differ only for keys holding a
// surrogate (a character above U+FFFF) or a character in U+E000..U+FFFF, so only
// then are the keys sorted, and a file gives the same first fault however it
// was escaped.
template <typename Visit>
bool visitInKeyOrder(const QJsonObject& object, Visit&& visit)
{
    QVarLengthArray<QString, 32> keys;
    keys.reserve(object.size());
    bool storedInOrder = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        keys.append(it.key());
        for (const QChar c : keys.last()) {
            if (c.unicode() >= 0xd800)
                storedInOrder = false;
        }
    }
    QVarLengthArray<qsizetype, 32> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (!storedInOrder)
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    const auto begin = object.constBegin();
    for (const qsizetype i : order) {
        if (!visit(keys[i], QJsonValue((begin + i).value())))
            return false;
    }
    return true;
}

} // namespace Studio::json
