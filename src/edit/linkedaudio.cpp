#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

void Timeline::detachAudio(const QString& id)
{
    // pending: separating the sound of a video clip
    logPendingCall("detachAudio", {id});
}

} // namespace Studio
