#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::makeComposition()
{
    // pending: compositions made from clips
    logPendingCall("makeComposition");
}

void Project::addComposition(QString id)
{
    // pending: compositions made from clips
    logPendingCall("addComposition", {id});
}

} // namespace Studio
