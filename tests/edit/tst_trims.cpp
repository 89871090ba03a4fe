// The frame-exact trims: ripple, roll, slide, slip and trim to the playhead,
// as one table of small timelines, each row with what every named clip's
// window must be afterwards.

#include "edit/timelinefixtures.h"

#include <QTest>

#include <functional>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// Runs the edit of every table row on a new Bench and checks its result, the message, the
// selection, the listed clip windows and, where a row asks for it, the key frames. Small helpers
// make the clip JSON, rows() builds the table from them, table_data() hands out row indexes, and
// table() fetches its row again by index. The setup runs before the document is recorded and the
// edit after it. A refused edit must leave the document and the undo stack alone; a successful one
// must be a single undo step that undoes and redoes exactly.
struct Window {
    QString id;
    int start;
    int duration;
    double sourceIn;
    // Expected animationOffset in frames. A negative value, -1 in the table, means it is not
    // checked.
    int offset;
};

// An aggregate filled by position, so the order of the members matters. The last three have
// defaults and can be left out; a row that checks keys but needs no setup passes {} in its place.
struct Row {
    const char* name;
    QList<QJsonObject> clips;
    std::function<bool(Bench&)> run;
    bool done;
    // Compared after a success too, where the empty string demands that nothing was reported.
    QString message;
    QList<Window> windows;
    // Must not leave an undo step of its own: table() expects exactly one step after a success and
    // none after a refusal.
    std::function<void(Bench&)> setup = {};
    // frames of the "opacity" keys of a clip afterwards
    QString keyed = {};
    // Read only when keyed names a clip, and compared in order. A clip keyed at 0 and 10 that
    // gains 3 frames at its head must end with 3 and 13.
    QList<int> keyFrames = {};
};

// Sets animationOffset to 0 along with the keys. A head that grows then can't be made up for by a
// smaller offset, so the keys themselves have to move to stay on their pictures.
QJsonObject keyed(QJsonObject clip, const QList<int>& frames)
{
    QJsonArray keys;
    for (const int frame : frames)
        keys.append(QJsonObject{{"frame", frame}, {"value", 1}, {"easing", "linear"}});
    clip["keyframes"] = QJsonObject{{"opacity", keys}};
    clip["animationOffset"] = 0;
    return clip;
}

QJsonObject video(const QString& id, int track, int start, int duration, double sourceIn = 0, double speed = 1)
{
    return clip(id, "video", track, start, duration, {{"sourceIn", sourceIn}, {"speed", speed}});
}

QJsonObject sound(const QString& id, int start, int duration, double sourceIn = 0)
{
    return clip(id, "audio", 3, start, duration, {{"sourceIn", sourceIn}});
}

// A video and its separated sound, each from its own sourceIn.
QList<QJsonObject> pair(const QString& v, const QString& a, int start, int duration, double videoIn, double audioIn,
                        const QString& link = QStringLiteral("link"))
{
    // The order is video first, sound second. The two sourceIn lines below and the rows that take
    // at(0) and at(1) depend on it.
    QList<QJsonObject> clips = linkedPair(v, a, 0, start, duration, link);
    // Unequal sources give the two clips different room to grow, so a row can make the partner the
    // one that sets the limit.
    clips[0]["sourceIn"] = videoIn;
    clips[1]["sourceIn"] = audioIn;
    return clips;
}

// Two seconds over 60 frames is normal speed at 30 frames a second, so the rows test for the
// presence of a curve and not for a changed speed.
QJsonArray remap()
{
    return QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 0}}, QJsonObject{{"frame", 60}, {"seconds", 2}}};
}

QJsonObject remapped(QJsonObject clip)
{
    clip["timeRemap"] = remap();
    return clip;
}

// Compared character for character with the session's message, so new wording in the editor needs
// the same change here.
const QString kLocked = QStringLiteral("トラックがロックされています");
const QString kNoNeighbour = QStringLiteral("隣り合うクリップがありません（ロール編集は2つのクリップの境目を動かします）");

