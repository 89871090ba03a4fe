#include "export/audiopreview.h"

#include "media/playback.h"
#include "project/editsession.h"

#include <QDir>
#include <QProcess>

namespace Studio {

AudioPreview::AudioPreview(EditSession& owningSession, Playback& transport, QObject* processOwner)
    : session(owningSession)
    , playback(transport)
    , owner(processOwner)
{
}

void AudioPreview::setChangedHandler(std::function<void()> handler)
{
    changedHandler = std::move(handler);
}

void AudioPreview::announce()
{
    if (changedHandler)
        changedHandler();
}

bool AudioPreview::preparing() const
{
    return mixProcess && mixProcess->state() != QProcess::NotRunning;
}

void AudioPreview::discardAudioPreview()
{
    playback.setWaitingForMix(false);
    if (mixProcess) {
        QProcess* process = mixProcess;
        mixProcess = nullptr;
        QObject::disconnect(process, nullptr, owner, nullptr);
        process->kill();
        process->waitForFinished(2000);
        process->deleteLater();
    }
    playback.removePlayer(QStringLiteral("__mix"));
    mixCacheKey.clear();
    mixPath.clear();
    // An empty name would be the current directory: never remove that.
    if (!mixFolder.isEmpty())
        QDir(mixFolder).removeRecursively();
    mixFolder.clear();
    announce();
}

bool AudioPreview::prepareAudioPreview()
{
    // pending: the audio-only render document and the ffmpeg mix job
    session.notify(QStringLiteral("音声プレビューの処理を開始できません"));
    return false;
}

void AudioPreview::documentChanged()
{
    if (!playback.isPlaying() && !playback.waitingForMix())
        return;
    const bool waiting = playback.waitingForMix();
    if (!prepareAudioPreview() && waiting)
        playback.setWaitingForMix(preparing());
}

void AudioPreview::setPreviewLoudnorm(bool value)
{
    if (previewLoudnorm == value)
        return;
    const bool wasRunning = playback.isPlaying() || playback.waitingForMix();
    previewLoudnorm = value;
    playback.stop();
    discardAudioPreview();
    announce();
    // The next start mixes anew with the new setting.
    if (wasRunning)
        playback.togglePlayback();
}

} // namespace Studio
