// J, K and L: the shuttle's speeds on the preview transport, forwards and
// backwards, from stopped, while playing and while a start waits for the mix.

#include "media/playback.h"

#include "common/sessionfixture.h"
#include "project/projectfixtures.h"

#include <QSignalSpy>
#include <QTest>

using namespace Studio;

class TestShuttle : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> project;
    qint64 now = 0;

    Playback& transport() { return project->transport(); }

    // One press; the rate and state it leaves, announced once at least.
    void press(int direction, double rate, bool playing)
    {
        QSignalSpy changed(project.get(), &Project::playingChanged);
        project->shuttle(direction);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(project->playbackSpeed(), rate);
        QCOMPARE(project->isPlaying(), playing);
        QCOMPARE(transport().tickTimer().isActive(), playing);
    }

private Q_SLOTS:
    void initTestCase() { fixtures::setIdentity(); }

    void init()
    {
        project = fixtures::newProject();
        // 300 frames at 30 fps with nothing that sounds: playback starts at once.
        QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "title", 0, 300)}));
        now = 0;
        transport().setClock([this] { return now; });
        project->setFrame(150);
    }
    void cleanup() { project.reset(); }

    void pressesInTurn()
    {
        press(1, 1, true);
        press(1, 2, true);
        press(1, 4, true);
        press(1, 8, true);
        press(1, 8, true);
        press(0, 1, false);
        QCOMPARE(project->playheadFrame(), 150);
        press(-1, -1, true);
        press(-1, -2, true);
        press(-1, -4, true);
        press(-1, -8, true);
        press(-1, -8, true);
        press(1, 1, true);
        press(1, 2, true);
        press(0, 1, false);
    }

    void eachPressRunsOnFromThePlayhead()
    {
        project->shuttle(1);
        now = 1000;
        transport().advancePlayback();
        QCOMPARE(project->playheadFrame(), 180);
        project->shuttle(1);
        now = 1500;
        transport().advancePlayback();
        QCOMPARE(project->playheadFrame(), 210);
        project->shuttle(-1);
        now = 2500;
        transport().advancePlayback();
        QCOMPARE(project->playheadFrame(), 180);
        project->shuttle(-1);
        now = 3000;
        transport().advancePlayback();
        QCOMPARE(project->playheadFrame(), 150);
        // Backwards ends at frame 0.
        now = 10000;
        transport().advancePlayback();
        QCOMPARE(project->playheadFrame(), 0);
        QVERIFY(!project->isPlaying());
        QCOMPARE(project->playbackSpeed(), 1.0);
    }

    void backwardsIsSilent()
    {
        project->shuttle(-1);
        transport().syncPreviewAudio();
        QVERIFY(transport().previewPlayers().isEmpty());
        project->stop();
    }

    void whileAStartWaitsForTheMix()
    {
        // Forwards keeps waiting at the new rate; backwards stops waiting and runs.
        transport().setWaitingForMix(true);
        project->shuttle(1);
        QVERIFY(!project->isPlaying());
        QVERIFY(transport().waitingForMix());
        QCOMPARE(project->playbackSpeed(), 1.0);
        project->shuttle(-1);
        QVERIFY(!transport().waitingForMix());
        QVERIFY(project->isPlaying());
        QCOMPARE(project->playbackSpeed(), -1.0);
        project->shuttle(0);
        QVERIFY(!project->isPlaying());
    }
};

QTEST_MAIN(TestShuttle)
#include "tst_shuttle.moc"
