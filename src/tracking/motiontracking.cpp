#include "tracking/motiontracking.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

MotionTracking::MotionTracking(EditSession& owner)
    : session(owner)
{
}

QVariantMap MotionTracking::trackingSource(const QString& id)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("trackingSource", {id});
    return {};
}

QVariantList MotionTracking::motionTracks()
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("motionTracks");
    return {};
}

bool MotionTracking::followMotion(const QString& target, const QString& source, const QString& track, double offsetX, double offsetY, double anchor, int smoothing, bool hold)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("followMotion", {target, source, track, offsetX, offsetY, anchor, smoothing, hold});
    return false;
}

void MotionTracking::detachMotion(const QString& target)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("detachMotion", {target});
}

QVariantList MotionTracking::privacyRegions(const QVariantMap& clip, double frame)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("privacyRegions", {clip, frame});
    return {};
}

bool MotionTracking::setPrivacy(const QString& id, const QVariantList& regions)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("setPrivacy", {id, regions});
    return false;
}

} // namespace Studio
