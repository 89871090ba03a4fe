#include "document/sourcerange.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/limits.h"

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

// Past the asset's end by less than this still counts as its end.
constexpr double kEndTolerance = 0.001;
// A range of exactly one frame, written as two seconds values, may come out a
// hair shorter than 1 / fps; it still counts as one frame.
constexpr double kFrameTolerance = 1e-9;

} // namespace

bool isPlaceableSourceRange(const QJsonObject& asset, double inSeconds, double outSeconds, double fps)
{
    if (asset.isEmpty() || !std::isfinite(inSeconds) || !std::isfinite(outSeconds) || inSeconds < 0
        || !(inSeconds < outSeconds) || !(fps > 0))
        return false;
    if (outSeconds - inSeconds < 1.0 / fps - kFrameTolerance)
        return false;
    const AssetView media(asset);
    if (media.type() == QLatin1String("image"))
        return true;
    return !(outSeconds > media.duration() + kEndTolerance);
}

int sourceRangeFrames(double inSeconds, double outSeconds, double fps)
{
    // Limited while still a double: one past the longest composition, so a
    // range too long for any composition is refused by the document check.
    const double frames = std::round((outSeconds - inSeconds) * fps);
    return int(std::clamp(frames, 1.0, double(kMaxFrames) + 1));
}

std::pair<double, double> clipSourceRange(const QJsonObject& clip, double fps)
{
    // The length is read as a number here: a fractional one still spans its source.
    const ClipView view(clip);
    const double from = view.sourceIn();
    const double speed = view.speed();
    return {from, from + speed * (json::readNumber(clip.value(ClipView::kDuration), 0) / fps)};
}

ClipTiming::ClipTiming(const QJsonObject& clip)
    : start(ClipView(clip).start())
    , sourceIn(ClipView(clip).sourceIn())
    , speed(ClipView(clip).speed())
{
}

double sourceTimeToFrame(const QJsonObject& clip, double seconds, double fps)
{
    return ClipTiming(clip).frameOf(seconds, fps);
}

} // namespace Studio
