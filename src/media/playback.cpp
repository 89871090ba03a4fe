#include "media/playback.h"

#include "media/audiomonitor.h"
#include "project/editsession.h"
#include "project/pending.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace Studio {

Playback::Playback(EditSession& owner, AudioMonitor& audioMonitor)
    : session(owner)
    , monitor(audioMonitor)
{
    playbackTimer.setInterval(10);
    playbackTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&playbackTimer, &QTimer::timeout, [this] { advancePlayback(); });

    QObject::connect(&monitor, &AudioMonitor::routeChanged, &playbackTimer, [this] {
        const QAudioDevice device = monitor.outputDevice();
        for (const PreviewPlayer& entry : std::as_const(players)) {
            if (entry.output)
                entry.output->setDevice(device);
        }
    });
    QObject::connect(&monitor, &AudioMonitor::preferencesChanged, &playbackTimer, [this] {
        if (!playing)
            return;
        for (const PreviewPlayer& entry : std::as_const(players)) {
            if (entry.output) {
                entry.output->setVolume(float(monitor.volume()));
                entry.output->setMuted(monitor.muted());
            }
        }
    });
}

void Playback::setServices(Services given)
{
    services = std::move(given);
}

void Playback::togglePlayback()
{
    if (playing || playWhenMixReady) {
        stop();
        return;
    }
    // pending: starting playback (preview mix, clock and tick)
    logPendingCall("togglePlayback");
}

void Playback::stop()
{
    playWhenMixReady = false;
    playbackRate = 1.0;
    playing = false;
    playbackTimer.stop();
    pausePreviewPlayers();
    if (level != 0) {
        level = 0;
        if (services.audioLevelChanged)
            services.audioLevelChanged();
    }
    if (services.playingChanged)
        services.playingChanged();
    if (services.workflowChanged)
        services.workflowChanged();
}

void Playback::shuttle(int direction)
{
    // pending: shuttle speeds on the playback transport
    logPendingCall("shuttle", {direction});
}

void Playback::advancePlayback()
{
    // pending: the clock-driven playhead, preview audio sync and level meter.
    // Nothing starts the timer until then; stop honestly if something does.
    stop();
}

void Playback::pausePreviewPlayers()
{
    for (const PreviewPlayer& entry : std::as_const(players)) {
        if (entry.player)
            entry.player->pause();
    }
}

void Playback::addPlayer(const QString& key, PreviewPlayer player)
{
    removePlayer(key);
    players.insert(key, player);
}

void Playback::removePlayer(const QString& key)
{
    dropPlayers([&](const QString& name, const PreviewPlayer&) { return name == key; });
}

void Playback::dropPlayers(const std::function<bool(const QString&, const PreviewPlayer&)>& drop)
{
    for (auto it = players.begin(); it != players.end();) {
        if (!drop(it.key(), it.value())) {
            ++it;
            continue;
        }
        delete it->player;
        delete it->output;
        it = players.erase(it);
    }
}

void Playback::removeAllPlayers()
{
    pausePreviewPlayers();
    dropPlayers([](const QString&, const PreviewPlayer&) { return true; });
}

} // namespace Studio
