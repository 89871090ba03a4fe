#pragma once

// A clip's follow record read by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief How a clip follows another clip's motion track: the source clip and
/// its track, where the clip sat against the track when it was linked, the
/// anchor inside the tracked box, the smoothing and whether a lost track holds.
///
/// Reads follow the document's reading rules (see `ClipView`). The numbers
/// are handed over raw as well, for the validator's range rules.
class FollowView
{
public:
    /// @brief The follow record's member names, each spelled here once.
    static constexpr QLatin1String kSourceId{"sourceId"};
    static constexpr QLatin1String kTrackId{"trackId"};
    static constexpr QLatin1String kOffsetX{"offsetX"};
    static constexpr QLatin1String kOffsetY{"offsetY"};
    static constexpr QLatin1String kReferenceX{"referenceX"};
    static constexpr QLatin1String kReferenceY{"referenceY"};
    static constexpr QLatin1String kAnchor{"anchor"};
    static constexpr QLatin1String kSmoothing{"smoothing"};
    static constexpr QLatin1String kHold{"hold"};

    /// @brief A view of follow, which must outlive it (a temporary cannot be viewed).
    explicit FollowView(const QJsonObject& follow) : record(follow) {}
    explicit FollowView(QJsonObject&&) = delete;

    /// @brief The clip whose motion data holds the track ("" when missing).
    QString sourceId() const { return json::readText(record.value(kSourceId)); }
    /// @brief The followed track's id ("" when missing).
    QString trackId() const { return json::readText(record.value(kTrackId)); }
    /// @brief The clip's horizontal offset from the followed point.
    double offsetX() const { return json::readNumber(record.value(kOffsetX), 0); }
    /// @brief The clip's vertical offset from the followed point.
    double offsetY() const { return json::readNumber(record.value(kOffsetY), 0); }
    /// @brief Where the followed point stood across when the link was made.
    double referenceX() const { return json::readNumber(record.value(kReferenceX), 0); }
    /// @brief Where the followed point stood down when the link was made.
    double referenceY() const { return json::readNumber(record.value(kReferenceY), 0); }
    /// @brief The point followed inside the tracked box, -0.5 top to 0.5 bottom.
    double anchor() const { return json::readNumber(record.value(kAnchor), 0); }
    /// @brief Frames the followed path is smoothed over (a fractional value counts as none).
    int smoothing() const { return json::readInt(record.value(kSmoothing), 0); }
    /// @brief Whether a lost track keeps its last box (only a true counts).
    bool hold() const { return record.value(kHold).toBool(false); }
    /// @brief The raw member of that name, for a rule of the reader's own.
    QJsonValue raw(QLatin1String key) const { return record.value(key); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

} // namespace Studio
