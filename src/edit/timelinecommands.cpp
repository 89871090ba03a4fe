#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

bool Timeline::placeAssetRange(const QString& id, double inSeconds, double outSeconds, const QString& mode)
{
    // pending: range placement, trims and edits
    logPendingCall("placeAssetRange", {id, inSeconds, outSeconds, mode});
    return false;
}

bool Timeline::rippleTrim(const QString& id, const QString& edge, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("rippleTrim", {id, edge, delta});
    return false;
}

bool Timeline::rollEdit(const QString& id, const QString& edge, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("rollEdit", {id, edge, delta});
    return false;
}

bool Timeline::slipClip(const QString& id, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("slipClip", {id, delta});
    return false;
}

bool Timeline::slideClip(const QString& id, int delta)
{
    // pending: range placement, trims and edits
    logPendingCall("slideClip", {id, delta});
    return false;
}

bool Timeline::trimToPlayhead(const QString& edge)
{
    // pending: range placement, trims and edits
    logPendingCall("trimToPlayhead", {edge});
    return false;
}

void Timeline::moveClip(const QString& id, int start, int track)
{
    // pending: range placement, trims and edits
    logPendingCall("moveClip", {id, start, track});
}

void Timeline::trimClip(const QString& id, int start, int duration, double sourceIn)
{
    // pending: range placement, trims and edits
    logPendingCall("trimClip", {id, start, duration, sourceIn});
}

void Timeline::splitSelected()
{
    // pending: range placement, trims and edits
    logPendingCall("splitSelected");
}

void Timeline::removeSelected(bool ripple)
{
    // pending: range placement, trims and edits
    logPendingCall("removeSelected", {ripple});
}

void Timeline::duplicateSelected()
{
    // pending: range placement, trims and edits
    logPendingCall("duplicateSelected");
}

} // namespace Studio
