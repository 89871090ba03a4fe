#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::detachAudio(QString id)
{
    // pending: separating the sound of a video clip
    logPendingCall("detachAudio", {id});
}

} // namespace Studio
