#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::setTransition(QString id, QString edge, QString type, double seconds)
{
    // pending: clip transitions and text animation
    logPendingCall("setTransition", {id, edge, type, seconds});
    return false;
}

bool Project::setTextAnimation(QString id, QString inType, QString outType, double seconds)
{
    // pending: clip transitions and text animation
    logPendingCall("setTextAnimation", {id, inType, outType, seconds});
    return false;
}

} // namespace Studio
