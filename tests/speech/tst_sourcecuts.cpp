// Source-range cuts and transcript row cuts: the cut spans, the kept pieces,
// the linked partner, ripple on one track or all, markers, locks, refusals
// and the one undo step.

#include "speech/cutspans.h"
#include "transcriptfixtures.h"

#include <QtTest>

using namespace Studio;
using timelinefixtures::clip;
using transcriptfixtures::avAudio;
using transcriptfixtures::Desk;
using transcriptfixtures::sentence;

namespace {

// Each pair becomes a list of two numbers inside the outer list, the shape cutRanges takes, so
// ranges({{1, 2}, {4, 5}}) gives [[1, 2], [4, 5]].
QVariantList ranges(const QList<QPair<double, double>>& pairs)
{
    QVariantList list;
    // The inner list is wrapped in a QVariant on purpose: streaming a bare QVariantList into
    // another one appends its elements, and the pairs would run together as one flat row of
    // numbers.
    for (const auto& [a, b] : pairs)
        list << QVariant(QVariantList{a, b});
    return list;
}

// Replaces all markers of the composition. The object is edited as a local value, so nothing
// reaches the session until the whole composition is stored back at the end.
void setMarkers(Desk& desk, const QList<int>& frames)
{
    QJsonArray markers;
    for (int frame : frames)
        markers.append(QJsonObject{{"frame", frame}, {"kind", "marker"}, {"label", ""}});
    QJsonObject comp = desk.session.composition();
    comp["markers"] = markers;
    fixtures::storeComposition(desk.session, comp);
}

// Keeps the stored order, so comparing the result also checks that a ripple does not reorder the
// markers. A composition without markers gives an empty list.
QList<int> markerFrames(const Desk& desk)
{
    QList<int> frames;
    for (const QJsonValue& value : desk.session.composition().value("markers").toArray())
        frames << value.toObject().value("frame").toInt();
    return frames;
}

} // namespace

// The class holds no state of its own: every test that edits builds its own Desk, so the tests do
// not depend on their order. Qt Test pairs each slot ending in _data with the slot of the same
// name and runs that one once per row.
class TestSourceCuts : public QObject
{
    Q_OBJECT

private slots:
    void spans_data();
    void spans();
    void example();
    void mergedRanges();
    void refusals_data();
    void refusals();
    void cutAtTheStart();
    void linkedPair();
    void rippleOneTrack();
    void rippleAll();
    void lockedTrackNeverMoves();
    void transitions();
    void threeNumbersIgnored();
    void rowsCutLaterClipFirst();
    void rowsRestoredWhenTheSecondCutFails();
    void rowsCountedOnce();
    void rowsOutOfRange();
};

// The expected frames belong to the clip in spans(): it starts at frame 100 and runs 250 frames at
// 25 fps, so source second s lies at frame 100 + 25 * s and the clip ends at 350.
void TestSourceCuts::spans_data()
{
    QTest::addColumn<QList<double>>("seconds"); // pairs
    QTest::addColumn<QList<int>>("frames");     // pairs of the merged spans

    // 1.5 s is 37.5 frames and 2.5 s is 62.5, which round to 38 and 63. Rounding halves to even
    // would give 62 for the second and fail here.
    QTest::newRow("halves away from zero") << QList<double>{1.5, 2.5} << QList<int>{138, 163};
    QTest::newRow("touching merge") << QList<double>{1, 2, 2, 3} << QList<int>{125, 175};
    // The last two ranges, 125 to 150 and 138 to 155, join into 125 to 155. The range given first
    // comes out last, since the spans are sorted by frame.
    QTest::newRow("overlapping merge, sorted") << QList<double>{5, 6, 1, 2, 1.5, 2.2} << QList<int>{125, 155, 225, 250};
    // -4 s is held at the clip's start and 30 s at its end, 350. 9.9 s is 247.5 frames, rounded up
    // to 248.
    QTest::newRow("held inside the clip") << QList<double>{-4, 0.4, 9.9, 30} << QList<int>{100, 110, 348, 350};
    QTest::newRow("outside the clip") << QList<double>{20, 30} << QList<int>{};
    // Both ends round to frame 25, which leaves an empty span, and empty spans are dropped.
    QTest::newRow("less than a frame") << QList<double>{1.001, 1.002} << QList<int>{};
    // A range with an infinite end is dropped whole and not held at the clip's end, unlike the 30
    // s end above.
    QTest::newRow("backwards, equal, not finite") << QList<double>{3, 2, 2, 2, qQNaN(), 1, 0, qInf()} << QList<int>{};
}

