#include "tasks/mediatasks.h"

#include "edit/timeline.h"
#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

QVariantList MediaTasks::missingAssets()
{
    // pending: missing media, relinking and source ranges
    logPendingCall("missingAssets");
    return {};
}

bool MediaTasks::replaceAssetFile(const QString& id, const QString& file)
{
    // pending: missing media, relinking and source ranges
    logPendingCall("replaceAssetFile", {id, file});
    return false;
}

bool MediaTasks::addAssetRange(const QString& id, double inSeconds, double outSeconds, int track)
{
    // The timeline's range placement shares the range test with this one.
    return timeline.addAssetRange(id, inSeconds, outSeconds, track);
}

QUrl MediaTasks::assetSourceUrl(const QString& id)
{
    // pending: missing media, relinking and source ranges
    logPendingCall("assetSourceUrl", {id});
    return {};
}

bool MediaTasks::createProxy(const QString& id)
{
    // pending: the proxy media task
    logPendingCall("createProxy", {id});
    return false;
}

bool MediaTasks::retimeMedia(const QString& id, const QString& mode, double from, double to)
{
    // pending: the media task runner and its tasks
    logPendingCall("retimeMedia", {id, mode, from, to});
    return false;
}

bool MediaTasks::freezeFrame(const QString& id)
{
    // pending: the media task runner and its tasks
    logPendingCall("freezeFrame", {id});
    return false;
}

bool MediaTasks::stabilizeClip(const QString& id, int smoothness, const QString& crop, const QString& mode)
{
    // pending: the media task runner and its tasks
    logPendingCall("stabilizeClip", {id, smoothness, crop, mode});
    return false;
}

bool MediaTasks::detectScenes(const QString& id, double threshold, const QString& action)
{
    // pending: the media task runner and its tasks
    logPendingCall("detectScenes", {id, threshold, action});
    return false;
}

bool MediaTasks::convertHdr(const QString& assetId)
{
    // pending: the media task runner and its tasks
    logPendingCall("convertHdr", {assetId});
    return false;
}

bool MediaTasks::retimeCurve(const QString& id, const QVariantList& points)
{
    // pending: the media task runner and its tasks
    logPendingCall("retimeCurve", {id, points});
    return false;
}

QVariantList MediaTasks::searchMedia(const QString& text)
{
    // pending: media search and object tagging
    logPendingCall("searchMedia", {text});
    return {};
}

bool MediaTasks::analyzeAssetContent(const QString& assetId)
{
    // pending: media search and object tagging
    logPendingCall("analyzeAssetContent", {assetId});
    return false;
}

int MediaTasks::analyzeAllAssets()
{
    // pending: media search and object tagging
    logPendingCall("analyzeAllAssets");
    return 0;
}


QVariantList MediaTasks::sceneFrames()
{
    QVariantList frames;
    for (int found : std::as_const(sceneFrameList))
        frames.append(found);
    return frames;
}

} // namespace Studio
