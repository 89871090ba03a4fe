#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QVariantMap Project::trackingSource(QString id)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("trackingSource", {id});
    return {};
}

QVariantList Project::motionTracks()
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("motionTracks");
    return {};
}

bool Project::followMotion(QString target, QString source, QString track, double offsetX, double offsetY,
                           double anchor, int smoothing, bool hold)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("followMotion", {target, source, track, offsetX, offsetY, anchor, smoothing, hold});
    return false;
}

void Project::detachMotion(QString target)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("detachMotion", {target});
}

QVariantList Project::privacyRegions(QVariantMap clip, double frame)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("privacyRegions", {clip, frame});
    return {};
}

bool Project::setPrivacy(QString id, QVariantList regions)
{
    // pending: motion tracks, follow and privacy regions
    logPendingCall("setPrivacy", {id, regions});
    return false;
}

} // namespace Studio