// Turns the flat columns into pairs and compares the merged spans. The loops test i + 1, so a
// number without a partner at the end of a row is ignored.
void TestSourceCuts::spans()
{
    QFETCH(QList<double>, seconds);
    QFETCH(QList<int>, frames);
    const QJsonObject c = clip("v", "video", 0, 100, 250);
    QList<QPair<double, double>> pairs;
    for (qsizetype i = 0; i + 1 < seconds.size(); i += 2)
        pairs.append({seconds.at(i), seconds.at(i + 1)});
    QList<FrameSpan> expected;
    for (qsizetype i = 0; i + 1 < frames.size(); i += 2)
        expected.append({frames.at(i), frames.at(i + 1)});
    const QList<FrameSpan> got = cutSpans(c, pairs, 25);
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    if (!got.isEmpty()) {
        // No frames are cut before the first span begins, and at a frame beyond the clip's end the
        // count equals the sum of all spans. The cast is needed because QCOMPARE wants both sides
        // to have the same type.
        QCOMPARE(framesCutBefore(got, got.first().from), qint64(0));
        QCOMPARE(framesCutBefore(got, 1000), framesCut(got));
    }
}

// Follows one cut through every field it touches. Frames 138 to 163 go, so the left piece keeps 38
// frames and the right one 250 - 38 - 25 = 187, moved left to close the gap.
void TestSourceCuts::example()
{
    Desk desk({clip("v", "video", 0, 100, 250)}, 25);
    QVERIFY(desk.editing.cutRanges("v", ranges({{1.5, 2.5}}), false));
    QCOMPARE(desk.session.message(), QStringLiteral("1か所・1.0秒をカットしました"));
    const QJsonArray clips = desk.clips();
    QCOMPARE(clips.size(), 2);
    const QJsonObject left = clips.at(0).toObject();
    QCOMPARE(left.value("id").toString(), QStringLiteral("v"));
    QCOMPARE(left.value("start").toInt(), 100);
    QCOMPARE(left.value("duration").toInt(), 38);
    const QJsonObject right = clips.at(1).toObject();
    // The left piece keeps the id, so the right piece needs a new one to keep ids unique.
    QVERIFY(right.value("id").toString() != QLatin1String("v"));
    QCOMPARE(right.value("start").toInt(), 138);
    QCOMPARE(right.value("duration").toInt(), 187);
    // The right piece begins 63 frames into the original clip: 63 / 25 = 2.52 s of source, and the
    // same 63 frames as animation offset, so its animation goes on where it would have been
    // without the cut.
    QCOMPARE(right.value("sourceIn").toDouble(), 2.52);
    QCOMPARE(right.value("animationOffset").toInt(), 63);
    QCOMPARE(desk.session.selectedId(), QStringLiteral("v"));
    // One undo step gives the clip back whole.
    QCOMPARE(desk.session.undoStack().size(), 1);
    desk.session.undo();
    QCOMPARE(desk.layout(), QStringList{"v 100+250@0"});
}

// The ranges are given backwards and touch at 2 s. The message counts the merged span, one place
// of 50 frames, not the two ranges asked for.
void TestSourceCuts::mergedRanges()
{
    Desk desk({clip("v", "video", 0, 100, 250)}, 25);
    QVERIFY(desk.editing.cutRanges("v", ranges({{2, 3}, {1, 2}}), false));
    QCOMPARE(desk.session.message(), QStringLiteral("1か所・2.0秒をカットしました"));
    QCOMPARE(desk.layout().size(), 2);
}

// The seconds here refer to the default frame rate of 30, at which clip "v" of 300 frames shows 0
// to 10 s.
void TestSourceCuts::refusals_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<double>>("seconds");
    QTest::addColumn<QString>("message");

    QTest::newRow("no clip") << "nobody" << QList<double>{1, 2} << "クリップが見つかりません";
    QTest::newRow("time remap") << "remapped" << QList<double>{1, 2} << "時間カーブを解除してからこの操作を行ってください";
    // The clip named here has no time remap itself. Its linked audio has one, and since a cut
    // applies to both, the partner's state is enough to refuse it.
    QTest::newRow("partner with a time remap")
        << "linked" << QList<double>{1, 2} << "時間カーブを解除してからこの操作を行ってください";
    QTest::newRow("text clip") << "title" << QList<double>{1, 2} << "カットできるのは動画・音声のクリップです";
    QTest::newRow("locked track") << "locked" << QList<double>{1, 2} << "トラックがロックされています";
    QTest::newRow("locked partner's track") << "lockedPartner" << QList<double>{1, 2} << "トラックがロックされています";
    QTest::newRow("outside the clip") << "v" << QList<double>{11, 12} << "カットする範囲がありません";
    // 1.001 s and 1.01 s are 30.03 and 30.3 frames; both round to 30, so nothing is left to cut.
    QTest::newRow("no whole frame") << "v" << QList<double>{1.001, 1.01} << "カットする範囲がありません";
    // The ranges overlap and together cover 0 to 10 s. No piece would remain, and the message asks
    // for the clip to be deleted instead.
    QTest::newRow("whole clip") << "v" << QList<double>{0, 5, 4, 10}
                                << "クリップ全体がカット範囲です。クリップを削除してください";
}

