#pragma once

// A privacy region of a clip read by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief One region a clip hides: where it sits (fixed, or on a motion
/// track), its shape and how it hides what lies under it.
///
/// Reads follow the document's reading rules (see `ClipView`). The members
/// are handed over raw as well, for the validator's range rules.
class PrivacyRegionView
{
public:
    /// @brief The region's member names, each spelled here once.
    static constexpr QLatin1String kId{"id"};
    static constexpr QLatin1String kStyle{"style"};
    static constexpr QLatin1String kShape{"shape"};
    static constexpr QLatin1String kStrength{"strength"};
    static constexpr QLatin1String kFeather{"feather"};
    static constexpr QLatin1String kPadding{"padding"};
    static constexpr QLatin1String kSmoothing{"smoothing"};
    static constexpr QLatin1String kHold{"hold"};
    static constexpr QLatin1String kEnabled{"enabled"};
    static constexpr QLatin1String kColor{"color"};
    static constexpr QLatin1String kX{"x"};
    static constexpr QLatin1String kY{"y"};
    static constexpr QLatin1String kW{"w"};
    static constexpr QLatin1String kH{"h"};
    static constexpr QLatin1String kTrackId{"trackId"};

    /// @brief A view of region, which must outlive it (a temporary cannot be viewed).
    explicit PrivacyRegionView(const QJsonObject& region) : record(region) {}
    explicit PrivacyRegionView(QJsonObject&&) = delete;

    /// @brief The region's id, unique in its clip ("" when missing).
    QString id() const { return json::readText(record.value(kId)); }
    /// @brief "mosaic", "blur" or "fill".
    QString style() const { return json::readText(record.value(kStyle)); }
    /// @brief "rect" or "ellipse".
    QString shape() const { return json::readText(record.value(kShape)); }
    /// @brief The mosaic cell or blur radius.
    double strength() const { return json::readNumber(record.value(kStrength), 0); }
    /// @brief The soft edge, 0 to 1.
    double feather() const { return json::readNumber(record.value(kFeather), 0); }
    /// @brief The share a tracked box grows by on each side.
    double padding() const { return json::readNumber(record.value(kPadding), 0); }
    /// @brief Frames a tracked box is smoothed over.
    int smoothing() const { return json::readInt(record.value(kSmoothing), 0); }
    /// @brief Whether a lost track keeps its last box (only a true counts).
    bool hold() const { return record.value(kHold).toBool(false); }
    /// @brief Whether the region is drawn (only a false hides it).
    bool enabled() const { return record.value(kEnabled).toBool(true); }
    /// @brief The fixed box's left edge, as a share of the picture.
    double x() const { return json::readNumber(record.value(kX), 0); }
    /// @brief The fixed box's top edge, as a share of the picture.
    double y() const { return json::readNumber(record.value(kY), 0); }
    /// @brief The fixed box's width, as a share of the picture.
    double w() const { return json::readNumber(record.value(kW), 0); }
    /// @brief The fixed box's height, as a share of the picture.
    double h() const { return json::readNumber(record.value(kH), 0); }
    /// @brief The motion track the region follows ("" for a fixed box).
    QString trackId() const { return json::readText(record.value(kTrackId)); }
    /// @brief The raw member of that name, for a rule of the reader's own.
    QJsonValue raw(QLatin1String key) const { return record.value(key); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

} // namespace Studio
