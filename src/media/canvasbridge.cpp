#include "media/canvasbridge.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

CanvasBridge::CanvasBridge(EditSession& owner)
    : session(owner)
{
}

bool CanvasBridge::editInCanvas(const QString& assetId)
{
    // pending: finding and starting the external image editor and watching its file
    logPendingCall("editInCanvas", {assetId});
    return false;
}

bool CanvasBridge::canvasAvailable()
{
    // pending: finding and starting the external image editor and watching its file
    logPendingCall("canvasAvailable");
    return false;
}

bool CanvasBridge::reloadAsset(const QString& assetId)
{
    // pending: finding and starting the external image editor and watching its file
    logPendingCall("reloadAsset", {assetId});
    return false;
}

} // namespace Studio
