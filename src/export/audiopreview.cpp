#include "project/project.h"

#include <QAudioOutput>
#include <QDir>
#include <QMediaPlayer>
#include <QProcess>

namespace Studio {

void Project::discardAudioPreview()
{
    playWhenMixReady = false;
    if (mixProcess) {
        QProcess* process = mixProcess;
        mixProcess = nullptr;
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished(2000);
        process->deleteLater();
    }
    const auto mix = previewPlayers.find(QStringLiteral("__mix"));
    if (mix != previewPlayers.end()) {
        delete mix->player;
        delete mix->output;
        previewPlayers.erase(mix);
    }
    mixCacheKey.clear();
    mixPath.clear();
    // An empty name would be the current directory: never remove that.
    if (!mixFolder.isEmpty())
        QDir(mixFolder).removeRecursively();
    mixFolder.clear();
    Q_EMIT workflowChanged();
}

bool Project::prepareAudioPreview()
{
    // pending: the audio-only render document and the ffmpeg mix job
    notify(QStringLiteral("音声プレビューの処理を開始できません"));
    return false;
}

void Project::setPreviewLoudnorm(bool value)
{
    if (previewLoudnorm == value)
        return;
    const bool wasRunning = playing || playWhenMixReady;
    previewLoudnorm = value;
    stop();
    discardAudioPreview();
    Q_EMIT workflowChanged();
    // The next start mixes anew with the new setting.
    if (wasRunning)
        togglePlayback();
}

} // namespace Studio
