#include "tracking/motiontracking.h"

#include "document/jsonread.h"
#include "document/lookups.h"
#include "project/editsession.h"
#include "project/pending.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

namespace Studio {

MotionTracking::MotionTracking(EditSession& owner)
    : session(owner)
{
}

QVariantMap MotionTracking::trackingSource(const QString& id)
{
    const QJsonObject composition = session.composition();
    QJsonObject clip;
    for (const QJsonValue& value : composition.value("clips").toArray()) {
        const QJsonObject candidate = value.toObject();
        if (candidate.value("id").toString() == id && candidate.value("type").toString() == QLatin1String("video")
            && !candidate.contains("follow") && !candidate.contains("timeRemap")) {
            clip = candidate;
            break;
        }
    }
    if (clip.isEmpty() || trackLocked(composition, json::readInt(clip.value("track"), 0)))
        return {};
    QJsonObject asset;
    for (const QJsonValue& value : session.document().value("assets").toArray()) {
        if (value.toObject().value("id") == clip.value("assetId")) {
            asset = value.toObject();
            break;
        }
    }
    if (asset.isEmpty())
        return {};

    // What decides the pictures the clip shows; its animation and regions do
    // not, so editing them leaves a running analysis valid.
    for (const char* key : {"motionTracks", "keyframes", "params", "privacy"})
        clip.remove(QLatin1String(key));
    QVariantMap snapshot = clip.toVariantMap();
    snapshot.insert(QStringLiteral("asset"), asset.toVariantMap());
    snapshot.insert(QStringLiteral("composition"), session.currentComposition());
    snapshot.insert(QStringLiteral("fps"), session.fps());
    snapshot.insert(QStringLiteral("epoch"), session.documentGeneration());
    const QFileInfo file(asset.value("path").toString());
    snapshot.insert(QStringLiteral("fileSize"), file.isFile() ? qint64(file.size()) : qint64(0));
    snapshot.insert(QStringLiteral("fileModified"),
                    file.exists() ? file.lastModified().toMSecsSinceEpoch() : qint64(0));
    return snapshot;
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