// One timeline holds a clip for each refusal. Whatever the reason, the error text, the session's
// message, the unchanged composition and the empty undo stack must all agree.
void TestSourceCuts::refusals()
{
    QFETCH(QString, id);
    QFETCH(QList<double>, seconds);
    QFETCH(QString, message);
    // The remap arrays are empty: having the key at all is enough for the refusal.
    Desk desk({clip("v", "video", 0, 0, 300), clip("title", "text", 2, 0, 30),
               clip("remapped", "video", 0, 400, 100, {{"timeRemap", QJsonArray()}}),
               clip("linked", "video", 0, 600, 100, {{"linkId", "R"}}),
               avAudio("linkedAudio", 600, 100, {{"linkId", "R"}, {"timeRemap", QJsonArray()}}),
               clip("locked", "video", 1, 0, 100), clip("lockedPartner", "video", 0, 800, 100, {{"linkId", "P"}}),
               clip("partner", "audio", 3, 800, 100, {{"linkId", "P"}})});
    desk.lock(1);
    // Track 3 is locked for this row only. The linked audio of the time remap row lies on it too,
    // and that row has to fail for its remap and not for a lock.
    if (id == QLatin1String("lockedPartner"))
        desk.lock(3);
    const QString before = desk.compact();
    QList<QPair<double, double>> pairs;
    for (qsizetype i = 0; i + 1 < seconds.size(); i += 2)
        pairs.append({seconds.at(i), seconds.at(i + 1)});
    QString error;
    QVERIFY(!desk.editing.cutSourceRanges(id, pairs, true, true, &error));
    QCOMPARE(error, message);
    QCOMPARE(desk.session.message(), message);
    QCOMPARE(desk.compact(), before);
    QVERIFY(!desk.session.canUndo());
}

// A cut from the first frame leaves no left piece. The remainder keeps the id and slides back to
// frame 100, with its source now starting at 1 s.
void TestSourceCuts::cutAtTheStart()
{
    Desk desk({clip("v", "video", 0, 100, 250)}, 25);
    QVERIFY(desk.editing.cutRanges("v", ranges({{0, 1}}), false));
    QCOMPARE(desk.layout(), QStringList{"v 100+225@1"});
}

// The cuts take frames 138 to 163 and 200 to 225, which leaves three pieces of each clip. The
// second piece moves left by 25 frames and the third by 50, from 225 to 175.
void TestSourceCuts::linkedPair()
{
    Desk desk({clip("v", "video", 0, 100, 250, {{"linkId", "L"}, {"audioSeparated", true}}),
               avAudio("a", 100, 250, {{"linkId", "L"}})},
              25);
    // Linked editing off: the partner is cut all the same.
    desk.session.setLinkedEditing(false);
    QVERIFY(desk.editing.cutRanges("v", ranges({{1.5, 2.5}, {4, 5}}), false));
    QCOMPARE(desk.session.message(), QStringLiteral("2か所・2.0秒をカットしました"));
    const QJsonArray clips = desk.clips();
    QCOMPARE(clips.size(), 6);
    QStringList videoLinks;
    QStringList audioLinks;
    QStringList ids;
    for (const QJsonValue& value : clips) {
        const QJsonObject c = value.toObject();
        (c.value("type").toString() == "video" ? videoLinks : audioLinks) << c.value("linkId").toString();
        ids << c.value("id").toString();
    }
    // Equal lists mean that the nth video piece shares its link with the nth audio piece. Three
    // distinct links, none of them the old "L", keep the pieces from acting as one large group.
    QCOMPARE(videoLinks, audioLinks);
    QVERIFY(!videoLinks.contains("L"));
    QCOMPARE(QSet<QString>(videoLinks.begin(), videoLinks.end()).size(), 3);
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 6);
    QStringList layout = desk.layout();
    // The ids of new pieces are not known beforehand, so the id is cut off and only start, length
    // and source position are compared.
    for (QString& entry : layout)
        entry = entry.section(' ', 1);
    // Clips in array order: v's pieces replace v in place, then a's.
    QCOMPARE(layout, (QStringList{"100+38@0", "138+37@2.52", "175+125@5", "100+38@0", "138+37@2.52", "175+125@5"}));
}

