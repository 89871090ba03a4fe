#pragma once

// A clip's reframe record read by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief How a clip's picture follows a motion track inside a frame of
/// another shape: the track followed and how many frames its path is
/// smoothed over.
///
/// Reads follow the document's reading rules (see `ClipView`).
class ReframeView
{
public:
    /// @brief The reframe's member names, each spelled here once.
    static constexpr QLatin1String kTrackId{"trackId"};
    static constexpr QLatin1String kSmoothing{"smoothing"};

    /// @brief A view of reframe, which must outlive it (a temporary cannot be viewed).
    explicit ReframeView(const QJsonObject& reframe) : record(reframe) {}
    explicit ReframeView(QJsonObject&&) = delete;

    /// @brief The followed motion track's id ("" when missing).
    QString trackId() const { return json::readText(record.value(kTrackId)); }
    /// @brief Frames the followed path is smoothed over.
    int smoothing(int fallback) const { return json::readInt(record.value(kSmoothing), fallback); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

} // namespace Studio
