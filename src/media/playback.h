#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QObject;

namespace Studio {

class AudioMonitor;
class EditSession;

// The preview transport: whether it plays, at which rate, the clock that
// drives the playhead, and the audio preview players.
class Playback
{
public:
    // One audio preview player; player and output are children of the owner.
    struct PreviewPlayer {
        QMediaPlayer* player = nullptr;
        QAudioOutput* output = nullptr;
        QString source;
    };

    // What playback tells the floor above; an empty entry is never called.
    struct Services {
        std::function<void()> playingChanged;  // playing or the rate changed
        std::function<void()> workflowChanged; // a waiting start was dropped
        std::function<void()> audioLevelChanged;
    };

    Playback(EditSession& session, AudioMonitor& monitor);
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    void setServices(Services services);

    bool isPlaying() const { return playing; }
    double rate() const { return playbackRate; }
    double audioLevel() const { return level; }
    // A start of playback waits for the preview mix.
    bool waitingForMix() const { return playWhenMixReady; }
    void setWaitingForMix(bool waiting) { playWhenMixReady = waiting; }
    const QTimer& tickTimer() const { return playbackTimer; }

    void togglePlayback();
    void stop();
    void shuttle(int direction);
    void advancePlayback();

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
    EditSession& session;
    AudioMonitor& monitor;
    Services services;

    bool playing = false;
    double playbackRate = 1.0;
    bool playWhenMixReady = false;
    int playbackStartFrame = 0;
    QTimer playbackTimer;
    QElapsedTimer playbackClock;
    QHash<QString, PreviewPlayer> players;
    double level = 0;
    int tickCount = 0;
};

} // namespace Studio
