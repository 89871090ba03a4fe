// The preview transport: the clock-driven playhead, stop and waiting, the level
// meter, and the "__mix" player on the PulseAudio null sink with a mix file
// made by ffmpeg, handed over as the finished preview mix is.

#include "media/audioanalyzer.h"
#include "media/audiomonitor.h"
#include "export/audiopreview.h"
#include "media/playback.h"

#include "media/audiofixtures.h"
#include "media/mediafixtures.h"
#include "common/sessionfixture.h"
#include "project/projectfixtures.h"

#include <QAudioOutput>
#include <QJsonArray>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

namespace {

// A document of 300 frames at 30 fps with nothing that sounds.
void silentProgramme(Project& p, int frames = 300)
{
    // A check that fails here returns from this helper only; the calling test is marked as failed
    // but runs on.
    QVERIFY(fixtures::addClips(p, {fixtures::textClip(p, "title", 0, frames)}));
    QCOMPARE(p.duration(), frames);
}

QMediaPlayer* mixPlayer(Project& p)
{
    // Looks the entry up by key. playWithMix takes a null player to mean that none was made.
    return p.transport().previewPlayers().value("__mix").player;
}

QAudioOutput* mixOutput(Project& p)
{
    return p.transport().previewPlayers().value("__mix").output;
}

} // namespace

