/*
 * Cuts stored tracks down to the source time a clip still shows. trimMotionTracks works out the
 * lowest and highest source second in use, and narrowed then copies the samples around that span
 * and moves the track's end to suit. The result still has at least two samples and an end after
 * the last one, as the motion data check requires.
 */
#include "document/motiontrim.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/motiontrackview.h"

#include <QJsonArray>

#include <algorithm>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;

double sampleTime(const QJsonArray& samples, qsizetype i)
{
    return readNumber(readList(samples.at(i)).at(0), 0);
}

// The samples one beyond each side of [lo, hi], or the track unchanged when
// they are all its samples. A track of fewer than two samples has no margin to
// keep and stays as it is.
QJsonObject narrowed(const QJsonObject& track, double lo, double hi)
{
    const MotionTrackView view(track);
    const QJsonArray samples = view.samples();
    const qsizetype n = samples.size();
    if (n < 2)
        return track;
    qsizetype j = 0;
    while (j + 1 < n && sampleTime(samples, j + 1) <= lo)
        ++j;
    qsizetype h = n - 1;
    while (h - 1 >= 0 && sampleTime(samples, h - 1) >= hi)
        --h;
    // The span lies wholly before or after the samples, so both indices meet. Two neighbours are
    // kept, such as the last two when everything is earlier than lo.
    if (h <= j) {
        j = std::max<qsizetype>(0, std::min(j, n - 2));
        h = j + 1;
    }
    if (j == 0 && h == n - 1)
        return track;

    QJsonArray kept;
    for (qsizetype i = j; i <= h; ++i)
        kept.append(samples.at(i));
    QJsonObject result = track;
    MotionTrackView::setSamples(result, kept);
    const double end = std::min(readNumber(view.sourceEnd(), 0), hi + 1);
    // With hi 4.5 and a last kept sample at 5, the end is 5.5; with that sample at 9 it is 9.001,
    // since the end must stay past it.
    MotionTrackView::setSourceEnd(result, std::max(end, sampleTime(samples, h) + 0.001));
    return result;
}

} // namespace

void trimMotionTracks(QJsonObject& clip, double fps)
{
    QJsonArray tracks = ClipView(clip).motionTracks();
    // Written as a negation so that a NaN rate is turned away too.
    if (tracks.isEmpty() || !(fps > 0))
        return;

    const double start = ClipView(clip).start();
    const double end = start + ClipView(clip).duration();
    double lo = clipSourceTime(clip, start, fps);
    double hi = lo;
    const QList<RemapSegment> pieces = timeRemapSegments(clip, start, end, fps);
    // Both ends of a piece count, because one played in reverse has its lower source time at
    // sourceTo.
    for (const RemapSegment& piece : pieces) {
        lo = std::min({lo, piece.sourceFrom, piece.sourceTo});
        hi = std::max({hi, piece.sourceFrom, piece.sourceTo});
    }

    for (auto track = tracks.begin(); track != tracks.end(); ++track)
        *track = narrowed(track->toObject(), lo, hi);
    ClipView::setMotionTracks(clip, tracks);
}

} // namespace Studio
