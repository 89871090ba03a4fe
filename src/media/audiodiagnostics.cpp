#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QString Project::audioDiagnostics()
{
    // pending: the audio output report and copying it to the clipboard
    logPendingCall("audioDiagnostics");
    return {};
}

void Project::copyAudioDiagnostics()
{
    // pending: the audio output report and copying it to the clipboard
    logPendingCall("copyAudioDiagnostics");
}

} // namespace Studio