// Tests the transport in two ways. Most tests put it on a clock they set by hand, or only look at
// its state; the ones at the end play a real file through the sound server and are skipped without
// one. Each test has its own Project, while the files and the recorder are shared by all.
class TestPlayback : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Project> project;
    // Milliseconds shown by the hand-driven clock. A test sets it and then calls advancePlayback,
    // so no real time has to pass.
    qint64 now = 0;
    // Started once, and only where there is a sound output. Tests that read it must skip
    // themselves otherwise.
    AudioFixtures::Recorder recorder;

    QString file(const QString& name) const { return dir.filePath(name); }

    // Plays a silent programme from frame with the mix handed over as the
    // finished preview mix is; the mix player, once it sounds past afterMs.
    QMediaPlayer* playWithMix(int frame, qint64 afterMs)
    {
        Project& p = *project;
        // 900 frames are 30 s, longer than the 20 s mix, so the programme does not end under the
        // tests that use it.
        silentProgramme(p, 900);
        p.setFrame(frame);
        // A silent programme starts without waiting for a mix, so the file is handed over to a
        // playback that is already running.
        p.togglePlayback();
        if (!p.isPlaying())
            return nullptr;
        p.transport().mixReady(file("mix.wav"));
        QMediaPlayer* player = mixPlayer(p);
        // Waits on the reported position, since loading and starting are asynchronous. Gives up
        // after 5 s, and the caller gets null.
        if (!player || !QTest::qWaitFor([&] { return player->position() > afterMs; }, 5000))
            return nullptr;
        return player;
    }

    // The transport on the hand-driven clock.
    Playback& manual()
    {
        Playback& playback = project->transport();
        // Set this before run, so that start time and ticks come from the same clock. Tests using
        // it do not wait on the event loop themselves, so the ticks they count are their own
        // advancePlayback calls.
        playback.setClock([this] { return now; });
        return playback;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
        // 20 s of a steady tone: what the preview mix of a programme would be.
        const QString e = MediaFixtures::run({"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)':s=48000:d=20",
                                              file("mix.wav")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // Begins like a WAV file but holds no valid sound, so the player reports an error when it
        // is given this file.
        QVERIFY(fixtures::writeAll(file("broken.wav"), "RIFF but not really a sound file at all"));
        if (AudioFixtures::haveOutput())
            QVERIFY(recorder.start());
    }

    void init()
    {
        // Qt Test calls init before each data row as well, so no row inherits a playhead, rate or
        // clock from the one before.
        project = fixtures::newProject();
        now = 0;
    }
    void cleanup() { project.reset(); }

    void tick_data()
    {
        // The expected frame is start + ms * rate * 30 / 1000, rounded down. The ticks are times
        // since the start of playback, not steps between ticks.
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QList<int>>("ticks"); // elapsed milliseconds of each tick
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("playing");
        QTest::newRow("rate 1, one second") << 100 << 1.0 << QList<int>{1000} << 130 << true;
        QTest::newRow("rate 2") << 100 << 2.0 << QList<int>{1000} << 160 << true;
        // 34 ms at double speed is 2.04 frames, so 100 becomes 102.
        QTest::newRow("rate 2, one frame period") << 100 << 2.0 << QList<int>{34} << 102 << true;
        QTest::newRow("rate -1") << 100 << -1.0 << QList<int>{1000} << 70 << true;
        // 100 - 99.99 leaves 0.01, which rounds down to frame 0. That frame still belongs to the
        // programme, so playback goes on.
        QTest::newRow("down to frame 0") << 100 << -1.0 << QList<int>{3333} << 0 << true;
        // The second tick gives 100 - 102 = -2, which is before the start: the playhead stays on 0
        // and playback ends.
        QTest::newRow("below frame 0 stops") << 100 << -1.0 << QList<int>{1000, 3400} << 0 << false;
        // Frames come from the total time: 990 ms is 29.7, so 29. Adding up each tick's whole
        // frames would give 0 + 14 + 0 + 14 = 28.
        QTest::newRow("late and merged ticks do not drift") << 0 << 1.0 << QList<int>{10, 500, 505, 990} << 29 << true;
        QTest::newRow("before a whole frame") << 50 << 1.0 << QList<int>{33} << 50 << true;
        // 290 + 30 = 320 is past the 300 frames, so the playhead goes back to the beginning.
        QTest::newRow("past the end stops on frame 0") << 290 << 1.0 << QList<int>{1000} << 0 << false;
        // 290 + 9.99 is still inside frame 299, so the end has not been reached.
        QTest::newRow("the last frame plays") << 290 << 1.0 << QList<int>{333} << 299 << true;
        // The playhead may stand beyond the programme. The first tick gives 399.7, still outside,
        // so it lands on the last frame and stops.
        QTest::newRow("backward from beyond the end") << 400 << -1.0 << QList<int>{10} << 299 << false;
    }
    void tick()
    {
        QFETCH(int, start);
        QFETCH(double, rate);
        QFETCH(QList<int>, ticks);
        QFETCH(int, frame);
        QFETCH(bool, playing);
        silentProgramme(*project);
        project->setFrame(start);
        Playback& playback = manual();
        // Frame and rate are set before run, so the whole elapsed time counts from this start at
        // this rate.
        playback.setRate(rate);
        playback.run();
        for (int ms : ticks) {
            now = ms;
            playback.advancePlayback();
        }
        QCOMPARE(project->playheadFrame(), frame);
        QCOMPARE(playback.isPlaying(), playing);
        QCOMPARE(playback.tickTimer().isActive(), playing);
        // Stopping puts the rate back to 1, so rows that end stopped do not keep their own.
        QCOMPARE(playback.rate(), playing ? rate : 1.0);
        // Rows that are still playing would otherwise leave the tick timer running.
        playback.stop();
    }

    void setFrameClampsAndEmitsOnce()
    {
        Project& p = *project;
        QSignalSpy moved(&p, &Project::frameChanged);
        p.setFrame(10);
        // The same frame again must not emit, so only the first call counts.
        p.setFrame(10);
        QCOMPARE(moved.size(), 1);
        p.setFrame(-5);
        QCOMPARE(p.playheadFrame(), 0);
        p.setFrame(20000000);
        QCOMPARE(p.playheadFrame(), 10367999);
        // One signal each for 10, 0 and the upper limit; the repeated call added none.
        QCOMPARE(moved.size(), 3);
        // Goes through the Qt property by name, the way QML would write it.
        p.setProperty("frame", 7);
        QCOMPARE(p.playheadFrame(), 7);
    }

    void setFrameDoesNotStopPlayback()
    {
        silentProgramme(*project);
        Playback& playback = manual();
        // Without assets nothing can sound, so the toggle below starts at once and does not wait
        // for a mix.
        QVERIFY(project->editSession().document().value("assets").toArray().isEmpty());
        project->togglePlayback();
        QVERIFY(playback.isPlaying());
        project->setFrame(200);
        QVERIFY(playback.isPlaying());
        // The next tick puts the playhead back on the clock.
        now = 1000;
        playback.advancePlayback();
        // Playback began on frame 0, so one second gives 30. Had the jump to 200 moved the
        // starting point, this would be 230.
        QCOMPARE(project->playheadFrame(), 30);
        project->stop();
    }

    void stopAlwaysAnnounces()
    {
        Project& p = *project;
        QSignalSpy playing(&p, &Project::playingChanged);
        QSignalSpy workflow(&p, &Project::workflowChanged);
        // The project is already stopped, yet both signals must still come, once each.
        p.stop();
        QCOMPARE(playing.size(), 1);
        QCOMPARE(workflow.size(), 1);
        QCOMPARE(p.playbackSpeed(), 1.0);
        QVERIFY(!p.isPlaying());

        silentProgramme(p);
        p.setFrame(40);
        Playback& playback = manual();
        playback.setRate(-2);
        playback.run();
        p.stop();
        QCOMPARE(p.playbackSpeed(), 1.0);
        // No tick ran between run and stop, so the playhead has to be exactly where it was.
        QCOMPARE(p.playheadFrame(), 40);
        QVERIFY(!playback.tickTimer().isActive());
    }

    void silentProgrammeStartsAtOnce()
    {
        Project& p = *project;
        silentProgramme(p);
        p.setFrame(12);
        QSignalSpy playing(&p, &Project::playingChanged);
        p.togglePlayback();
        QVERIFY(p.isPlaying());
        QCOMPARE(playing.size(), 1);
        QVERIFY(p.transport().tickTimer().isActive());
        QCOMPARE(p.transport().tickTimer().interval(), 10);
        QCOMPARE(p.transport().tickTimer().timerType(), Qt::PreciseTimer);
        // No mix: no player, and the real clock moves the playhead.
        QVERIFY(p.transport().previewPlayers().isEmpty());
        // From frame 12 this needs three frames, about 100 ms of real time. The long limit is for
        // slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(p.playheadFrame() > 14, 3000);
        p.togglePlayback();
        QVERIFY(!p.isPlaying());
        const int stopped = p.playheadFrame();
        // 100 ms is three frames, enough for a clock left running to show.
        QTest::qWait(100);
        QCOMPARE(p.playheadFrame(), stopped);
    }

    void soundingClipWaitsForItsMix()
    {
        Project& p = *project;
        // A clip that sounds: playback waits for the mix, then starts.
        fixtures::setDocumentKey(p.editSession(), "assets", QJsonArray{QJsonObject{
            {"id", "a1"}, {"type", "audio"}, {"name", "a.wav"}, {"path", file("mix.wav")}, {"duration", 20}, {"hasAudio", true}}});
        // The clip points to the asset by id, so the asset has to be in the document first.
        QJsonObject clip = p.editSession().newClip("audio");
        clip["assetId"] = "a1";
        clip["track"] = 3;
        QVERIFY(fixtures::addClips(p, {clip}));
        QSignalSpy workflow(&p, &Project::workflowChanged);
        p.togglePlayback();
        QVERIFY(!p.isPlaying());
        QVERIFY(p.transport().waitingForMix());
        QVERIFY(workflow.size() >= 1);
        QCOMPARE(p.messageText(), QStringLiteral("音声プレビューを準備しています…"));
        // The mix is made in the background. Playback starts by itself when it is ready, with no
        // second toggle.
        QTRY_VERIFY_WITH_TIMEOUT(p.isPlaying(), 20000);
        QVERIFY(!p.transport().waitingForMix());
        // The asset is itself called mix.wav, so the folder shows that the generated mix is played
        // and not the source file.
        QVERIFY(p.transport().mixPath().startsWith(p.previewMix().workFolder()));
        p.stop();
    }

    void toggleWhileWaitingStopsTheWait()
    {
        Project& p = *project;
        Playback& playback = p.transport();
        // Sets the waiting state directly, so the test needs no sounding clip and no mix in the
        // making.
        playback.setWaitingForMix(true);
        QSignalSpy playing(&p, &Project::playingChanged);
        QSignalSpy workflow(&p, &Project::workflowChanged);
        // While waiting, a toggle means cancel: it ends the wait and must not start playback.
        p.togglePlayback();
        QVERIFY(!playback.waitingForMix());
        QVERIFY(!p.isPlaying());
        QCOMPARE(playing.size(), 1);
        QCOMPARE(workflow.size(), 1);
    }

    void finishedMixStartsAWaitingPlayback()
    {
        Project& p = *project;
        silentProgramme(p, 900);
        // The programme's (empty) mix is current, so the start takes the one handed over.
        QVERIFY(p.previewMix().prepareAudioPreview());
        Playback& playback = p.transport();
        playback.setWaitingForMix(true);
        // The waiting flag is what makes this call start playback; the same call further down,
        // with the flag off, only stores the path.
        playback.mixReady(file("mix.wav"));
        QVERIFY(p.isPlaying());
        QVERIFY(!playback.waitingForMix());
        QCOMPARE(playback.mixPath(), file("mix.wav"));
        p.stop();
        // A mix that arrives while stopped is kept for the next start.
        playback.mixReady(file("mix.wav"));
        QVERIFY(!p.isPlaying());
        // Drops the stored path together with its player, so the next start cannot pick up an old
        // mix.
        playback.clearMix();
        QVERIFY(playback.mixPath().isEmpty());
        QVERIFY(playback.previewPlayers().isEmpty());
    }

    void meter_data()
    {
        // The level is the peak times the volume in decibels, with -60 to 0 dB mapped onto 0 to 1
        // and cut off at both ends. Half volume is about -6.02 dB, so 53.98 / 60 = 0.90. Silence,
        // mute and volume 0 have no usable logarithm and must give 0.
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("level");
        QTest::newRow("full scale") << 1.0 << 1.0 << false << 1.0;
        QTest::newRow("-60 dBFS") << 0.001 << 1.0 << false << 0.0;
        QTest::newRow("below -60 dBFS") << 0.0001 << 1.0 << false << 0.0;
        QTest::newRow("silence") << 0.0 << 1.0 << false << 0.0;
        QTest::newRow("-20 dBFS") << 0.1 << 1.0 << false << 40.0 / 60.0;
        QTest::newRow("half volume") << 1.0 << 0.5 << false << (20 * std::log10(0.5) + 60) / 60;
        QTest::newRow("muted") << 1.0 << 1.0 << true << 0.0;
        QTest::newRow("volume 0") << 1.0 << 0.0 << false << 0.0;
        QTest::newRow("over full scale") << 2.0 << 1.0 << false << 1.0;
    }
    void meter()
    {
        QFETCH(double, peak);
        QFETCH(double, volume);
        QFETCH(bool, muted);
        QFETCH(double, level);
        QVERIFY(std::abs(Playback::meterLevel(peak, volume, muted) - level) < 1e-12);
    }

    void meterFollowsTheMixEnvelope()
    {
        Project& p = *project;
        silentProgramme(p, 900);
        // Reads the envelope in advance, so that the meter has its values from the first ticks on.
        QVERIFY(AudioAnalyzer::instance()->envelope(file("mix.wav"), true));
        Playback& playback = manual();
        QSignalSpy levels(&p, &Project::audioLevelChanged);
        playback.mixReady(file("mix.wav"));
        playback.run();
        // Ticks go in groups of three, and the signals are counted after each group, not after
        // each tick.
        for (int tick = 1; tick <= 3; ++tick) {
            now = tick * 10;
            playback.advancePlayback();
        }
        // A sine at half scale: about -6 dBFS.
        QCOMPARE(levels.size(), 1);
        // Expects about 0.90. The tolerance allows for an envelope that does not hit the exact
        // crest of the sine.
        QVERIFY2(std::abs(p.audioLevelValue() - (20 * std::log10(0.5) + 60) / 60) < 0.01,
                 qPrintable(QString::number(p.audioLevelValue())));
        for (int tick = 4; tick <= 6; ++tick) {
            now = tick * 10;
            playback.advancePlayback();
        }
        QCOMPARE(levels.size(), 1); // no change above 0.003
        p.audioMonitorObject()->setMuted(true);
        for (int tick = 7; tick <= 9; ++tick) {
            now = tick * 10;
            playback.advancePlayback();
        }
        QCOMPARE(p.audioLevelValue(), 0.0);
        // Muting is a change from about 0.90 to 0, so it is announced, and only once over the
        // three ticks.
        QCOMPARE(levels.size(), 2);
        p.stop();
        p.audioMonitorObject()->setMuted(false);
    }

    void backwardPlayMakesNoPlayer()
    {
        Project& p = *project;
        silentProgramme(p, 900);
        p.setFrame(600);
        Playback& playback = manual();
        playback.mixReady(file("mix.wav"));
        playback.setRate(-1);
        playback.run();
        // Asks for the sync outright, with a mix at hand, to show that the negative rate is what
        // keeps the player from being made.
        playback.syncPreviewAudio();
        now = 500;
        playback.advancePlayback();
        // 500 ms backward is 15 frames: 600 - 15 = 585.
        QCOMPARE(p.playheadFrame(), 585);
        QVERIFY(playback.previewPlayers().isEmpty());
        p.stop();
    }

    // ------------------------------------------------ on the null sink

    void mixPlaysFromThePlayheadAndFollowsTheRate()
    {
        if (!AudioFixtures::haveOutput())
            QSKIP("no sound server");
        Project& p = *project;
        // Frame 150 is 5 s into the mix. A player that began at 0 would need over 5 s to pass this
        // position, longer than the helper waits.
        QMediaPlayer* player = playWithMix(150, 5000); // from 5 s
        QVERIFY(player);
        QCOMPARE(p.transport().previewPlayers().value("__mix").source, file("mix.wav"));
        QCOMPARE(player->source(), QUrl::fromLocalFile(file("mix.wav")));
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        QTest::qWait(500);
        // Frames to milliseconds, for comparison with the player: frame 165 is 5500.
        const double playhead = p.playheadFrame() / 30.0 * 1000;
        QVERIFY2(std::abs(player->position() - playhead) < 250,
                 qPrintable(QString("%1 %2").arg(player->position()).arg(playhead)));

        // The shuttle's way to double speed: rate, clock, then the sync.
        Playback& playback = p.transport();
        // The playhead is reckoned from the clock's start, so a new rate needs a new start.
        // Otherwise the time already played would count double too: 500 ms would become 30 frames
        // instead of 15. The sync comes last and passes the rate on to the player.
        playback.setRate(2);
        playback.restartClock();
        playback.syncPreviewAudio();
        QCOMPARE(player->playbackRate(), 2.0);
        QTest::qWait(600);
        QVERIFY(p.playheadFrame() > 150 + 30);

        // State 1 is QMediaPlayer::PlayingState.
        QVERIFY(p.audioDiagnostics().contains("Players: 1\nPlayer: state=1 "));
        p.stop();
        // Stopping pauses the player and does not destroy it, so the pointer can still be used
        // here.
        QCOMPARE(player->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(p.playbackSpeed(), 1.0);
    }

    void steadyPlaybackIsNotReseeked()
    {
        if (!AudioFixtures::haveOutput())
            QSKIP("no sound server");
        Project& p = *project;
        QVERIFY(playWithMix(0, 500));
        // The back end reports its position every 100 ms or so; the transport
        // does not take the age of a report for drift.
        const int seeks = p.transport().playerSeeks();
        // Two seconds bring about 20 position reports. Seeking on each one would go far over the
        // three allowed, which leave room for real corrections.
        QTest::qWait(2000);
        QVERIFY2(p.transport().playerSeeks() - seeks <= 3, qPrintable(QString::number(p.transport().playerSeeks() - seeks)));
        p.stop();
    }

    void volumeAndMuteAreHeardAtOnce()
    {
        if (!AudioFixtures::haveOutput())
            QSKIP("no sound server");
        Project& p = *project;
        QVERIFY(playWithMix(0, 300));
        QVERIFY(recorder.peak(700) > 3000);

        AudioMonitor& monitor = *p.audioMonitorObject();
        monitor.setMuted(true);
        QVERIFY(mixOutput(p)->isMuted());
        QTest::qWait(300); // what was queued before the change plays out
        // Muted must mean complete silence, so the recorded peak has to be exactly 0.
        QCOMPARE(recorder.peak(700), 0);

        monitor.setMuted(false);
        monitor.setVolume(0.25);
        QVERIFY(!mixOutput(p)->isMuted());
        // The output's volume is a float, and QCOMPARE needs both sides to be of one type. 0.25
        // has an exact float value.
        QCOMPARE(mixOutput(p)->volume(), 0.25f);
        QTest::qWait(300);
        const int quieter = recorder.peak(700);
        // The lower bound shows that sound has come back after the mute, the upper one that it is
        // held down by the volume.
        QVERIFY2(quieter > 500 && quieter < 6000, qPrintable(QString::number(quieter)));
        p.stop();
    }

    void playerErrorStopsPlayback()
    {
        if (!AudioFixtures::haveOutput())
            QSKIP("no sound server");
        Project& p = *project;
        silentProgramme(p, 900);
        QSignalSpy messages(&p, &Project::messageChanged);
        p.togglePlayback();
        // Playback is already running when the file arrives. The error comes later from the
        // player, so the stop is waited for.
        p.transport().mixReady(file("broken.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 5000);
        const QString prefix = QStringLiteral("音声プレビューを再生できません: ");
        QVERIFY2(p.messageText().startsWith(prefix), qPrintable(p.messageText()));
        // The message must go on after the prefix with some detail of the error.
        QVERIFY(p.messageText().size() > prefix.size());
        QVERIFY(messages.size() >= 1);
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