// Only clips on the cut clip's own track close the gap: "after" moves from 400 to 375. Even the
// title inside the removed frames 138 to 163 stays, and so do the markers.
void TestSourceCuts::rippleOneTrack()
{
    Desk desk({clip("v", "video", 0, 100, 250), clip("after", "video", 0, 400, 50), clip("other", "video", 1, 400, 50),
               clip("title", "text", 2, 140, 10)},
              25);
    setMarkers(desk, {90, 150, 400});
    QVERIFY(desk.editing.cutRanges("v", ranges({{1.5, 2.5}}), false));
    QCOMPARE(desk.clipById("after").value("start").toInt(), 375);
    QCOMPARE(desk.clipById("other").value("start").toInt(), 400);
    QCOMPARE(desk.clipById("title").value("start").toInt(), 140);
    QCOMPARE(markerFrames(desk), (QList<int>{90, 150, 400}));
}

// With ripple on all tracks the frames 138 to 163 vanish everywhere. A clip wholly inside is
// removed, one that reaches in is trimmed, and later ones move left by 25.
void TestSourceCuts::rippleAll()
{
    Desk desk({clip("v", "video", 0, 100, 250), clip("inside", "video", 1, 140, 20),
               clip("straddle", "video", 1, 130, 20, {{"sourceIn", 1}}), clip("later", "video", 1, 300, 50)},
              25);
    setMarkers(desk, {90, 150, 400});
    QVERIFY(desk.editing.cutSourceRanges("v", {{1.5, 2.5}}, true, true, nullptr));
    QVERIFY(desk.clipById("inside").isEmpty());
    const QJsonObject straddle = desk.clipById("straddle");
    // The clip covered 130 to 150, so only the 8 frames before 138 remain. Its head is untouched,
    // so start and source position stay as they were.
    QCOMPARE(straddle.value("start").toInt(), 130);
    QCOMPARE(straddle.value("duration").toInt(), 8);
    QCOMPARE(straddle.value("sourceIn").toDouble(), 1.0);
    QCOMPARE(desk.clipById("later").value("start").toInt(), 275);
    // The marker at 90 lies before the cut and stays, the one at 150 goes with the removed frames,
    // and 400 becomes 375.
    QCOMPARE(markerFrames(desk), (QList<int>{90, 375}));
}

// Same cut as in rippleAll(), but the lock wins over the ripple: the clip stays at 300 and the cut
// still succeeds.
void TestSourceCuts::lockedTrackNeverMoves()
{
    Desk desk({clip("v", "video", 0, 100, 250), clip("locked", "video", 1, 300, 50)}, 25);
    desk.lock(1);
    QVERIFY(desk.editing.cutSourceRanges("v", {{1.5, 2.5}}, true, true, nullptr));
    QCOMPARE(desk.clipById("locked").value("start").toInt(), 300);
}

// The outer edges of the clip keep their transitions; the new edges made by the cuts get none, so
// the middle piece has neither.
void TestSourceCuts::transitions()
{
    const QJsonObject fade{{"type", "dissolve"}, {"frames", 10}};
    Desk desk({clip("v", "video", 0, 100, 250, {{"transitionIn", fade}, {"transitionOut", fade}})}, 25);
    QVERIFY(desk.editing.cutRanges("v", ranges({{1.5, 2.5}, {4, 5}}), false));
    const QJsonArray clips = desk.clips();
    QCOMPARE(clips.size(), 3);
    QVERIFY(clips.at(0).toObject().contains("transitionIn"));
    QVERIFY(!clips.at(0).toObject().contains("transitionOut"));
    QVERIFY(!clips.at(1).toObject().contains("transitionIn"));
    QVERIFY(!clips.at(1).toObject().contains("transitionOut"));
    QVERIFY(!clips.at(2).toObject().contains("transitionIn"));
    QVERIFY(clips.at(2).toObject().contains("transitionOut"));
}

// An entry that is not exactly a pair is skipped, not read as its first two numbers. Alone it
// leaves no range at all; next to a valid pair it does not spoil the cut.
void TestSourceCuts::threeNumbersIgnored()
{
    Desk desk({clip("v", "video", 0, 100, 250)}, 25);
    QVERIFY(!desk.editing.cutRanges("v", {QVariant(QVariantList{1, 2, 3})}, false));
    QCOMPARE(desk.session.message(), QStringLiteral("カットする範囲がありません"));
    QVERIFY(desk.editing.cutRanges("v", {QVariant(QVariantList{1, 2, 3}), QVariant(QVariantList{1, 2})}, false));
}

