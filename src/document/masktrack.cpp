/*
 * Turns a clip's mask link into an offset for its masks at a timeline frame. applyMaskTrack reads
 * the link and asks sampleMotionTrack for the tracked point, which converts the frame to source
 * time, picks a usable sample and blends it with its successor. The result goes into the caller's
 * map, and the document stays unchanged.
 */
#include "document/masktrack.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/maskview.h"
#include "document/motiontracks.h"
#include "document/motiontrackview.h"

#include <QJsonArray>

#include <algorithm>

namespace Studio {
namespace {

using json::readList;
using json::readObject;

constexpr double kTimeTolerance = 1e-7;

} // namespace

MaskTrackPoint sampleMotionTrack(const QJsonObject& document, const QString& sourceId, const QString& trackId,
                                 double frame)
{
    const QJsonObject source = findClip(document, sourceId);
    if (source.isEmpty())
        return {};
    const QJsonObject track = motionTrack(source, trackId);
    const QJsonArray samples = MotionTrackView(track).samples();
    if (samples.isEmpty())
        return {};

    // Samples are stored by source time, so the timeline frame is converted through the source
    // clip, not the masked one.
    const double t = shownSourceTime(document, source, frame);
    auto sample = [&samples](qsizetype i) { return readList(samples.at(i)); };
    // Element 5 of a sample is its valid flag, and a sample without one counts as lost. Elements
    // 0, 1 and 2 are time, x and y.
    auto valid = [&sample](qsizetype i) { return sample(i).at(5).toBool(false); };

    // The last sample at or before t; the first one when none is.
    qsizetype n = std::max<qsizetype>(samplesUpTo(samples, t + kTimeTolerance) - 1, 0);
    // The search only goes backwards, so a lost first sample with no valid one up to t gives no
    // point, even if later samples are valid.
    while (n > 0 && !valid(n))
        --n;
    if (!valid(n))
        return {};

    const QJsonArray at = sample(n);
    MaskTrackPoint point{at.at(1).toDouble(0), at.at(2).toDouble(0), true};
    const double time = at.at(0).toDouble(0);
    // After stepping back over lost samples, the next one is invalid, so the point holds still.
    // The time test also prevents blending before the first sample.
    if (n + 1 < samples.size() && valid(n + 1) && t > time) {
        const QJsonArray next = sample(n + 1);
        // With samples at 2.0 s and 2.5 s and t at 2.1, u is 0.2, so x going from 0.4 to 0.6 gives
        // 0.44. The 1e-9 floor avoids dividing by zero when times coincide.
        const double u = std::clamp((t - time) / std::max(next.at(0).toDouble(0) - time, 1e-9), 0.0, 1.0);
        point.x += (next.at(1).toDouble(0) - point.x) * u;
        point.y += (next.at(2).toDouble(0) - point.y) * u;
    }
    return point;
}

void applyMaskTrack(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample)
{
    const QJsonObject record = readObject(ClipView(clip).maskTrack());
    if (record.isEmpty())
        return;
    const MaskTrackView link(record);
    const MaskTrackPoint point = sampleMotionTrack(document, link.sourceId(), link.trackId(), frame);
    if (!point.found)
        return;
    // A point at x 0.62 with a reference of 0.5 shifts the masks by 0.12.
    sample.insert(QStringLiteral("maskDx"), point.x - link.referenceX());
    sample.insert(QStringLiteral("maskDy"), point.y - link.referenceY());
}

} // namespace Studio
