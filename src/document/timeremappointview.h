#pragma once

// A point of a clip's time curve read by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QLatin1String>

namespace Studio {

/// @brief One point of a clip's time curve: the clip-local frame and the
/// source second shown there.
///
/// Reads follow the document's reading rules (see `ClipView`).
class TimeRemapPointView
{
public:
    /// @brief The point's member names, each spelled here once.
    static constexpr QLatin1String kFrame{"frame"};
    static constexpr QLatin1String kSeconds{"seconds"};

    /// @brief A view of point, which must outlive it (a temporary cannot be viewed).
    explicit TimeRemapPointView(const QJsonObject& point) : record(point) {}
    explicit TimeRemapPointView(QJsonObject&&) = delete;

    /// @brief The clip-local frame of the point.
    double frame(double fallback) const { return json::readNumber(record.value(kFrame), fallback); }
    /// @brief The source second shown at the point.
    double seconds(double fallback) const { return json::readNumber(record.value(kSeconds), fallback); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

} // namespace Studio
