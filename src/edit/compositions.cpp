#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

void Timeline::makeComposition()
{
    // pending: compositions made from clips
    logPendingCall("makeComposition");
}

void Timeline::addComposition(const QString& id)
{
    // pending: compositions made from clips
    logPendingCall("addComposition", {id});
}

} // namespace Studio
