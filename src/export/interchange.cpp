#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::exportSubtitles(QString file, int start, int end)
{
    // pending: subtitle files
    logPendingCall("exportSubtitles", {file, start, end});
    return false;
}

bool Project::exportInterchange(QString file)
{
    // pending: EDL and XML interchange
    logPendingCall("exportInterchange", {file});
    return false;
}

bool Project::importInterchange(QString file)
{
    // pending: EDL and XML interchange
    logPendingCall("importInterchange", {file});
    return false;
}

} // namespace Studio
