#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

void Timeline::addAsset(const QString& assetId, int track, int at)
{
    // pending: placing assets and generated clips
    logPendingCall("addAsset", {assetId, track, at});
}

void Timeline::removeAsset(const QString& assetId)
{
    // pending: placing assets and generated clips
    logPendingCall("removeAsset", {assetId});
}

void Timeline::addText()
{
    // pending: placing assets and generated clips
    logPendingCall("addText");
}

void Timeline::addShape()
{
    // pending: placing assets and generated clips
    logPendingCall("addShape");
}

void Timeline::addAdjustmentLayer()
{
    // pending: placing assets and generated clips
    logPendingCall("addAdjustmentLayer");
}

void Timeline::addParticles(const QString& style)
{
    // pending: placing assets and generated clips
    logPendingCall("addParticles", {style});
}

} // namespace Studio
