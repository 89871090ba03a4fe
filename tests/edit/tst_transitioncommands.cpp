// Setting a clip's in and out transitions: the length, the dip's paired
// fade-out, the dissolve that lengthens the previous clip by its spare source
// (and is taken back), linked partners, sound clips and locked tracks.

#include "document/clipwindow.h"
#include "edit/timelinefixtures.h"
#include "project/readmodels.h"

#include <QTest>

#include <cmath>

using namespace Studio;
using namespace timelinefixtures;

namespace {

QJsonObject record(const char* type, int frames)
{
    return QJsonObject{{"type", type}, {"frames", frames}};
}

QJsonObject extension(int frames)
{
    return QJsonObject{{"type", "dissolve"}, {"frames", frames}, {"video", false}, {"overlap", frames}};
}

// Clip A (8 frames of its 10 s left after it) cuts to clip B on track 0; both
// have their sound on track 3.
QList<QJsonObject> cutWithSound()
{
    QList<QJsonObject> clips = linkedPair("A", "a", 0, 0, 292, "la");
    clips += linkedPair("B", "b", 0, 292, 100, "lb");
    return clips;
}

} // namespace

class TestTransitionCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lengthIsLimitedByTheClip_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("frames");
        QTest::newRow("half a second on 10 frames") << 10 << 0.5 << 10;
        QTest::newRow("100 s on 1000 frames") << 1000 << 100.0 << 600;
        QTest::newRow("0 s") << 100 << 0.0 << 1;
        QTest::newRow("half a frame rounds away from zero") << 100 << 0.05 << 2;
        QTest::newRow("negative") << 100 << -3.0 << 1;
        QTest::newRow("huge") << 100 << 1e300 << 100;
    }
    void lengthIsLimitedByTheClip()
    {
        QFETCH(int, duration);
        QFETCH(double, seconds);
        QFETCH(int, frames);
        Bench b({clip("t", "text", 2, 0, duration)});
        QVERIFY(b.timeline.setTransition("t", "out", "wipe", seconds));
        QCOMPARE(b.clipById("t").value("transitionOut").toObject(), record("wipe", frames));
    }

    void refusedSilently_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("seconds");
        QTest::newRow("edge") << "t" << "middle" << "wipe" << 0.5;
        QTest::newRow("type") << "t" << "in" << "fade" << 0.5;
        QTest::newRow("type in other case") << "t" << "in" << "Wipe" << 0.5;
        QTest::newRow("NaN") << "t" << "in" << "wipe" << std::nan("");
        QTest::newRow("infinite") << "t" << "in" << "wipe" << HUGE_VAL;
        QTest::newRow("unknown clip") << "x" << "in" << "wipe" << 0.5;
    }
    void refusedSilently()
    {
        QFETCH(QString, id);
        QFETCH(QString, edge);
        QFETCH(QString, type);
        QFETCH(double, seconds);
        Bench b({clip("t", "text", 2, 0, 60)});
        const QString before = b.compact();
        QVERIFY(!b.timeline.setTransition(id, edge, type, seconds));
        QCOMPARE(b.compact(), before);
        QVERIFY(b.session.message().isEmpty());
        QVERIFY(b.session.undoStack().isEmpty());
    }

    void dipPairsAFadeOutOfThePreviousClip()
    {
        Bench b(cutWithSound());
        QVERIFY(b.timeline.setTransition("B", "in", "dip", 1));
        for (const char* id : {"B", "b"})
            QCOMPARE(b.clipById(id).value("transitionIn").toObject(), record("dip", 15));
        for (const char* id : {"A", "a"}) {
            QCOMPARE(b.clipById(id).value("transitionOut").toObject(), record("dip", 15));
            QCOMPARE(b.clipById(id).value("duration").toInt(), 292);
        }
        // Taking it away takes the fade-out too.
        QVERIFY(b.timeline.setTransition("B", "in", "none", 0));
        QVERIFY(!b.clipById("A").contains("transitionOut"));
        QVERIFY(!b.clipById("b").contains("transitionIn"));
    }

    void dissolveLengthensThePreviousClipBySpareSource()
    {
        Bench b(cutWithSound());
        QVERIFY(b.timeline.setTransition("B", "in", "dissolve", 20.0 / 30));
        QVERIFY(b.session.message().isEmpty());
        for (const char* id : {"A", "a"}) {
            QCOMPARE(b.clipById(id).value("duration").toInt(), 300);
            QCOMPARE(b.clipById(id).value("transitionOut").toObject(), extension(8));
        }
        for (const char* id : {"B", "b"})
            QCOMPARE(b.clipById(id).value("transitionIn").toObject(), record("dissolve", 20));

        // A second dissolve first takes the first one back.
        QVERIFY(b.timeline.setTransition("B", "in", "dissolve", 5.0 / 30));
        QCOMPARE(b.clipById("A").value("duration").toInt(), 297);
        QCOMPARE(b.clipById("A").value("transitionOut").toObject(), extension(5));

        QVERIFY(b.timeline.setTransition("B", "in", "none", 0));
        for (const char* id : {"A", "a"}) {
            QCOMPARE(b.clipById(id).value("duration").toInt(), 292);
            QVERIFY(!b.clipById(id).contains("transitionOut"));
        }
        QVERIFY(!b.clipById("B").contains("transitionIn"));
    }

    void switchingToAWipeShortensThePreviousClipBack()
    {
        Bench b(cutWithSound());
        QVERIFY(b.timeline.setTransition("B", "in", "dissolve", 20.0 / 30));
        QVERIFY(b.timeline.setTransition("B", "in", "wipe", 20.0 / 30));
        QCOMPARE(b.clipById("A").value("duration").toInt(), 292);
        QVERIFY(!b.clipById("A").contains("transitionOut"));
        QCOMPARE(b.clipById("B").value("transitionIn").toObject(), record("wipe", 20));
        QCOMPARE(b.clipById("b").value("transitionIn").toObject(), record("wipe", 20));
    }

    void outEdgeNeverTouchesTheNextClip()
    {
        Bench b(cutWithSound());
        QVERIFY(b.timeline.setTransition("A", "out", "dissolve", 20.0 / 30));
        QCOMPARE(b.clipById("A").value("transitionOut").toObject(), record("dissolve", 20));
        QCOMPARE(b.clipById("a").value("transitionOut").toObject(), record("dissolve", 20));
        QCOMPARE(b.clipById("B"), cutWithSound().at(2));
    }

    void anImageBeforeIsNotLimitedBySource()
    {
        Bench b({clip("i", "image", 0, 0, 90), clip("B", "video", 0, 90, 90)});
        QVERIFY(b.timeline.setTransition("B", "in", "dissolve", 1));
        QCOMPARE(b.clipById("i").value("duration").toInt(), 120);
        QCOMPARE(b.clipById("i").value("transitionOut").toObject(), extension(30));
    }

    void noSpareSourceStillCommitsTheFadeIn()
    {
        // A shows the last 3 s of its 10 s: nothing is left after it.
        Bench b({clip("A", "video", 0, 0, 90, {{"sourceIn", 7.0}}), clip("B", "video", 0, 90, 90)});
        QVERIFY(b.timeline.setTransition("B", "in", "dissolve", 0.5));
        QCOMPARE(b.session.message(), QString("前のクリップの素材に余白がないため、黒からのフェードになります"));
        QCOMPARE(b.clipById("A").value("duration").toInt(), 90);
        QVERIFY(!b.clipById("A").contains("transitionOut"));
        QCOMPARE(b.clipById("B").value("transitionIn").toObject(), record("dissolve", 15));
        QCOMPARE(int(b.session.undoStack().size()), 1);
    }

    void aPartnerWithoutSpareSourceLimitsTheDissolve()
    {
        QList<QJsonObject> clips = cutWithSound();
        clips[1]["sourceIn"] = 0.2; // the sound of A ends 2 frames before its file does
        Bench b(clips);
        QVERIFY(b.timeline.setTransition("B", "in", "dissolve", 1));
        QCOMPARE(b.clipById("A").value("duration").toInt(), 294);
        QCOMPARE(b.clipById("a").value("transitionOut").toObject(), extension(2));
    }

    void soundClipsTakeDissolveAndDipOnly()
    {
        Bench b({clip("s", "audio", 3, 0, 90)});
        QVERIFY(!b.timeline.setTransition("s", "in", "wipe", 0.5));
        QCOMPARE(b.session.message(), QString("音声クリップに使えるのはクロスフェードと暗転です"));
        QVERIFY(!b.clipById("s").contains("transitionIn"));
        QVERIFY(b.timeline.setTransition("s", "in", "dip", 0.5));
        QCOMPARE(b.clipById("s").value("transitionIn").toObject(), record("dip", 7));
        QVERIFY(b.timeline.setTransition("s", "out", "dissolve", 0.5));
        QVERIFY(b.timeline.setTransition("s", "out", "none", 0.5));
        QVERIFY(!b.clipById("s").contains("transitionOut"));
    }

    void everyWrittenClipMustBeUnlocked_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("locked");
        QTest::addColumn<bool>("refused");
        QTest::newRow("dissolve, the sound track of both") << "dissolve" << 3 << true;
        QTest::newRow("dip, the sound track of both") << "dip" << 3 << true;
        QTest::newRow("wipe, the sound partner") << "wipe" << 3 << true;
        QTest::newRow("another track") << "dissolve" << 1 << false;
    }
    void everyWrittenClipMustBeUnlocked()
    {
        QFETCH(QString, type);
        QFETCH(int, locked);
        QFETCH(bool, refused);
        Bench b(cutWithSound());
        b.lock(locked);
        const QString before = b.compact();
        QCOMPARE(b.timeline.setTransition("B", "in", type, 0.5), !refused);
        if (refused) {
            QCOMPARE(b.session.message(), QString("トラックがロックされています"));
            QCOMPARE(b.compact(), before);
        }
    }

    void thePreviousClipOnALockedTrackOfItsOwnRefuses()
    {
        // The previous clip's partner alone lies on a locked track.
        QList<QJsonObject> clips{clip("A", "video", 0, 0, 292, {{"linkId", "la"}, {"audioSeparated", true}}),
                                 clip("a", "audio", 4, 0, 292, {{"linkId", "la"}}),
                                 clip("B", "video", 0, 292, 100)};
        Bench b;
        b.setTracks(tracksOf({"video", "video", "video", "audio", "audio"}));
        b.setClips(clips);
        b.lock(4);
        const QString before = b.compact();
        QVERIFY(!b.timeline.setTransition("B", "in", "dip", 0.5));
        QCOMPARE(b.session.message(), QString("トラックがロックされています"));
        QCOMPARE(b.compact(), before);
        // The clip's own track is tested first.
        b.lock(0);
        b.session.clearMessage();
        QVERIFY(!b.timeline.setTransition("B", "out", "wipe", 0.5));
        QCOMPARE(b.session.message(), QString("トラックがロックされています"));
    }

    void thePreviousClipDrawsBelowAfterTheExtension()
    {
        // B comes first in the list; A, lengthened under it, must draw before it.
        Bench b({clip("B", "video", 0, 292, 100), clip("A", "video", 0, 0, 292)});
        QVERIFY(b.timeline.setTransition("B", "in", "dissolve", 0.5));
        QCOMPARE(b.ids(), (QStringList{"A", "B"}));
        const QVariantList layers = ReadModels().layers(b.session.document(), "main", 0);
        QCOMPARE(layers.size(), 2);
        QCOMPARE(layers.at(0).toMap().value("id").toString(), QString("A"));
        QCOMPARE(layers.at(1).toMap().value("id").toString(), QString("B"));
        b.session.undo();
        QCOMPARE(b.ids(), (QStringList{"B", "A"}));
    }
};

QTEST_GUILESS_MAIN(TestTransitionCommands)
#include "tst_transitioncommands.moc"
