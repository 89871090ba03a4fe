/*
 * Rejects a document whose clips hold malformed tracking data. validateMotionData walks the
 * compositions and hands each clip to validateClipMotionData, which tests the tracks, then the
 * follow binding, then the privacy regions, and stops at the first fault. One running sample count
 * travels by pointer through that walk, so the project limit holds only when the clips of a
 * document share the same counter. Track and follow faults share one message set here, while
 * validatePrivacy writes its own.
 */
#include "document/motiondata.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/followview.h"
#include "document/jsonread.h"
#include "document/motiontrackview.h"
#include "document/motiontracks.h"
#include "document/privacyregions.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace Studio {
namespace {

using json::readObject;

constexpr double kMaxSourceSeconds = 100000000;

// One track's samples: six values each, times strictly rising, the last before
// "sourceEnd".
bool validSamples(const QJsonArray& samples, double sourceEnd)
{
    double previous = 0;
    // A first sample at time 0 is legal, but it is not greater than the starting value of
    // previous, so the rising test has to skip it.
    bool first = true;
    for (const QJsonValue& value : samples) {
        if (!value.isArray())
            return false;
        const QJsonArray sample = value.toArray();
        if (sample.size() != 6)
            return false;
        const QJsonValue time = sample.at(0);
        if (!numberInRange(time, 0, kMaxSourceSeconds) || (!first && !(time.toDouble() > previous)))
            return false;
        if (!numberInRange(sample.at(1), -1, 2) || !numberInRange(sample.at(2), -1, 2)
            || !numberInRange(sample.at(3), 0, 2) || !numberInRange(sample.at(4), 0, 2) || !sample.at(5).isBool())
            return false;
        previous = time.toDouble();
        first = false;
    }
    // An empty list fails here. The end is exclusive: a last sample at 2.0 needs a sourceEnd above
    // 2.0.
    return !first && previous < sourceEnd;
}

bool validTracks(const QJsonObject& clip, qint64* total)
{
    const ClipView view(clip);
    if (!view.hasMotionTracks())
        return true;
    const QJsonValue value = clip.value(ClipView::kMotionTracks);
    if (!value.isArray())
        return false;
    const QJsonArray tracks = value.toArray();
    if (tracks.size() > kMaxMotionTracksPerClip)
        return false;
    // An empty track list is accepted on a clip of another type; only real tracks demand a video
    // clip.
    if (!tracks.isEmpty() && view.type() != QLatin1String("video"))
        return false;

    QSet<QString> ids;
    for (const QJsonValue& entry : tracks) {
        const QJsonObject record = readObject(entry);
        const MotionTrackView track(record);
        const QJsonArray samples = track.samples();
        *total += samples.size();
        const QString id = track.id();
        if (id.isEmpty() || ids.contains(id))
            return false;
        ids.insert(id);
        // The count already includes this track. Three tracks of 36000 samples give 108000 and
        // pass, while a fourth brings 144000 and fails although each track is within its own
        // limit.
        if (samples.size() < 2 || samples.size() > kMaxSamplesPerTrack || *total > kMaxSamplesPerProject)
            return false;
        const QJsonValue sourceEnd = track.sourceEnd();
        // A sourceEnd of 0 is in range but still fails, because no sample time can lie below it.
        if (!numberInRange(sourceEnd, 0, kMaxSourceSeconds) || !validSamples(samples, sourceEnd.toDouble()))
            return false;
    }
    return true;
}

bool validFollow(const QJsonObject& clip)
{
    const ClipView view(clip);
    const QJsonValue value = clip.value(ClipView::kFollow);
    if (!value.isObject() || value.toObject().isEmpty())
        return false;
    const QJsonObject record = value.toObject();
    const FollowView follow(record);
    // A clip either carries tracks or follows one, not both.
    if (view.type() == QLatin1String("audio") || !view.motionTracks().isEmpty())
        return false;
    const QString sourceId = follow.sourceId();
    if (sourceId.isEmpty() || sourceId == view.id())
        return false;
    if (follow.trackId().isEmpty())
        return false;
    for (const QLatin1String key :
         {FollowView::kOffsetX, FollowView::kOffsetY, FollowView::kReferenceX, FollowView::kReferenceY}) {
        if (!numberInRange(follow.raw(key), -100000, 100000))
            return false;
    }
    // Smoothing may be a fraction here, whereas validatePrivacy demands a whole number.
    return numberInRange(follow.raw(FollowView::kAnchor), -0.5, 0.5)
           && numberInRange(follow.raw(FollowView::kSmoothing), 0, 15) && follow.raw(FollowView::kHold).isBool();
}

} // namespace

bool validateMotionData(const QJsonObject& document, QString* error)
{
    // Declared outside the visitor so that the count carries over from one composition to the
    // next.
    qint64 total = 0;
    // Compositions in key order, as the rest of the validator visits them.
    return json::visitInKeyOrder(DocumentView(document).compositions(), [&](const QString&, const QJsonValue& entry) {
        const QJsonObject composition = readObject(entry);
        const QJsonArray clips = CompositionView(composition).clips();
        for (const QJsonValue& value : clips) {
            if (!validateClipMotionData(readObject(value), &total, error))
                return false;
        }
        return true;
    });
}

bool validateClipMotionData(const QJsonObject& clip, qint64* total, QString* error)
{
    auto fail = [error] {
        if (error)
            *error = QStringLiteral("トラッキングデータが不正、または保存上限（合計120000フレーム）を超えています");
        return false;
    };
    if (!validTracks(clip, total))
        return fail();
    if (ClipView(clip).hasFollow() && !validFollow(clip))
        return fail();
    // validatePrivacy has set its own message by now; going through fail() would overwrite it.
    if (ClipView(clip).hasPrivacy() && !validatePrivacy(clip, error))
        return false;
    return true;
}

} // namespace Studio
