#include "edit/timeline.h"

#include "project/pending.h"


namespace Studio {

void Timeline::toggleSelect(const QString& id)
{
    // pending: selection commands
    logPendingCall("toggleSelect", {id});
}

void Timeline::selectAll()
{
    // pending: selection commands
    logPendingCall("selectAll");
}

void Timeline::moveSelectedBy(int frames)
{
    // pending: selection commands
    logPendingCall("moveSelectedBy", {frames});
}

void Timeline::offsetSelected(double dx, double dy)
{
    // pending: selection commands
    logPendingCall("offsetSelected", {dx, dy});
}


} // namespace Studio
