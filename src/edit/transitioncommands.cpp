#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

bool Timeline::setTransition(const QString& id, const QString& edge, const QString& type, double seconds)
{
    // pending: setting a clip's in or out transition
    logPendingCall("setTransition", {id, edge, type, seconds});
    return false;
}

} // namespace Studio