// Rows 0 and 2 lie on different clips. Cutting the later clip first leaves the earlier one where
// it was, so its frames still hold for the second cut.
void TestSourceCuts::rowsCutLaterClipFirst()
{
    // Two pieces of one source: [0, 150) shows 0..5 s, [150, 300) shows 5..10 s.
    Desk desk({clip("a", "video", 0, 0, 150), clip("b", "video", 0, 150, 150, {{"sourceIn", 5}})});
    desk.transcribe("av", {sentence(1, 2, "一"), sentence(3, 4, "二"), sentence(6, 7, "三"), sentence(8, 9, "四")});
    // Taken after the transcription, so the difference measured below comes from the cut alone.
    const qsizetype undo = desk.session.undoStack().size();
    QVERIFY(desk.editing.cutTranscriptRows({0, 2}));
    QCOMPARE(desk.session.message(), QStringLiteral("台本の2文をカットしました"));
    // Cut last is the earlier clip, and it is selected.
    QCOMPARE(desk.session.selectedId(), QStringLiteral("a"));
    QCOMPARE(desk.layout().size(), 4);
    QCOMPARE(transcriptfixtures::rowTexts(desk.rows()), (QStringList{"二", "四"}));
    QCOMPARE(desk.view().value("cut").toInt(), 2);
    // "四" on the later clip's second piece, moved left by the earlier cut.
    QCOMPARE(desk.row(1).value("start").toInt(), 180);
    // Two clips were cut, yet there is one undo step, and a single undo must bring both back
    // whole.
    QCOMPARE(desk.session.undoStack().size(), undo + 1);
    QVERIFY(desk.session.redoStack().isEmpty());
    desk.session.undo();
    QCOMPARE(desk.layout(), (QStringList{"a 0+150@0", "b 150+150@5"}));
}

// The later clip "b" is cut first and succeeds, so there is real work to take back when "a" fails.
void TestSourceCuts::rowsRestoredWhenTheSecondCutFails()
{
    // The earlier clip's partner lies on a locked track: its cut, the second, fails.
    Desk desk({clip("a", "video", 0, 0, 150, {{"linkId", "L"}}), avAudio("sound", 0, 150, {{"linkId", "L"}}),
               clip("b", "video", 1, 150, 150, {{"sourceIn", 5}})});
    desk.lock(3);
    desk.transcribe("av", {sentence(1, 2, "一"), sentence(6, 7, "三")});
    const QString before = desk.compact();
    const int undo = int(desk.session.undoStack().size());
    const int revision = desk.session.revision();
    QVERIFY(!desk.editing.cutTranscriptRows({0, 1}));
    QCOMPARE(desk.session.message(), QStringLiteral("トラックがロックされています"));
    QCOMPARE(desk.compact(), before);
    QCOMPARE(int(desk.session.undoStack().size()), undo);
    // Undo stack, revision and selection are compared as well as the clips, since the first cut
    // had already gone through.
    QCOMPARE(desk.session.revision(), revision);
    QCOMPARE(desk.session.selectedId(), QString());
}

// Row 1 is named twice, and 7 and -1 do not exist. Whether the text "1" is read as a row or
// skipped, the sentence counts once.
void TestSourceCuts::rowsCountedOnce()
{
    Desk desk({clip("v", "video", 0, 0, 300)});
    desk.transcribe("av", {sentence(1, 2, "一"), sentence(3, 4, "二")});
    QVERIFY(desk.editing.cutTranscriptRows({1, 1, "1", 7, -1}));
    QCOMPARE(desk.session.message(), QStringLiteral("台本の1文をカットしました"));
}

// With one sentence only row 0 exists, so 1 is just past the end. The call fails without a
// message, unlike cutRanges with nothing to cut; the message is cleared first so that an earlier
// one cannot hide this.
void TestSourceCuts::rowsOutOfRange()
{
    Desk desk({clip("v", "video", 0, 0, 300)});
    desk.transcribe("av", {sentence(1, 2, "一")});
    desk.session.clearMessage();
    const QString before = desk.compact();
    QVERIFY(!desk.editing.cutTranscriptRows({1, -1, 99}));
    QVERIFY(!desk.editing.cutTranscriptRows({}));
    QCOMPARE(desk.session.message(), QString());
    QCOMPARE(desk.compact(), before);
}

QTEST_MAIN(TestSourceCuts)
#include "tst_sourcecuts.moc"
