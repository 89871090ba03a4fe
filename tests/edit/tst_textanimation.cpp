/*
 * Checks how a Timeline sets the text animation of a clip, in a session with one text clip and one
 * shape clip. The steps share that session and depend on their order: the record is stored,
 * repeated, clamped and removed, then refused calls must leave the document as it was, and the
 * locked track comes last.
 */
#include "common/sessionfixture.h"
#include "edit/timeline.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace Studio;

class TestTextAnimation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setTextAnimationStoresTheRecord()
    {
        EditSession session;
        Timeline p(session);
        QJsonObject comp = session.composition();
        comp["clips"] = QJsonArray{
            QJsonObject{{"id", "t"}, {"type", "text"}, {"track", 2}, {"start", 0}, {"duration", 60}, {"text", "a"}},
            QJsonObject{{"id", "s"}, {"type", "shape"}, {"track", 1}, {"start", 0}, {"duration", 60}}};
        fixtures::storeComposition(session, comp);
        auto clip = [&session](const char* id) { return fixtures::clipById(session, id); };

        QVERIFY(p.setTextAnimation("t", "fade", "none", 0.5));
        // The length is stored in frames: 0.5 becomes 15, so 1 stands for 30.
        QCOMPARE(clip("t").value("textAnimation").toObject(),
                 (QJsonObject{{"in", "fade"}, {"out", "none"}, {"frames", 15}}));
        QCOMPARE(session.undoStack().size(), 1);
        QVERIFY(p.setTextAnimation("t", "fade", "none", 0.5));  // unchanged: true, no step
        QCOMPARE(session.undoStack().size(), 1);
        QVERIFY(p.setTextAnimation("t", "charPop", "wipe", 100));
        // At that rate 100 would give 3000 frames and is cut to 600, while the 0 below is raised
        // to 1.
        QCOMPARE(clip("t").value("textAnimation").toObject().value("frames").toInt(), 600);
        QVERIFY(p.setTextAnimation("t", "pop", "pop", 0));
        QCOMPARE(clip("t").value("textAnimation").toObject().value("frames").toInt(), 1);
        QVERIFY(p.setTextAnimation("t", "none", "none", 1));
        // With none at both ends the record is removed, not stored as an empty animation.
        QVERIFY(!clip("t").contains("textAnimation"));

        const QJsonObject before = session.document();
        QVERIFY(!p.setTextAnimation("s", "fade", "fade", 1));  // not a text clip
        // Names are matched with their case, so Fade is refused.
        QVERIFY(!p.setTextAnimation("t", "Fade", "none", 1));
        QVERIFY(!p.setTextAnimation("t", "fade", "spin", 1));
        QVERIFY(!p.setTextAnimation("t", "fade", "none", std::nan("")));
        QVERIFY(!p.setTextAnimation("missing", "fade", "none", 1));
        QCOMPARE(session.document(), before);

        QJsonArray tracks = comp.value("tracks").toArray();
        QJsonObject track = tracks.at(2).toObject();
        track["locked"] = true;
        tracks[2] = track;
        // Fetched again so that storing it keeps the session's current clips. The changed track
        // was written back into its array first, because Qt's JSON getters return copies.
        comp = session.composition();
        comp["tracks"] = tracks;
        fixtures::storeComposition(session, comp);
        QVERIFY(!p.setTextAnimation("t", "fade", "none", 1));
        QCOMPARE(session.message(), QString("トラックがロックされています"));
    }
};

QTEST_GUILESS_MAIN(TestTextAnimation)
#include "tst_textanimation.moc"
