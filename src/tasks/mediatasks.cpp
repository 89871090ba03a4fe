#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QVariantList Project::missingAssets()
{
    // pending: missing media, relinking and source ranges
    logPendingCall("missingAssets");
    return {};
}

bool Project::replaceAssetFile(QString id, QString file)
{
    // pending: missing media, relinking and source ranges
    logPendingCall("replaceAssetFile", {id, file});
    return false;
}

bool Project::addAssetRange(QString id, double inSeconds, double outSeconds, int track)
{
    // pending: missing media, relinking and source ranges
    logPendingCall("addAssetRange", {id, inSeconds, outSeconds, track});
    return false;
}

QUrl Project::assetSourceUrl(QString id)
{
    // pending: missing media, relinking and source ranges
    logPendingCall("assetSourceUrl", {id});
    return {};
}

bool Project::createProxy(QString id)
{
    // pending: the proxy media task
    logPendingCall("createProxy", {id});
    return false;
}

bool Project::retimeMedia(QString id, QString mode, double from, double to)
{
    // pending: the media task runner and its tasks
    logPendingCall("retimeMedia", {id, mode, from, to});
    return false;
}

bool Project::freezeFrame(QString id)
{
    // pending: the media task runner and its tasks
    logPendingCall("freezeFrame", {id});
    return false;
}

bool Project::stabilizeClip(QString id, int smoothness, QString crop, QString mode)
{
    // pending: the media task runner and its tasks
    logPendingCall("stabilizeClip", {id, smoothness, crop, mode});
    return false;
}

bool Project::detectScenes(QString id, double threshold, QString action)
{
    // pending: the media task runner and its tasks
    logPendingCall("detectScenes", {id, threshold, action});
    return false;
}

bool Project::convertHdr(QString assetId)
{
    // pending: the media task runner and its tasks
    logPendingCall("convertHdr", {assetId});
    return false;
}

bool Project::retimeCurve(QString id, QVariantList points)
{
    // pending: the media task runner and its tasks
    logPendingCall("retimeCurve", {id, points});
    return false;
}

QVariantList Project::searchMedia(QString text)
{
    // pending: media search and object tagging
    logPendingCall("searchMedia", {text});
    return {};
}

bool Project::analyzeAssetContent(QString assetId)
{
    // pending: media search and object tagging
    logPendingCall("analyzeAssetContent", {assetId});
    return false;
}

int Project::analyzeAllAssets()
{
    // pending: media search and object tagging
    logPendingCall("analyzeAllAssets");
    return 0;
}


QVariantList Project::sceneFrames()
{
    QVariantList frames;
    for (int found : std::as_const(sceneFrameList))
        frames.append(found);
    return frames;
}

} // namespace Studio
