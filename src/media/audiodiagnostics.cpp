#include "media/audiomonitor.h"

#include "project/pending.h"

namespace Studio {

QString AudioMonitor::audioDiagnostics()
{
    // pending: the audio output report and copying it to the clipboard
    logPendingCall("audioDiagnostics");
    return {};
}

void AudioMonitor::copyAudioDiagnostics()
{
    // pending: the audio output report and copying it to the clipboard
    logPendingCall("copyAudioDiagnostics");
}

} // namespace Studio
