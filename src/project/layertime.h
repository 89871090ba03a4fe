#pragma once

// The times one render layer shows at a timeline frame, worked out once per
// layer and frame for the compositor, so that its views hold no arithmetic of
// the document's time. Pure: no project header.

#include <QJsonObject>
#include <QLatin1String>

namespace Studio {

/// @brief The members the read models add to a clip's render layer for its
/// matte: the source seconds the matte record covers.
inline constexpr QLatin1String kLayerMatteStart{"matteStart"};
inline constexpr QLatin1String kLayerMatteEnd{"matteEnd"};

/// @brief What a render layer shows at one timeline frame, in the times of the
/// files it reads.
struct LayerTime {
    /// @brief The frame lies in the clip's range [start, start + duration).
    bool shown = false;
    /// @brief The clip's source seconds at the frame.
    double source = 0;
    /// @brief A video clip's removal has a clean asset and covers the source
    /// time, so that asset's picture stands in for the clip's own.
    bool removal = false;
    /// @brief Seconds into the picture shown: into the removal's clean asset
    /// while it stands in, else into the clip's own; never below 0.
    double picture = 0;
    /// @brief The clip names a matte whose range covers the source time.
    bool matte = false;
    /// @brief Seconds into the matte, never below 0.
    double matteSeconds = 0;
    /// @brief The clip-local frame, the time base of its keys and mask keys.
    double localFrame = 0;
    /// @brief The clip-local frame in seconds, never below 0.
    double localSeconds = 0;
    /// @brief A nested composition's own frame: the source seconds in frames,
    /// taken as the whole frame they lie within a millionth of.
    double childFrame = 0;
};

/// @brief The times of the render layer at frame of the document's timeline:
/// the source time as the clip shows it (speed or time curve, at the
/// document's rate), and the removal and matte ranges compared with it with an
/// allowance of a ten-millionth of a second at both ends.
LayerTime layerTime(const QJsonObject& document, const QJsonObject& layer, double frame);

} // namespace Studio
