#pragma once

// A composition record read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>

namespace Studio {

/// @brief A composition: a timeline of tracks and the clips on them, with its
/// length, markers and, for a multicam source, its number of angles.
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class CompositionView
{
public:
    /// @brief The composition's member names, each spelled here once.
    static constexpr QLatin1String kId{"id"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kTracks{"tracks"};
    static constexpr QLatin1String kClips{"clips"};
    static constexpr QLatin1String kDuration{"duration"};
    static constexpr QLatin1String kMarkers{"markers"};
    static constexpr QLatin1String kMulticamAngles{"multicamAngles"};
    /// @brief The id of the composition the programme is made of.
    static constexpr QLatin1String kMainId{"main"};

    /// @brief A view of composition, which must outlive it (a temporary cannot be viewed).
    explicit CompositionView(const QJsonObject& composition) : record(composition) {}
    explicit CompositionView(QJsonObject&&) = delete;

    /// @brief The name the composition is listed under.
    QString name() const { return json::readText(record.value(kName)); }
    /// @brief The tracks, in index order.
    QJsonArray tracks() const { return json::readList(record.value(kTracks)); }
    /// @brief The clips, in stored order.
    QJsonArray clips() const { return json::readList(record.value(kClips)); }
    /// @brief The length in frames.
    int duration(int fallback = 0) const { return json::readInt(record.value(kDuration), fallback); }
    /// @brief The raw length member, for readers with a rule of their own.
    QJsonValue durationValue() const { return record.value(kDuration); }
    /// @brief The markers (beats, markers, scenes).
    QJsonArray markers() const { return json::readList(record.value(kMarkers)); }
    /// @brief The number of camera angles of a multicam source (0 when none).
    int multicamAngles() const { return json::readInt(record.value(kMulticamAngles), 0); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the length in frames into composition.
    static void setDuration(QJsonObject& composition, int frames) { composition.insert(kDuration, frames); }
    /// @brief Writes the track list into composition.
    static void setTracks(QJsonObject& composition, const QJsonArray& tracks) { composition.insert(kTracks, tracks); }
    /// @brief Writes the clip list into composition.
    static void setClips(QJsonObject& composition, const QJsonArray& clips) { composition.insert(kClips, clips); }
    /// @brief Writes the markers into composition.
    static void setMarkers(QJsonObject& composition, const QJsonArray& markers)
    {
        composition.insert(kMarkers, markers);
    }

private:
    const QJsonObject& record;
};

} // namespace Studio
