/*
 * Moves the session's playhead along a millisecond clock and keeps one player of a mix file close
 * to it. While playing, a 10 ms timer calls advancePlayback, which works out the frame, hands it
 * to the session and then lets syncPreviewAudio correct the sound; the sound never drives the
 * picture. A start through togglePlayback may only leave playWhenMixReady set, until mixReady
 * calls it again. Playing backwards needs no mix and goes through run. playbackStartFrame and
 * clockStart form a pair that restartClock renews whenever the shuttle changes speed.
 */
#include "media/playback.h"

#include "document/limits.h"
#include "media/audioanalyzer.h"
#include "media/audiomonitor.h"
#include "project/editsession.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Studio {

namespace {

const QString kMixPlayer = QStringLiteral("__mix");

// The longest a player's reported position is carried forward: about one of
// its reporting steps, so a player that stalls is soon seen as off.
constexpr qint64 kReportCarry = 150;

// The fastest shuttle speed either way, in multiples of real time.
constexpr double kMaxShuttleRate = 8;

// Equal up to the last bits of the smaller value.
bool sameRate(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

Playback::Clock steadyClock()
{
    // Copies of the returned clock share this timer, which lives as long as the last of them.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

Playback::Playback(EditSession& owner, AudioMonitor& audioMonitor)
    : session(owner)
    , monitor(audioMonitor)
    , clock(steadyClock())
{
    // Kept apart from clock, which setClock can replace: the times of the players' position
    // reports stay in real milliseconds.
    steady.start();
    playbackTimer.setInterval(10);
    playbackTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&playbackTimer, &QTimer::timeout, [this] { advancePlayback(); });

    // Playback is no QObject, so its timer serves as the context: these connections end when the
    // timer is destroyed with it.
    QObject::connect(&monitor, &AudioMonitor::routeChanged, &playbackTimer, [this] {
        const QAudioDevice device = monitor.outputDevice();
        for (const PreviewPlayer& entry : std::as_const(players)) {
            if (entry.output)
                entry.output->setDevice(device);
        }
    });
    // A volume or mute change is heard at once.
    QObject::connect(&monitor, &AudioMonitor::preferencesChanged, &playbackTimer, [this] {
        if (playing)
            syncPreviewAudio();
    });
}

Playback::~Playback()
{
    // The hash holds raw pointers, so destroying it alone would leak the players and outputs.
    removeAllPlayers();
}

void Playback::setServices(Services given)
{
    services = std::move(given);
}

void Playback::setClock(Clock given)
{
    // Two clocks need not count from the same zero, so a start time read from the old one means
    // nothing to the new one.
    clock = given ? std::move(given) : steadyClock();
    clockStart = clock();
}

void Playback::togglePlayback()
{
    // A start still waiting for its mix counts as started, so a second press cancels it.
    if (playing || playWhenMixReady) {
        stop();
        return;
    }
    monitor.stopTest();
    // Without an output the picture still plays, silently.
    if (monitor.outputDevice().isNull())
        session.notify(monitor.status());

    const bool ready = services.prepareAudioPreview ? services.prepareAudioPreview() : true;
    if (!ready) {
        // Not ready has two meanings: a mix in the making leaves the start pending, anything else
        // leaves the transport stopped.
        playWhenMixReady = services.mixPreparing && services.mixPreparing();
        if (services.workflowChanged)
            services.workflowChanged();
        return;
    }
    // Has to be set before syncPreviewAudio, which returns at once while not playing.
    playing = true;
    restartClock();
    playbackTimer.start();
    syncPreviewAudio();
    if (services.playingChanged)
        services.playingChanged();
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
    if (direction == 0) {
        stop();
    } else if (direction > 0) {
        // Each press doubles a forward run up to 8; from anything else it starts at 1.
        const double rate = playing && playbackRate > 0 ? std::min(2 * playbackRate, kMaxShuttleRate) : 1.0;
        playbackRate = rate;
        // During a wait this leaves the start pending: syncPreviewAudio does nothing yet, and
        // mixReady begins the run later.
        if (playing || playWhenMixReady) {
            restartClock();
            syncPreviewAudio();
        } else {
            togglePlayback();
        }
    } else {
        const double rate = playing && playbackRate < 0 ? std::max(2 * playbackRate, -kMaxShuttleRate) : -1.0;
        // Backwards plays no sound, so it never waits for the mix.
        if (playWhenMixReady)
            stop();
        // Set after stop, which puts the rate back to 1.
        playbackRate = rate;
        // syncPreviewAudio ignores negative rates and would leave a player from a forward run
        // sounding.
        pausePreviewPlayers();
        run();
    }
    if (services.playingChanged)
        services.playingChanged();
}

// Leaves the clock alone, so time already elapsed is counted at the new rate as well: two seconds
// in at 30 fps, going from 1 to 2 moves the target from 60 to 120 frames past the start. Call
// restartClock with it during a run.
void Playback::setRate(double rate)
{
    playbackRate = rate;
}

void Playback::restartClock()
{
    playbackStartFrame = session.frame();
    clockStart = clock();
}

void Playback::run()
{
    playing = true;
    restartClock();
    playbackTimer.start();
}

void Playback::advancePlayback()
{
    // The playhead follows the clock, never a sum of steps, so late or merged
    // ticks do not make it drift.
    const double elapsed = double(clock() - clockStart);
    // From frame 100 at 30 fps and rate 2, 250 ms give 100 + 15 = 115. Backwards, floor rounds
    // away from the start: 10 ms at rate -1 is -0.3 and gives frame 99.
    const double target = playbackStartFrame + std::floor(session.fps() * elapsed * playbackRate / 1000.0);
    if (target < 0) {
        stop();
        session.setFrame(0);
        return;
    }
    if (target >= session.duration()) {
        // Read before stop, which resets the rate and with it the direction.
        const bool forward = playbackRate >= 0;
        stop();
        session.setFrame(forward ? 0 : session.duration() - 1);
        return;
    }
    session.setFrame(int(std::min(target, double(kLastFrame))));
    // Comes after setFrame, because the sound is compared with the session's new frame.
    syncPreviewAudio();

    if (++tickCount % 3 == 0)
        updateLevel();
}

double Playback::meterLevel(double peak, double volume, bool muted)
{
    if (muted)
        return 0;
    // The floor of 0.000001 keeps log10 away from zero. A peak of 0.1 at volume 1 is -20 dB and
    // reads (-20 + 60) / 60, about 0.67.
    return std::clamp((20 * std::log10(std::max(peak * volume, 0.000001)) + 60) / 60, 0.0, 1.0);
}

void Playback::updateLevel()
{
    double peak = 0;
    // A mix whose envelope is still being made reads as silence meanwhile.
    if (!mix.isEmpty()) {
        if (const auto envelope = AudioAnalyzer::instance()->envelope(mix, false))
            peak = envelope->peakAt(session.frame() / session.fps());
    }
    const double value = meterLevel(peak, monitor.volume(), monitor.muted());
    // Compared with the last announced value, not the last measured one, so a slow change still
    // adds up until it is reported.
    if (std::abs(value - level) > 0.003) {
        level = value;
        if (services.audioLevelChanged)
            services.audioLevelChanged();
    }
}

void Playback::mixReady(const QString& path)
{
    const bool waited = playWhenMixReady;
    // Cleared before togglePlayback, which would take a pending start as a request to stop.
    playWhenMixReady = false;
    mix = path;
    if (playing)
        syncPreviewAudio();
    else if (waited)
        togglePlayback();
}

void Playback::clearMix()
{
    removePlayer(kMixPlayer);
    mix.clear();
}

Playback::PreviewPlayer Playback::makeMixPlayer()
{
    PreviewPlayer entry;
    entry.output = new QAudioOutput(monitor.outputDevice());
    entry.player = new QMediaPlayer;
    entry.player->setAudioOutput(entry.output);
    QObject::connect(entry.player, &QMediaPlayer::positionChanged, &playbackTimer,
                     [this, player = entry.player](qint64 position) {
                         // Looked up afresh because the entry is copied into the hash after this
                         // connection is made; the pointer check drops reports from a player that
                         // has been replaced.
                         auto found = players.find(kMixPlayer);
                         if (found == players.end() || found->player != player)
                             return;
                         found->reportedPosition = position;
                         found->reportedAt = steady.elapsed();
                     });
    QObject::connect(entry.player, &QMediaPlayer::errorOccurred, &playbackTimer,
                     [this](QMediaPlayer::Error, const QString& text) {
                         session.notify(QStringLiteral("音声プレビューを再生できません: ") + text);
                         // Only pauses the player; deleting it here would destroy the sender
                         // inside its own signal.
                         stop();
                     });
    return entry;
}

void Playback::syncPreviewAudio()
{
    if (!playing || mix.isEmpty() || playbackRate < 0)
        return;
    auto found = players.find(kMixPlayer);
    if (found == players.end()) {
        // Qt's FFmpeg back end crashes on an audio output without a device.
        if (monitor.outputDevice().isNull())
            return;
        found = players.insert(kMixPlayer, makeMixPlayer());
    }
    PreviewPlayer& entry = found.value();
    if (!entry.player || !entry.output)
        return;
    // Compares paths only: a mix rewritten under the same path is not loaded again unless clearMix
    // has dropped the player.
    if (entry.source != mix) {
        entry.player->setSource(QUrl::fromLocalFile(mix));
        entry.source = mix;
    }
    entry.output->setMuted(monitor.muted());
    entry.output->setVolume(float(monitor.volume()));
    if (!sameRate(entry.player->playbackRate(), playbackRate))
        entry.player->setPlaybackRate(playbackRate);

    // Re-seek only when the sound is clearly off, so normal playback is not
    // interrupted by seeks.
    const qint64 position = std::llround(session.frame() / session.fps() * 1000.0);
    const bool sounding = entry.player->playbackState() == QMediaPlayer::PlayingState;
    // A player that is not sounding is always placed before it starts. For frame 90 at 30 fps the
    // target is 3000 ms: an estimate of 2930 is left alone, one of 2900 causes a seek.
    if (!sounding || std::abs(playerPosition(entry) - position) > 80) {
        if (sounding)
            ++seeks;
        entry.player->setPosition(position);
        // Stands in for a report until the next one comes; otherwise the following ticks would
        // measure from the old position and seek again.
        entry.reportedPosition = position;
        entry.reportedAt = steady.elapsed();
    }
    if (!sounding)
        entry.player->play();
}

qint64 Playback::playerPosition(const PreviewPlayer& entry) const
{
    // Qt's FFmpeg back end reports the position in steps of about 100 ms;
    // between two reports a playing player has moved on at its rate.
    if (entry.reportedAt < 0 || entry.player->playbackState() != QMediaPlayer::PlayingState)
        return entry.player->position();
    // A report of 2000 ms that is 60 ms old gives 2120 at rate 2. Once a report is older than the
    // cap the estimate stands still, so at normal speed a stalled player passes the 80 ms
    // tolerance after about 230 ms.
    const qint64 since = std::min(steady.elapsed() - entry.reportedAt, kReportCarry);
    return entry.reportedPosition + qint64(double(since) * entry.player->playbackRate());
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
    // Inserting over an existing key would overwrite its raw pointers without deleting what they
    // point to.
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
        // The player goes first, as it is still attached to the output. Either pointer may be
        // null.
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
