#pragma once

// A track record read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief A track of a composition: its kind, its lock and, for sound, its
/// level, pan, bus and music role.
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class TrackView
{
public:
    /// @brief The track's member names, each spelled here once.
    static constexpr QLatin1String kType{"type"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kLocked{"locked"};
    static constexpr QLatin1String kVisible{"visible"};
    static constexpr QLatin1String kMuted{"muted"};
    static constexpr QLatin1String kSolo{"solo"};
    static constexpr QLatin1String kRole{"role"};
    static constexpr QLatin1String kBus{"bus"};
    static constexpr QLatin1String kVolume{"volume"};
    static constexpr QLatin1String kPan{"pan"};
    static constexpr QLatin1String kDuck{"duck"};
    static constexpr QLatin1String kAngle{"angle"};
    /// @brief The only role a track may have: the music ducked under speech.
    static constexpr QLatin1String kMusicRole{"bgm"};

    /// @brief A view of track, which must outlive it (a temporary cannot be viewed).
    explicit TrackView(const QJsonObject& track) : record(track) {}
    explicit TrackView(QJsonObject&&) = delete;

    /// @brief "video" or "audio".
    QString type() const { return json::readText(record.value(kType)); }
    /// @brief Whether the track holds sound.
    bool isAudio() const { return type() == QLatin1String("audio"); }
    /// @brief Whether the track is locked against edits (only a true counts).
    bool locked() const { return record.value(kLocked) == QJsonValue(true); }
    /// @brief Whether the track's pictures are shown (only a false hides them).
    bool visible() const { return record.value(kVisible).toBool(true); }
    /// @brief Whether the track's sound is muted (only a true counts).
    bool muted() const { return record.value(kMuted).toBool(false); }
    /// @brief Whether the track's sound plays alone with the other solo tracks.
    bool solo() const { return record.value(kSolo).toBool(false); }
    /// @brief Whether the track names a role at all (whatever its value).
    bool hasRole() const { return record.contains(kRole); }
    /// @brief The raw role member (null when missing).
    QJsonValue role() const { return record.value(kRole); }
    /// @brief Whether the track is the music ducked under speech.
    bool isMusic() const { return json::readText(record.value(kRole)) == kMusicRole; }
    /// @brief Whether the track names a bus at all.
    bool hasBus() const { return record.contains(kBus); }
    /// @brief The mix bus the track's sound goes to ("" when missing).
    QString bus() const { return json::readText(record.value(kBus)); }
    /// @brief The track's level (1 when missing).
    double volume() const { return json::readNumber(record.value(kVolume), 1); }
    /// @brief The track's pan, -1 left to 1 right (0 when missing).
    double pan() const { return json::readNumber(record.value(kPan), 0); }
    /// @brief Decibels the music is lowered under speech (12 when missing).
    double duck() const { return json::readNumber(record.value(kDuck), 12); }
    /// @brief The name the track is listed under ("" when missing).
    QString name() const { return json::readText(record.value(kName)); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the track's level into track.
    static void setVolume(QJsonObject& track, double volume) { track.insert(kVolume, volume); }
    /// @brief Writes the track's pan into track.
    static void setPan(QJsonObject& track, double pan) { track.insert(kPan, pan); }
    /// @brief Writes the track's role into track.
    static void setRole(QJsonObject& track, const QString& role) { track.insert(kRole, role); }
    /// @brief Writes whether the track's sound is muted into track.
    static void setMuted(QJsonObject& track, bool muted) { track.insert(kMuted, muted); }
    /// @brief Writes whether the track's pictures are shown into track.
    static void setVisible(QJsonObject& track, bool visible) { track.insert(kVisible, visible); }
    /// @brief Writes the mix bus the track's sound goes to into track.
    static void setBus(QJsonObject& track, const QString& bus) { track.insert(kBus, bus); }

private:
    const QJsonObject& record;
};

} // namespace Studio
