/*
 * Exercises how a Timeline changes the selection of an edit session and what it does to the
 * selected clips: toggling, selecting all, moving in time and shifting position. Each test builds
 * its own Bench from literal clips, sets a selection where it needs one, calls the timeline and
 * reads the result back from the session. The session keeps one primary id apart from a list of
 * further ids. The undo stack tells a real edit from a call that changed nothing. A slot ending in
 * _data supplies the rows for the slot of the same name, which runs once per row.
 */
#include "edit/timelinefixtures.h"

#include <QTest>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// Keys land on frames 10, 20, 30 and so on, because the frame is advanced before it is stored:
// {100, 9990} gives keys at 10 and 20.
QJsonArray valueKeys(std::initializer_list<double> values)
{
    QJsonArray list;
    int frame = 0;
    for (const double value : values)
        list.append(QJsonObject{{"frame", frame += 10}, {"value", value}, {"easing", "linear"}});
    return list;
}

// A missing keyframes object or parameter reads as an empty array, so the result is then an empty
// list.
QList<double> keyValues(const QJsonObject& clip, const QString& name)
{
    QList<double> values;
    for (const QJsonValue& key : clip.value("keyframes").toObject().value(name).toArray())
        values.append(key.toObject().value("value").toDouble());
    return values;
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toggleSelect_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("further");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("primaryAfter");
        QTest::addColumn<QStringList>("furtherAfter");
        // Removing the primary promotes the first further id: A leaves, B takes its place and C
        // stays further.
        QTest::newRow("primary with others") << "A" << QStringList{"B", "C"} << "A" << "B" << QStringList{"C"};
        QTest::newRow("primary alone") << "A" << QStringList{} << "A" << "" << QStringList{};
        // One toggle drops both copies of B, so a duplicate cannot keep the clip selected.
        QTest::newRow("twice in the others") << "A" << QStringList{"B", "C", "B"} << "B" << "A" << QStringList{"C"};
        QTest::newRow("nothing selected") << "" << QStringList{} << "B" << "B" << QStringList{};
        QTest::newRow("added") << "A" << QStringList{"B"} << "C" << "A" << QStringList{"B", "C"};
        // Ids are not checked against the clips: ghost is appended like a real one.
        QTest::newRow("an id of no clip") << "A" << QStringList{} << "ghost" << "A" << QStringList{"ghost"};
    }
    void toggleSelect()
    {
        QFETCH(QString, primary);
        QFETCH(QStringList, further);
        QFETCH(QString, id);
        QFETCH(QString, primaryAfter);
        QFETCH(QStringList, furtherAfter);
        Bench b({clip("A", "text", 2, 0, 30), clip("B", "text", 2, 30, 30), clip("C", "text", 2, 60, 30)});
        b.select(primary, further);
        const quint64 stamp = b.session.stateStamp();
        b.timeline.toggleSelect(id);
        QCOMPARE(b.session.selectedId(), primaryAfter);
        QCOMPARE(b.session.furtherSelectedIds(), furtherAfter);
        // A change of selection advances the stamp but is not an edit, so there is nothing to
        // undo.
        QVERIFY(b.session.stateStamp() > stamp);
        QVERIFY(b.session.undoStack().isEmpty());
    }

    void toggleSelectReportsOnce()
    {
        Bench b({clip("A", "text", 2, 0, 30)});
        QList<Changes> reports;
        EditSession::Services services;
        services.changed = [&reports](Changes changes) { reports.append(changes); };
        b.session.setServices(services);
        b.timeline.toggleSelect("A");
        QCOMPARE(reports, QList<Changes>{SelectionChanged});
        // An empty id is ignored, so the report from toggling A stays the only one.
        b.timeline.toggleSelect("");
        QCOMPARE(reports.size(), 1);
    }

    void selectAllSkipsLockedTracks()
    {
        Bench b({clip("A", "text", 2, 0, 30), clip("B", "shape", 1, 0, 30), clip("C", "text", 2, 30, 30),
                 clip("D", "video", 9, 0, 30)});  // a track outside counts as unlocked
        b.lock(1);
        b.timeline.selectAll();
        // B drops out with track 1. The others keep the order of the clips, and the first of them
        // becomes the primary.
        QCOMPARE(b.session.selectedId(), QString("A"));
        QCOMPARE(b.session.furtherSelectedIds(), (QStringList{"C", "D"}));

        Bench locked({clip("A", "text", 2, 0, 30)});
        locked.lock(2);
        const quint64 stamp = locked.session.stateStamp();
        locked.timeline.selectAll();
        QCOMPARE(locked.session.selectedId(), QString());
        // With nothing selectable the selection stays empty, and the stamp must not move for a
        // call without effect.
        QCOMPARE(locked.session.stateStamp(), stamp);
    }

    void selectedIdsAfterThePrimaryWentAway()
    {
        Bench b({clip("A", "text", 2, 0, 30), clip("B", "text", 2, 30, 30), clip("C", "text", 2, 60, 30)});
        b.select("A", {"ghost", "C", "B", "C"});
        b.setClips({clip("B", "text", 2, 30, 30), clip("C", "text", 2, 60, 30)});
        // The lost primary A, the unknown ghost and the second C are dropped. What remains follows
        // the order of selection, C before B, not the order of the clips.
        QCOMPARE(b.session.selectedIds(), (QStringList{"C", "B"}));
        b.setClips({});
        QCOMPARE(b.session.selectedIds(), QStringList{});
    }

    void moveSelectedBy_data()
    {
        QTest::addColumn<int>("earliest");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("moved");
        // The earliest selected clip limits the shift of the whole group: A goes from 4 to 0 and B
        // from 50 to 46, so their distance is kept. C starts at 3 but is not selected, so it does
        // not cut the shift to 3 frames.
        QTest::newRow("left, clamped at 0") << 4 << -10 << -4;
        QTest::newRow("right") << 4 << 25 << 25;
        QTest::newRow("left from 0") << 0 << -10 << 0;
        QTest::newRow("by nothing") << 4 << 0 << 0;
    }
    void moveSelectedBy()
    {
        QFETCH(int, earliest);
        QFETCH(int, frames);
        QFETCH(int, moved);
        Bench b({clip("A", "text", 2, earliest, 30), clip("B", "shape", 1, 50, 30), clip("C", "shape", 0, 3, 30)});
        b.select("B", {"A"});
        b.timeline.moveSelectedBy(frames);
        QCOMPARE(b.clipById("A").value("start").toInt(), earliest + moved);
        QCOMPARE(b.clipById("B").value("start").toInt(), 50 + moved);
        QCOMPARE(b.clipById("C").value("start").toInt(), 3);
        QCOMPARE(b.clipById("A").value("track").toInt(), 2);
        // Both clips move in a single undo step, and a shift clamped to 0 leaves none.
        QCOMPARE(int(b.session.undoStack().size()), moved == 0 ? 0 : 1);
    }

    void moveSelectedByWithAPartner()
    {
        Bench b(linkedPair("v", "a", 0, 100, 60));
        b.lock(3);
        b.select("v");
        b.timeline.moveSelectedBy(5);
        // The lock on the partner's track refuses the whole move, so v stays at 100 although its
        // own track is free.
        QCOMPARE(b.session.message(), QString("連動するトラックがロックされています"));
        QCOMPARE(b.clipById("v").value("start").toInt(), 100);
        // With linked editing off the partner and its lock no longer count: v moves alone and a
        // stays at 100.
        b.session.setLinkedEditing(false);
        b.timeline.moveSelectedBy(5);
        QCOMPARE(b.clipById("v").value("start").toInt(), 105);
        QCOMPARE(b.clipById("a").value("start").toInt(), 100);

        Bench both(linkedPair("v", "a", 0, 100, 60));
        both.select("v");
        both.timeline.moveSelectedBy(-30);
        QCOMPARE(both.clipById("a").value("start").toInt(), 70);
    }

    void offsetSelectedMovesValuesAndKeys()
    {
        Bench b({clip("A", "text", 2, 0, 30, {{"params", QJsonObject{{"x", 5}, {"y", 7}}},
                                              {"keyframes", QJsonObject{{"x", valueKeys({100, 9990})}}}}),
                 clip("B", "shape", 1, 0, 30),
                 clip("S", "audio", 3, 0, 30, {{"params", QJsonObject{{"x", 1}}}}),
                 clip("L", "shape", 0, 0, 30)});
        b.lock(0);
        b.select("A", {"B", "S", "L"});
        b.timeline.offsetSelected(12, 0);
        const QJsonObject a = b.clipById("A");
        QCOMPARE(a.value("params").toObject().value("x").toDouble(), 17.0);
        QCOMPARE(a.value("params").toObject().value("y").toDouble(), 7.0);
        // Each key is clamped by itself: 100 becomes 112, while 9990 + 12 stops at 10000.
        QCOMPARE(keyValues(a, "x"), (QList<double>{112, 10000}));
        QVERIFY(!a.value("keyframes").toObject().contains("y"));
        // B stores no x, so the shift counts from 0. The shift of 0 in y must not create an entry.
        QCOMPARE(b.clipById("B").value("params").toObject().value("x").toDouble(), 12.0);
        QVERIFY(!b.clipById("B").value("params").toObject().contains("y"));
        // The audio clip S and the clip L on locked track 0 are passed over without stopping the
        // edit of A and B.
        QCOMPARE(b.clipById("S").value("params").toObject().value("x").toDouble(), 1.0);
        QVERIFY(!b.clipById("L").contains("params"));
        QCOMPARE(b.session.undoStack().size(), 1);
    }

    void offsetSelectedDoesNothingWithoutAMove()
    {
        Bench b({clip("A", "text", 2, 0, 30, {{"params", QJsonObject{{"x", 10000}}}}),
                 clip("S", "audio", 3, 0, 30)});
        b.select("S");
        b.timeline.offsetSelected(12, 0);
        QVERIFY(b.session.undoStack().isEmpty());
        b.select("A");
        b.timeline.offsetSelected(0, 0);
        // One component that is not finite rejects the call, so the valid 1 for y is not applied
        // either.
        b.timeline.offsetSelected(qQNaN(), 1);
        b.timeline.offsetSelected(5, qInf());
        QVERIFY(b.session.undoStack().isEmpty());
        // Already at the edge of the range: no step.
        b.timeline.offsetSelected(12, 0);
        QVERIFY(b.session.undoStack().isEmpty());
        b.select("");
        b.timeline.offsetSelected(1, 1);
        QVERIFY(b.session.undoStack().isEmpty());
    }
};

// This main runs on a QCoreApplication and needs no display. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
