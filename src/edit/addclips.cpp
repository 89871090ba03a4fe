#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::addAsset(QString assetId, int track, int at)
{
    // pending: placing assets and generated clips
    logPendingCall("addAsset", {assetId, track, at});
}

void Project::removeAsset(QString assetId)
{
    // pending: placing assets and generated clips
    logPendingCall("removeAsset", {assetId});
}

void Project::addText()
{
    // pending: placing assets and generated clips
    logPendingCall("addText");
}

void Project::addShape()
{
    // pending: placing assets and generated clips
    logPendingCall("addShape");
}

void Project::addAdjustmentLayer()
{
    // pending: placing assets and generated clips
    logPendingCall("addAdjustmentLayer");
}

void Project::addParticles(QString style)
{
    // pending: placing assets and generated clips
    logPendingCall("addParticles", {style});
}

} // namespace Studio
