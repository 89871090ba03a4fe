#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::clearMatte(QString id)
{
    // pending: person mattes and object-removal results
    logPendingCall("clearMatte", {id});
}

void Project::clearRemoval(QString id)
{
    // pending: person mattes and object-removal results
    logPendingCall("clearRemoval", {id});
}

} // namespace Studio