// table_data() and table() each build this list anew and meet only through the index, so the order
// must be the same in every call.
QList<Row> rows()
{
    // One frame in seconds. A head moved by n frames shifts sourceIn by n * f * speed: 3 frames at
    // speed 2 take 2.0 to 2.2.
    const double f = 1.0 / 30;
    // The media rows rest on a 300-frame source: 296 frames from 0 leave a tail of 4, so asking
    // for 10 gives 4. A partner that starts 0.1 s in has used 3 of those, so both clips stop at
    // 297. A ripple moves later clips on the tracks of the trimmed clips: w goes from 296 to 300
    // and s from 400 to 404, while t on track 2 stays at 300. At the other end, a slide of -10
    // stops at -3 when the next clip's sound has only 0.1 s before its start.
    return {
        // ripple
        {"ripple out past a 4-frame tail", pair("v", "a", 0, 296, 0, 0) + QList<QJsonObject>{
             video("w", 0, 296, 30), sound("s", 400, 30), clip("t", "text", 2, 300, 30)},
         [](Bench& b) { return b.timeline.rippleTrim("v", "out", 10); }, true, {},
         {{"v", 0, 300, 0, 0}, {"a", 0, 300, 0, 0}, {"w", 300, 30, 0, -1}, {"s", 404, 30, 0, -1},
          {"t", 300, 30, 0, -1}}},
        {"ripple out limited by the partner's tail", pair("v", "a", 0, 296, 0, 0.1),
         [](Bench& b) { return b.timeline.rippleTrim("v", "out", 10); }, true, {},
         {{"v", 0, 297, 0, 0}, {"a", 0, 297, 0.1, 0}}},
        {"ripple in by 5", {video("v", 0, 100, 60, 1.0, 2), clip("w", "text", 0, 160, 10),
                            clip("x", "text", 0, 159, 1)},
         [](Bench& b) { return b.timeline.rippleTrim("v", "in", 5); }, true, {},
         {{"v", 100, 55, 1.0 + 5 * f * 2, 0}, {"w", 155, 10, 0, -1}, {"x", 159, 1, 0, -1}}},
        {"ripple in limited by the partner's head", pair("v", "a", 100, 60, 1.0, 0.1),
         [](Bench& b) { return b.timeline.rippleTrim("v", "in", -10); }, true, {},
         {{"v", 100, 63, 0.9, 0}, {"a", 100, 63, 0.0, 0}}},
        {"ripple never below one frame", {clip("t", "text", 2, 0, 30)},
         [](Bench& b) { return b.timeline.rippleTrim("t", "out", -1000); }, true, {}, {{"t", 0, 1, 0, 0}}},
        {"ripple in of a title keeps its source", {clip("t", "text", 2, 0, 30, {{"sourceIn", 0.5}})},
         [](Bench& b) { return b.timeline.rippleTrim("t", "in", 1000); }, true, {}, {{"t", 0, 1, 0.5, 0}}},
        {"ripple with linked editing off", pair("v", "a", 0, 100, 0, 0) + QList<QJsonObject>{
             video("w", 0, 100, 30), sound("s", 100, 30)},
         [](Bench& b) { return b.timeline.rippleTrim("v", "out", -10); }, true, {},
         {{"v", 0, 90, 0, 0}, {"a", 0, 100, 0, 0}, {"w", 90, 30, 0, -1}, {"s", 100, 30, 0, -1}},
         [](Bench& b) { b.session.setLinkedEditing(false); }},
        {"ripple at its limit", {video("v", 0, 0, 300)},
         [](Bench& b) { return b.timeline.rippleTrim("v", "out", 5); }, false, {}, {{"v", 0, 300, 0, 0}}},
        {"ripple by 0", {clip("t", "text", 2, 0, 30)}, [](Bench& b) { return b.timeline.rippleTrim("t", "out", 0); },
         false, {}, {}},
        {"ripple of another edge", {clip("t", "text", 2, 0, 30)},
         [](Bench& b) { return b.timeline.rippleTrim("t", "middle", 3); }, false, {}, {}},
        {"ripple of an unknown clip", {}, [](Bench& b) { return b.timeline.rippleTrim("x", "out", 3); }, false, {},
         {}},
        {"ripple with a remapped partner", {pair("v", "a", 0, 60, 0, 0).at(0), remapped(pair("v", "a", 0, 60, 0, 0).at(1))},
         [](Bench& b) { return b.timeline.rippleTrim("v", "out", -3); }, false,
         "時間カーブのあるクリップでは通常のトリムを使用してください", {}},
        {"ripple with a locked partner", pair("v", "a", 0, 60, 0, 0),
         [](Bench& b) { return b.timeline.rippleTrim("v", "out", -3); }, false, kLocked, {},
         [](Bench& b) { b.lock(3); }},
        // roll
        {"roll by 3", {video("A", 0, 0, 100), video("B", 0, 100, 100, 2.0, 2)},
         [](Bench& b) { return b.timeline.rollEdit("A", "out", 3); }, true, {},
         {{"A", 0, 103, 0, 0}, {"B", 103, 97, 2.0 + 3 * f * 2, 3}}},
        {"roll -3 on fresh clips", {video("A", 0, 0, 100), keyed(video("B", 0, 100, 100, 1.0), {0, 10})},
         [](Bench& b) { return b.timeline.rollEdit("B", "in", -3); }, true, {},
         {{"A", 0, 97, 0, 0}, {"B", 97, 103, 0.9, 0}}, {}, "B", {3, 13}},
        {"roll of titles by their lengths only", {clip("A", "text", 2, 0, 30), clip("B", "text", 2, 30, 30)},
         [](Bench& b) { return b.timeline.rollEdit("A", "out", 1000); }, true, {},
         {{"A", 0, 59, 0, 0}, {"B", 59, 1, 0, 29}}},
        {"roll limited by a partner's tail", pair("A", "a", 0, 296, 0, 0.1, "l1") + pair("B", "b", 296, 30, 0, 0, "l2"),
         [](Bench& b) { return b.timeline.rollEdit("A", "out", 10); }, true, {},
         {{"A", 0, 297, 0, 0}, {"a", 0, 297, 0.1, 0}, {"B", 297, 29, f, 1}, {"b", 297, 29, f, 1}}},
        {"roll at the start of a track", {video("A", 0, 0, 100)},
         [](Bench& b) { return b.timeline.rollEdit("A", "in", 3); }, false, kNoNeighbour, {}},
        {"roll over a one-frame gap", {video("A", 0, 0, 100), video("B", 0, 101, 100)},
         [](Bench& b) { return b.timeline.rollEdit("B", "in", 3); }, false, kNoNeighbour, {}},
        {"roll over a remapped cut", {video("A", 0, 0, 60), remapped(video("B", 0, 60, 60))},
         [](Bench& b) { return b.timeline.rollEdit("A", "out", 3); }, false,
         "時間カーブのある境界では通常のトリムを使用してください", {}},
        {"roll with a locked partner", pair("A", "a", 0, 100, 0, 0, "l1") + pair("B", "b", 100, 100, 1, 1, "l2"),
         [](Bench& b) { return b.timeline.rollEdit("A", "out", 3); }, false, kLocked, {},
         [](Bench& b) { b.lock(3); }},
        // slide
        {"slide into a gap up to the next clip", {clip("X", "text", 2, 0, 46), clip("C", "text", 2, 50, 30)},
         [](Bench& b) { return b.timeline.slideClip("C", -10); }, true, {}, {{"C", 46, 30, 0, 0}}},
        {"slide at frame 0", {clip("C", "text", 2, 0, 30)}, [](Bench& b) { return b.timeline.slideClip("C", -5); },
         false, {}, {{"C", 0, 30, 0, 0}}},
        {"slide -1 on fresh clips",
         {video("P", 0, 0, 100), keyed(video("C", 0, 100, 50, 3.0), {0, 10}), keyed(video("N", 0, 150, 100, 1.0), {0})},
         [](Bench& b) { return b.timeline.slideClip("C", -1); }, true, {},
         {{"P", 0, 99, 0, 0}, {"C", 99, 50, 3.0, 0}, {"N", 149, 101, 1.0 - f, 0}}, {}, "C", {0, 10}},
        {"slide -1 keeps the next clip's keys in place",
         {video("P", 0, 0, 100), video("C", 0, 100, 50, 3.0), keyed(video("N", 0, 150, 100, 1.0), {0, 4})},
         [](Bench& b) { return b.timeline.slideClip("C", -1); }, true, {},
         {{"N", 149, 101, 1.0 - f, 0}}, {}, "N", {1, 5}},
        {"slide limited by the next partner's head",
         pair("P", "p", 0, 100, 0, 0, "l1") + pair("C", "c", 100, 50, 3, 3, "l2") + pair("N", "n", 150, 100, 1.0, 0.1, "l3"),
         [](Bench& b) { return b.timeline.slideClip("C", -10); }, true, {},
         {{"P", 0, 97, 0, 0}, {"p", 0, 97, 0, 0}, {"C", 97, 50, 3, 0}, {"c", 97, 50, 3, 0},
          {"N", 147, 103, 0.9, 0}, {"n", 147, 103, 0.0, 0}}},
        {"slide with a remapped neighbour's partner",
         pair("P", "p", 0, 60, 0, 0, "l1") + QList<QJsonObject>{video("C", 0, 60, 60)},
         [](Bench& b) { return b.timeline.slideClip("C", -1); }, false,
         "時間カーブのあるクリップとその隣では通常の移動を使用してください", {},
         [](Bench& b) {
             // Replaces the row's clips with the same layout, now with a curve on the sound of P
             // alone. Neither C nor P has one, so the refusal has to come from looking at the
             // neighbour's partner.
             QList<QJsonObject> clips = pair("P", "p", 0, 60, 0, 0, "l1");
             clips[1] = remapped(clips[1]);
             b.setClips(clips + QList<QJsonObject>{video("C", 0, 60, 60)});
         }},
        {"slide with a neighbour's partner on a locked track",
         pair("P", "p", 0, 100, 0, 0, "l1") + QList<QJsonObject>{video("C", 0, 100, 60)},
         [](Bench& b) { return b.timeline.slideClip("C", -1); }, false, kLocked, {}, [](Bench& b) { b.lock(3); }},
        // slip
        {"slip past a 12-frame tail", {video("v", 0, 0, 288)}, [](Bench& b) { return b.timeline.slipClip("v", 100); },
         true, {}, {{"v", 0, 288, 12 * f, 0}}},
        {"slip limited by the partner", pair("v", "a", 0, 288, 0, 0.2),
         [](Bench& b) { return b.timeline.slipClip("v", 100); }, true, {},
         {{"v", 0, 288, 0.2, 0}, {"a", 0, 288, 0.4, 0}}},
        {"slip of a title", {clip("t", "text", 2, 0, 30)}, [](Bench& b) { return b.timeline.slipClip("t", 1); },
         false, "スリップは動画・音声のクリップで使えます", {}},
        {"slip of a remapped clip", {remapped(video("v", 0, 0, 60))},
         [](Bench& b) { return b.timeline.slipClip("v", 1); }, false, "素材時刻は時間カーブで変更してください", {}},
        {"slip on a locked track", {video("v", 0, 0, 60, 1)}, [](Bench& b) { return b.timeline.slipClip("v", -1); },
         false, kLocked, {}, [](Bench& b) { b.lock(0); }},
        // trim to the playhead
        {"trim the head to the playhead", {video("v", 0, 100, 60), clip("w", "text", 0, 160, 10)},
         [](Bench& b) { return b.timeline.trimToPlayhead("in"); }, true, {},
         {{"v", 100, 40, 20 * f, 0}, {"w", 140, 10, 0, -1}}, [](Bench& b) { b.select("v"); b.setFrame(120); }},
        {"trim the tail to the playhead", {video("v", 0, 100, 60), clip("w", "text", 0, 160, 10)},
         [](Bench& b) { return b.timeline.trimToPlayhead("out"); }, true, {},
         {{"v", 100, 50, 0, 0}, {"w", 150, 10, 0, -1}}, [](Bench& b) { b.select("v"); b.setFrame(150); }},
        {"trim to the playhead on the first frame", {video("v", 0, 100, 60)},
         [](Bench& b) { return b.timeline.trimToPlayhead("in"); }, false,
         "クリップを選択し、その内側に再生位置を移動してください", {},
         [](Bench& b) { b.select("v"); b.setFrame(100); }},
        {"trim to the playhead without a selection", {video("v", 0, 100, 60)},
         [](Bench& b) { return b.timeline.trimToPlayhead("out"); }, false,
         "クリップを選択し、その内側に再生位置を移動してください", {}, [](Bench& b) { b.setFrame(120); }},
    };
}

} // namespace

