/*
 * Finds clips, tracks and sample positions in the document's JSON for the code that checks or
 * draws motion data. The lookups scan in order and report a miss as an empty object, so callers
 * test isEmpty() before using the result.
 */
#include "document/motiontracks.h"

#include "document/clipview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/motiontrackview.h"

#include <cmath>

namespace Studio {

using json::readList;
using json::readObject;

bool numberInRange(const QJsonValue& value, double minimum, double maximum)
{
    // A number stored as a string, a boolean or a missing member is refused, not converted.
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    return std::isfinite(v) && v >= minimum && v <= maximum;
}

QJsonObject findClip(const QJsonObject& document, const QString& id)
{
    const QJsonObject compositions = DocumentView(document).compositions();
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        const QJsonObject clip = clipIn(readObject(it.value()), id);
        if (!clip.isEmpty())
            return clip;
    }
    return {};
}

QJsonObject motionTrack(const QJsonObject& clip, const QString& trackId)
{
    for (const QJsonValue& value : ClipView(clip).motionTracks()) {
        const QJsonObject track = readObject(value);
        if (MotionTrackView(track).id() == trackId)
            return track;
    }
    return {};
}

// Binary search, valid only while times rise. The result is also the index of the first later
// sample: times 0, 1, 2 with seconds 1 give 2.
qsizetype samplesUpTo(const QJsonArray& samples, double seconds)
{
    qsizetype lo = 0;
    qsizetype hi = samples.size();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (readList(samples.at(mid)).at(0).toDouble(0) <= seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace Studio
