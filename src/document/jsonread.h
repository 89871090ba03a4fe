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
#include <utility>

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
// memory in code-unit order, so a file would give another first fault for
// another escaping. The two orders differ only between two keys that both
// hold a unit from U+D800 up (a surrogate, or a character in U+E000..U+FFFF);
// every other key compares alike in both and stands in its place. So only a
// run of such keys with no other key between them is sorted.
template <typename Visit>
bool visitInKeyOrder(const QJsonObject& object, Visit&& visit)
{
    const auto high = [](const QString& key) {
        for (const QChar c : key) {
            if (c.unicode() >= 0xd800)
                return true;
        }
        return false;
    };
    QVarLengthArray<std::pair<QString, QJsonValue>, 4> run;
    const auto visitRun = [&] {
        std::sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, value] : run) {
            if (!visit(key, value))
                return false;
        }
        run.clear();
        return true;
    };
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QString key = it.key();
        if (high(key)) {
            run.append({std::move(key), QJsonValue(it.value())});
            continue;
        }
        if ((!run.isEmpty() && !visitRun()) || !visit(key, QJsonValue(it.value())))
            return false;
    }
    return run.isEmpty() || visitRun();
}

// visitInKeyOrder for a check whose answer for a member does not hang on the
// members checked before it, on
// the hot path of every change (each clip's parameters and keys). Sorting
// costs a scan of every key, so the members are first checked as Qt holds
// them. A fault at a key without a unit from U+D800 up is the first in both
// orders: every key before it in one order is before it in the other, and
// passed. Only a fault at a key with such a unit goes again in the sorted
// order, which may check a member a second time.
template <typename Check>
bool allInKeyOrder(const QJsonObject& object, Check&& check)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        if (!check(key, QJsonValue(it.value()))) {
            const bool high = std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() >= 0xd800; });
            return high ? visitInKeyOrder(object, check) : false;
        }
    }
    return true;
}

} // namespace Studio::json
