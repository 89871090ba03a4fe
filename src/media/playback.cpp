#include "project/project.h"

#include "project/pending.h"

#include <QMediaPlayer>

#include <algorithm>

namespace Studio {
namespace {

constexpr int kLastFrame = 10367999;

} // namespace

void Project::setFrame(int value)
{
    value = std::clamp(value, 0, kLastFrame);
    if (value == frame)
        return;
    frame = value;
    Q_EMIT frameChanged();
}

void Project::togglePlayback()
{
    if (playing || playWhenMixReady) {
        stop();
        return;
    }
    // pending: starting playback (preview mix, clock and tick)
    logPendingCall("togglePlayback");
}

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
