#include "export/audiopreview.h"

#include "document/lookups.h"
#include "media/playback.h"
#include "project/editsession.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>

namespace Studio {

namespace {

// Whether any clip of the document could sound: a video or audio clip of an
// asset with sound.
bool hasAudibleClip(const QJsonObject& document)
{
    const QJsonObject compositions = document.value("compositions").toObject();
    for (const QJsonValue& composition : compositions) {
        const QJsonArray clips = composition.toObject().value("clips").toArray();
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            const QString type = clip.value("type").toString();
            if ((type == QLatin1String("video") || type == QLatin1String("audio"))
                && assetHasAudio(document, clip.value("assetId").toString()))
                return true;
        }
    }
    return false;
}

} // namespace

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
    playback.clearMix();
    mixCacheKey.clear();
    // An empty name would be the current directory: never remove that.
    if (!mixFolder.isEmpty())
        QDir(mixFolder).removeRecursively();
    mixFolder.clear();
    announce();
}

bool AudioPreview::prepareAudioPreview()
{
    // Nothing can sound: playback starts at once, with no mix and no process.
    if (!hasAudibleClip(session.document()))
        return true;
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
