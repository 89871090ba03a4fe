#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::editInCanvas(QString assetId)
{
    // pending: finding and starting the external image editor and watching its file
    logPendingCall("editInCanvas", {assetId});
    return false;
}

bool Project::canvasAvailable()
{
    // pending: finding and starting the external image editor and watching its file
    logPendingCall("canvasAvailable");
    return false;
}

bool Project::reloadAsset(QString assetId)
{
    // pending: finding and starting the external image editor and watching its file
    logPendingCall("reloadAsset", {assetId});
    return false;
}

} // namespace Studio
