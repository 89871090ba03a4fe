#pragma once

// A key of a clip parameter, read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief One key of a parameter's curve: the clip-local frame, the value
/// there, and how the curve leaves it (an easing name or a bezier curve).
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class KeyframeView
{
public:
    /// @brief The key's member names, each spelled here once.
    static constexpr QLatin1String kFrame{"frame"};
    static constexpr QLatin1String kValue{"value"};
    static constexpr QLatin1String kEasing{"easing"};
    static constexpr QLatin1String kCurve{"curve"};

    /// @brief A view of key, which must outlive it (a temporary cannot be viewed).
    explicit KeyframeView(const QJsonObject& key) : record(key) {}
    explicit KeyframeView(QJsonObject&&) = delete;

    /// @brief The clip-local frame of the key.
    double frame(double fallback = 0) const { return json::readNumber(record.value(kFrame), fallback); }
    /// @brief The key's frame under the whole-number rule.
    int wholeFrame(int fallback) const { return json::readInt(record.value(kFrame), fallback); }
    /// @brief The parameter's value at the key.
    double value(double fallback = 0) const { return json::readNumber(record.value(kValue), fallback); }
    /// @brief The easing's name ("" when missing).
    QString easing() const { return json::readText(record.value(kEasing)); }
    /// @brief The bezier handles of a custom curve.
    QJsonArray curve() const { return json::readList(record.value(kCurve)); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the key's frame into key.
    static void setFrame(QJsonObject& key, int frame) { key.insert(kFrame, frame); }
    /// @brief Writes the key's value into key.
    static void setValue(QJsonObject& key, double value) { key.insert(kValue, value); }
    /// @brief Writes the easing's name into key.
    static void setEasing(QJsonObject& key, const QString& easing) { key.insert(kEasing, easing); }
    /// @brief Writes the bezier handles of a custom curve into key.
    static void setCurve(QJsonObject& key, const QJsonArray& curve) { key.insert(kCurve, curve); }

private:
    const QJsonObject& record;
};

} // namespace Studio
