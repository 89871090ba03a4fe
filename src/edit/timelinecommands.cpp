#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::shuttle(int direction)
{
    // pending: shuttle speeds on the playback transport
    logPendingCall("shuttle", {direction});
}

bool Project::placeAssetRange(QString id, double inSeconds, double outSeconds, QString mode)
{
    // pending: range placement, trims and edits
    logPendingCall("placeAssetRange", {id, inSeconds, outSeconds, mode});
    return false;
}

bool Project::rippleTrim(QString id, QString edge, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("rippleTrim", {id, edge, delta});
    return false;
}

bool Project::rollEdit(QString id, QString edge, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("rollEdit", {id, edge, delta});
    return false;
}

bool Project::slipClip(QString id, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("slipClip", {id, delta});
    return false;
}

bool Project::slideClip(QString id, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("slideClip", {id, delta});
    return false;
}

bool Project::trimToPlayhead(QString edge)
{
    // pending: range placement, trims and edits
    logPendingCall("trimToPlayhead", {edge});
    return false;
}

void Project::moveClip(QString id, int start, int track)
{
    // pending: range placement, trims and edits
    logPendingCall("moveClip", {id, start, track});
}

void Project::trimClip(QString id, int start, int duration, double sourceIn)
{
    // pending: range placement, trims and edits
    logPendingCall("trimClip", {id, start, duration, sourceIn});
}

void Project::splitSelected()
{
    // pending: range placement, trims and edits
    logPendingCall("splitSelected");
}

void Project::removeSelected(bool ripple)
{
    // pending: range placement, trims and edits
    logPendingCall("removeSelected", {ripple});
}

void Project::duplicateSelected()
{
    // pending: range placement, trims and edits
    logPendingCall("duplicateSelected");
}

} // namespace Studio
