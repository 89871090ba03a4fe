#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>

class QAudioOutput;
class QMediaPlayer;

namespace Studio {

class AudioMonitor;
class EditSession;

// The preview transport: whether it plays, at which rate, the clock that
// drives the playhead (the session's frame), the level meter, and the preview
// players that play the timeline's sound beside it. The sound is one mix file
// of the whole composition, made elsewhere and handed over through mixReady;
// the "__mix" player plays it in step with the playhead. GUI thread only.
class Playback
{
public:
    // One audio preview player. Playback owns player and output: they are
    // deleted with their entry.
    struct PreviewPlayer {
        QMediaPlayer* player = nullptr;
        QAudioOutput* output = nullptr;
        QString source;
        // The player's last reported position and when it came (steady
        // milliseconds; negative before the first report).
        qint64 reportedPosition = 0;
        qint64 reportedAt = -1;
    };

    // What playback needs from and tells the floor above; an empty entry is
    // never called.
    struct Services {
        std::function<void()> playingChanged;  // playing or the rate changed
        std::function<void()> workflowChanged; // a start waits for the mix, or playback stopped
        std::function<void()> audioLevelChanged;
        // Asks for the preview mix of the current document: true when it is
        // ready or there is nothing to mix; false when it is being made or
        // cannot be (the reason is the session's message). Without this entry
        // there is never anything to mix.
        std::function<bool()> prepareAudioPreview;
        // Whether a mix is being made right now.
        std::function<bool()> mixPreparing;
    };

    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    Playback(EditSession& session, AudioMonitor& monitor);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    void setServices(Services services);
    // Replaces the clock the playhead follows (tests drive time by hand).
    void setClock(Clock clock);

    bool isPlaying() const { return playing; }
    double rate() const { return playbackRate; }
    double audioLevel() const { return level; }
    // A start of playback waits for the preview mix.
    bool waitingForMix() const { return playWhenMixReady; }
    void setWaitingForMix(bool waiting) { playWhenMixReady = waiting; }
    const QTimer& tickTimer() const { return playbackTimer; }
    // The preview mix being played; empty while there is none.
    const QString& mixPath() const { return mix; }

    // Stops when playing or waiting; otherwise asks for the mix and starts
    // from the playhead, or waits while the mix is being made.
    void togglePlayback();
    // Stops playing and waiting; the playhead stays, the rate returns to 1.
    void stop();
    void shuttle(int direction);
    // The 10 ms tick: the playhead from the clock, the sound kept in step, and
    // on every third tick the level meter.
    void advancePlayback();

    // The transport's speed controls, as the shuttle drives them: the rate in
    // multiples of real time (negative plays backwards, silently); restarting
    // the clock from the playhead; and playing on from there without asking
    // for a mix.
    void setRate(double rate);
    void restartClock();
    void run();

    // The finished preview mix: path becomes the file the transport plays.
    // While playing, the sound goes on from it at once; a start that was
    // waiting for it begins now.
    void mixReady(const QString& path);
    // Forgets the mix and its player.
    void clearMix();

    // Makes or updates the "__mix" player and keeps it on the playhead: only
    // while playing forwards with a mix; never without an output device.
    void syncPreviewAudio();

    // How often the playing "__mix" player was moved because it was off the
    // playhead, since the transport was made.
    int playerSeeks() const { return seeks; }

    // The level meter's reading for a peak (0..1) at the preview volume:
    // -60 dBFS and below show 0, full scale 1; 0 while muted.
    static double meterLevel(double peak, double volume, bool muted);

    // The full audio report of a support request: the monitor's block, the
    // timeline and every preview player; and the same copied to the clipboard.
    QString audioDiagnostics() const;
    void copyAudioDiagnostics();

    // --- the preview players
    const QHash<QString, PreviewPlayer>& previewPlayers() const { return players; }
    void pausePreviewPlayers();
    // Keeps player under key (replacing and deleting one kept there before);
    // its player and output are deleted with it.
    void addPlayer(const QString& key, PreviewPlayer player);
    // Deletes the player under key, if any.
    void removePlayer(const QString& key);
    // Deletes the players for which drop(key, player) holds.
    void dropPlayers(const std::function<bool(const QString&, const PreviewPlayer&)>& drop);
    void removeAllPlayers();

private:
    PreviewPlayer makeMixPlayer();
    void updateLevel();
    qint64 playerPosition(const PreviewPlayer& entry) const;

    EditSession& session;
    AudioMonitor& monitor;
    Services services;
    Clock clock;
    QElapsedTimer steady;

    bool playing = false;
    double playbackRate = 1.0;
    bool playWhenMixReady = false;
    int playbackStartFrame = 0;
    qint64 clockStart = 0;
    QTimer playbackTimer;
    QHash<QString, PreviewPlayer> players;
    QString mix;
    double level = 0;
    int tickCount = 0;
    int seeks = 0;
};

} // namespace Studio
