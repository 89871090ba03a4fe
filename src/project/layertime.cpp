#include "project/layertime.h"

#include "document/clipview.h"
#include "document/cliptime.h"
#include "document/jsonread.h"
#include "document/matteview.h"

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readNumber;

// Source times compared with a stored range: a range stored in seconds that
// lands a rounding error beside the frame's time still counts as reached.
constexpr double kAllowance = 0.0000001;

} // namespace

LayerTime layerTime(const QJsonObject& document, const QJsonObject& layer, double frame)
{
    const ClipView clip(layer);
    const double fps = documentFps(document);
    LayerTime time;
    const double start = clip.start();
    time.shown = start <= frame && frame < start + clip.duration();
    time.source = clampRemappedSourceTime(document, layer, clipSourceTime(layer, frame, fps));

    const QJsonObject record = clip.removal();
    const RemovalView removal(record);
    const double removalStart = removal.start(0);
    time.removal = clip.type() == QLatin1String("video") && !json::readText(removal.assetId()).isEmpty()
                   && time.source + kAllowance >= removalStart && time.source < removal.end(0) - kAllowance;
    time.picture = std::max(0.0, time.removal ? time.source - removalStart : time.source);

    const double matteStart = readNumber(layer.value(kLayerMatteStart), 0);
    time.matte = !clip.matteId().isEmpty() && time.source + kAllowance >= matteStart
                 && (!layer.contains(kLayerMatteEnd)
                     || time.source < readNumber(layer.value(kLayerMatteEnd), 0) - kAllowance);
    time.matteSeconds = std::max(0.0, time.source - matteStart);

    time.localFrame = clip.localFrame(frame);
    time.localSeconds = std::max(0.0, time.localFrame / std::max(1.0, fps));

    // A range export's "sourceIn" of start / fps lands a hair below a whole
    // frame, which would hide a child clip starting exactly there.
    const double child = time.source * fps;
    const double whole = std::floor(child + 0.5);
    time.childFrame = std::abs(child - whole) < 0.000001 ? whole : child;
    return time;
}

} // namespace Studio
