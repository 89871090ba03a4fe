#include "project/project.h"

#include <QMediaPlayer>

namespace Studio {

void Project::stop()
{
    playWhenMixReady = false;
    playbackRate = 1.0;
    playing = false;
    playbackTimer.stop();
    pausePreviewPlayers();
    if (audioLevel != 0) {
        audioLevel = 0;
        Q_EMIT audioLevelChanged();
    }
    Q_EMIT playingChanged();
    Q_EMIT workflowChanged();
}

void Project::pausePreviewPlayers()
{
    for (const PreviewPlayer& entry : std::as_const(previewPlayers)) {
        if (entry.player)
            entry.player->pause();
    }
}

void Project::advancePlayback()
{
    // pending: the clock-driven playhead, preview audio sync and level meter.
    // Nothing starts the timer until then; stop honestly if something does.
    stop();
}

} // namespace Studio
