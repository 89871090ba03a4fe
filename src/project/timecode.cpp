#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QString Project::timecode(int frame)
{
    // pending: timecode formatting at the document rate
    logPendingCall("timecode", {frame});
    return {};
}

} // namespace Studio
