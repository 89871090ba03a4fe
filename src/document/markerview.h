#pragma once

// A marker record read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief A marker of a composition: the timeline frame it marks, its kind
/// (a marker the user set, a beat, a scene cut), its label and, for a beat,
/// the clip whose music it was found in.
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class MarkerView
{
public:
    /// @brief The marker's member names, each spelled here once.
    static constexpr QLatin1String kFrame{"frame"};
    static constexpr QLatin1String kKind{"kind"};
    static constexpr QLatin1String kLabel{"label"};
    static constexpr QLatin1String kSource{"source"};

    /// @brief A view of marker, which must outlive it (a temporary cannot be viewed).
    explicit MarkerView(const QJsonObject& marker) : record(marker) {}
    explicit MarkerView(QJsonObject&&) = delete;

    /// @brief The timeline frame the marker marks, as a number.
    double frame(double fallback = 0) const { return json::readNumber(record.value(kFrame), fallback); }
    /// @brief The marked frame under the whole-number rule.
    int wholeFrame(int fallback) const { return json::readInt(record.value(kFrame), fallback); }
    /// @brief "marker", "beat" or "scene" ("" when missing).
    QString kind() const { return json::readText(record.value(kKind)); }
    /// @brief The text shown at the marker ("" when missing).
    QString label() const { return json::readText(record.value(kLabel)); }
    /// @brief Whether the marker names the clip it was found in.
    bool hasSource() const { return record.contains(kSource); }
    /// @brief The clip a beat was found in ("" when missing).
    QString source() const { return json::readText(record.value(kSource)); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the marked frame into marker.
    static void setFrame(QJsonObject& marker, int frame) { marker.insert(kFrame, frame); }
    /// @brief Writes the marker's kind into marker.
    static void setKind(QJsonObject& marker, const QString& kind) { marker.insert(kKind, kind); }
    /// @brief Writes the text shown at the marker into marker.
    static void setLabel(QJsonObject& marker, const QString& label) { marker.insert(kLabel, label); }
    /// @brief Writes the clip a beat was found in into marker.
    static void setSource(QJsonObject& marker, const QString& clipId) { marker.insert(kSource, clipId); }

private:
    const QJsonObject& record;
};

} // namespace Studio
