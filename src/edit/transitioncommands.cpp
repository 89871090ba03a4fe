#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::setTransition(QString id, QString edge, QString type, double seconds)
{
    // pending: setting a clip's in or out transition
    logPendingCall("setTransition", {id, edge, type, seconds});
    return false;
}

} // namespace Studio
