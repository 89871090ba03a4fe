#pragma once

// A motion track of a clip's motion data read by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief One tracked point or face of a video clip's motion data: its id and
/// its samples, one a source frame, up to the source frame it ends at.
///
/// Reads follow the document's reading rules (see `ClipView`).
class MotionTrackView
{
public:
    /// @brief The track's member names, each spelled here once.
    static constexpr QLatin1String kId{"id"};
    static constexpr QLatin1String kSamples{"samples"};
    static constexpr QLatin1String kSourceEnd{"sourceEnd"};

    /// @brief A view of track, which must outlive it (a temporary cannot be viewed).
    explicit MotionTrackView(const QJsonObject& track) : record(track) {}
    explicit MotionTrackView(QJsonObject&&) = delete;

    /// @brief The track's id, unique in its clip ("" when missing).
    QString id() const { return json::readText(record.value(kId)); }
    /// @brief The samples: x, y, width, height, confidence, valid.
    QJsonArray samples() const { return json::readList(record.value(kSamples)); }
    /// @brief The raw end member, for the validator's rule (null when missing).
    QJsonValue sourceEnd() const { return record.value(kSourceEnd); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the samples into track.
    static void setSamples(QJsonObject& track, const QJsonArray& samples) { track.insert(kSamples, samples); }
    /// @brief Writes the source second the track ends at into track.
    static void setSourceEnd(QJsonObject& track, double seconds) { track.insert(kSourceEnd, seconds); }

private:
    const QJsonObject& record;
};

} // namespace Studio
