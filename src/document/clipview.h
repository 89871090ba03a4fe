#pragma once

// A clip record read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief A clip of a composition: where it sits on the timeline, which source
/// it shows and how that source is read.
///
/// Reads follow the document's reading rules (a missing member, or one of
/// another JSON type, reads as the default). A write sets only the member it
/// names, so the rest of the record, its key order and its digest stay as
/// they were. The view holds a reference and its accessors are inline lookups
/// by a Latin-1 key: reading through it costs what a lookup by hand costs.
class ClipView
{
public:
    /// @brief The clip's member names, each spelled here once.
    static constexpr QLatin1String kId{"id"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kType{"type"};
    static constexpr QLatin1String kTrack{"track"};
    static constexpr QLatin1String kStart{"start"};
    static constexpr QLatin1String kDuration{"duration"};
    static constexpr QLatin1String kSourceIn{"sourceIn"};
    static constexpr QLatin1String kSpeed{"speed"};
    static constexpr QLatin1String kAssetId{"assetId"};
    static constexpr QLatin1String kCompositionId{"compositionId"};
    static constexpr QLatin1String kTimeRemap{"timeRemap"};
    static constexpr QLatin1String kAnimationOffset{"animationOffset"};
    static constexpr QLatin1String kParams{"params"};
    static constexpr QLatin1String kKeyframes{"keyframes"};
    static constexpr QLatin1String kMulticam{"multicam"};
    static constexpr QLatin1String kMotionTracks{"motionTracks"};
    static constexpr QLatin1String kReframe{"reframe"};
    static constexpr QLatin1String kExpressions{"expressions"};
    static constexpr QLatin1String kMuted{"muted"};
    static constexpr QLatin1String kAudioSeparated{"audioSeparated"};
    static constexpr QLatin1String kDenoise{"denoise"};
    static constexpr QLatin1String kMatteId{"matteId"};
    static constexpr QLatin1String kRemoval{"removal"};

    /// @brief A view of clip, which must outlive it (a temporary cannot be viewed).
    explicit ClipView(const QJsonObject& clip) : record(clip) {}
    explicit ClipView(QJsonObject&&) = delete;

    /// @brief The clip's id, unique in the document ("" when missing).
    QString id() const { return json::readText(record.value(kId)); }
    /// @brief The name the user gave the clip, if any (null when none).
    QJsonValue name() const { return record.value(kName); }
    /// @brief The clip's kind: "video", "audio", "image", "text", "composition", ...
    QString type() const { return json::readText(record.value(kType)); }
    /// @brief The index of the clip's track in its composition.
    int track(int fallback = 0) const { return json::readInt(record.value(kTrack), fallback); }
    /// @brief The first timeline frame the clip covers.
    int start(int fallback = 0) const { return json::readInt(record.value(kStart), fallback); }
    /// @brief The number of timeline frames the clip covers.
    int duration(int fallback = 0) const { return json::readInt(record.value(kDuration), fallback); }
    /// @brief The source second shown at the clip's first frame.
    double sourceIn(double fallback = 0) const { return json::readNumber(record.value(kSourceIn), fallback); }
    /// @brief Source seconds per timeline second (1 when missing).
    double speed() const { return json::readNumber(record.value(kSpeed), 1); }
    /// @brief The asset a media clip shows ("" when missing).
    QString assetId() const { return json::readText(record.value(kAssetId)); }
    /// @brief The composition a composition clip nests ("" when missing).
    QString compositionId() const { return json::readText(record.value(kCompositionId)); }
    /// @brief Whether the clip carries a time curve (whatever its value).
    bool hasTimeRemap() const { return record.contains(kTimeRemap); }
    /// @brief Frames added to the clip's local frame when its keys are read.
    int animationOffset() const { return json::readInt(record.value(kAnimationOffset), 0); }
    /// @brief The clip's static parameter values by name.
    QJsonObject params() const { return json::readObject(record.value(kParams)); }
    /// @brief The clip's key lists by parameter name.
    QJsonObject keyframes() const { return json::readObject(record.value(kKeyframes)); }
    /// @brief Whether the clip's sound is muted (only a true counts).
    bool muted() const { return record.value(kMuted).toBool(false); }
    /// @brief Whether the clip's sound was split off to a clip of its own.
    bool audioSeparated() const { return record.value(kAudioSeparated).toBool(false); }
    /// @brief The multicam choice of a composition clip (null when none).
    QJsonValue multicam() const { return record.value(kMulticam); }
    /// @brief The person matte the clip is cut out with ("" when none).
    QString matteId() const { return json::readText(record.value(kMatteId)); }
    /// @brief The object removal of a video clip: the clean asset "assetId"
    /// shown over the source seconds "start" to "end" (empty when none).
    QJsonObject removal() const { return json::readObject(record.value(kRemoval)); }

    /// @brief The clip's local frame at a timeline frame: the time base of its keys.
    double localFrame(double frame) const { return frame - double(start()) + double(animationOffset()); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    // Frames are written in 64 bits: a sum that left 32 bits stays out of
    // range, so that the validator refuses it instead of a wrapped value.
    /// @brief Writes the clip's id into clip.
    static void setId(QJsonObject& clip, const QString& id) { clip.insert(kId, id); }
    /// @brief Writes the clip's first timeline frame into clip.
    static void setStart(QJsonObject& clip, qint64 frame) { clip.insert(kStart, frame); }
    /// @brief Writes the clip's length in timeline frames into clip.
    static void setDuration(QJsonObject& clip, qint64 frames) { clip.insert(kDuration, frames); }
    /// @brief Writes the frames added to the clip's local frame into clip.
    static void setAnimationOffset(QJsonObject& clip, qint64 frames) { clip.insert(kAnimationOffset, frames); }
    /// @brief Writes the composition a composition clip nests into clip.
    static void setCompositionId(QJsonObject& clip, const QString& id) { clip.insert(kCompositionId, id); }
    /// @brief Writes the clip's track index into clip.
    static void setTrack(QJsonObject& clip, int track) { clip.insert(kTrack, track); }
    /// @brief Writes the source second at the clip's first frame into clip.
    static void setSourceIn(QJsonObject& clip, double seconds) { clip.insert(kSourceIn, seconds); }
    /// @brief Writes the clip's speed into clip.
    static void setSpeed(QJsonObject& clip, double speed) { clip.insert(kSpeed, speed); }

private:
    const QJsonObject& record;
};

} // namespace Studio