class TestTrims : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_data()
    {
        // Only an index goes through the data table, so Row with its std::function members needs
        // no metatype.
        QTest::addColumn<int>("row");
        const QList<Row> all = rows();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).name) << i;
    }
    void table()
    {
        QFETCH(int, row);
        // A copy, because rows() returns a temporary and a reference from at() would dangle after
        // this statement.
        const Row r = rows().at(row);
        Bench b(r.clips);
        if (r.setup)
            r.setup(b);
        // Drops whatever the setup reported, so the message compared below comes from the edit.
        b.session.clearMessage();
        // Taken after the setup, so what the setup changed is part of the state that a refusal
        // must keep and undo must restore.
        const QString before = b.compact();
        const QString selected = b.session.selectedId();

        QCOMPARE(r.run(b), r.done);
        QCOMPARE(b.session.message(), r.message);
        QCOMPARE(b.session.selectedId(), selected);
        for (const Window& w : r.windows) {
            const QJsonObject c = b.clipById(w.id);
            // Names the missing clip; its fields would otherwise read as 0 and show up as a mere
            // mismatch of numbers.
            QVERIFY2(!c.isEmpty(), qPrintable(w.id));
            QCOMPARE(c.value("start").toInt(), w.start);
            QCOMPARE(c.value("duration").toInt(), w.duration);
            // Frame times such as 1/30 are not exact in binary, so 0.1 s less three frames may
            // leave a tiny remainder instead of 0, which a relative comparison would reject. The
            // tolerance is far below the 0.033 s of a frame and can't hide an error of one.
            QVERIFY2(qAbs(c.value("sourceIn").toDouble() - w.sourceIn) < 1e-9,
                     qPrintable(w.id + ": " + QString::number(c.value("sourceIn").toDouble())));
            if (w.offset >= 0)
                QCOMPARE(c.value("animationOffset").toInt(), w.offset);
        }
        if (!r.keyed.isEmpty()) {
            QList<int> frames;
            // A missing clip or key list falls through these conversions as an empty array and
            // fails the comparison when frames are expected.
            const QJsonArray keys = b.clipById(r.keyed).value("keyframes").toObject().value("opacity").toArray();
            for (const QJsonValue& key : keys)
                frames.append(key.toObject().value("frame").toInt());
            QCOMPARE(frames, r.keyFrames);
        }
        // A refusal compares the whole document, so clips that windows leaves out are covered too.
        // There is no step to undo, hence the return.
        if (!r.done) {
            QCOMPARE(b.compact(), before);
            QVERIFY(b.session.undoStack().isEmpty());
            return;
        }
        // One step however many clips changed: a roll with two partners alters four, and a single
        // undo must bring them all back.
        QCOMPARE(int(b.session.undoStack().size()), 1);
        const QString after = b.compact();
        b.session.undo();
        QCOMPARE(b.compact(), before);
        b.session.redo();
        QCOMPARE(b.compact(), after);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include below belongs
// to the Q_OBJECT class being defined in a .cpp.
QTEST_GUILESS_MAIN(TestTrims)
#include "tst_trims.moc"
