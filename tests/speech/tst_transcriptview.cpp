// The transcript view: which clip is followed, which clips take which
// sentences, and the rows' frames and words.

#include "transcriptfixtures.h"

#include <QtTest>

using namespace Studio;
using timelinefixtures::clip;
using transcriptfixtures::avAudio;
using transcriptfixtures::Desk;
using transcriptfixtures::rowTexts;
using transcriptfixtures::sentence;

namespace {

} // namespace

// Each test lays clips on a Desk, gives the asset "av" its sentences and reads the view back.
// Clips are listed as id, type, track, start frame and length in frames. Rows carry two scales: s
// and e are seconds in the source, start and end are frames on the timeline, at 30 frames a
// second.
class TestTranscriptView : public QObject
{
    Q_OBJECT

private slots:
    void nothingToFollow();
    void selectedTextClipFollowsFirst();
    void selectedClipWithoutTranscript();
    void selectedClipWithTimeRemap();
    void splitClip();
    void thirtyPercentRule();
    void speedTwo();
    void shorterThanAFrame();
    void duplicateClip();
    void onlyTheFollowedType();
    void wordFrames();
    void rowsOrderedByStart();
};

void TestTranscriptView::nothingToFollow()
{
    Desk desk({clip("t", "text", 2, 0, 30)});
    // With no clip to follow, the view has just these two keys; clipId, assetId and the counts are
    // absent.
    QCOMPARE(desk.view(), (QVariantMap{{"rows", QVariantList()}, {"hasMedia", false}}));
    desk.transcribe("av", {sentence(0, 1, "a")});
    // The transcript's clips are missing from the composition.
    QCOMPARE(desk.view().value("hasMedia").toBool(), false);
}

void TestTranscriptView::selectedTextClipFollowsFirst()
{
    Desk desk({clip("t", "text", 2, 0, 30), clip("s", "audio", 3, 0, 300), clip("v", "video", 0, 0, 300)});
    desk.transcribe("av", {sentence(1, 2, "一"), sentence(3, 4, "二")});
    // A text clip has no transcript to show, so selecting it does not hold the view. v is followed
    // although s stands before it in the list: v is on the lower track and plays the transcribed
    // asset.
    desk.select("t");
    const QVariantMap view = desk.view();
    QCOMPARE(view.value("clipId").toString(), QStringLiteral("v"));
    QCOMPARE(view.value("assetId").toString(), QStringLiteral("av"));
    QCOMPARE(view.value("assetName").toString(), QStringLiteral("av.mp4"));
    QCOMPARE(view.value("total").toInt(), 2);
    QCOMPARE(view.value("cut").toInt(), 0);
    QCOMPARE(view.value("hasMedia").toBool(), true);
    const QVariantMap first = view.value("rows").toList().at(0).toMap();
    QCOMPARE(first, (QVariantMap{{"row", 0}, {"start", 30}, {"end", 60}, {"text", "一"}, {"clipId", "v"},
                                 {"s", 1.0}, {"e", 2.0}, {"track", 0}}));
}

void TestTranscriptView::selectedClipWithoutTranscript()
{
    Desk desk({clip("v", "video", 0, 0, 300), clip("s", "audio", 3, 0, 300)});
    desk.transcribe("av", {sentence(1, 2, "一")});
    // A selected media clip is followed even when its asset has no sentences. The view stays on s
    // with zero counts and does not fall back to v, which has some.
    desk.select("s");
    QCOMPARE(desk.view(), (QVariantMap{{"clipId", "s"}, {"assetId", "sound"}, {"assetName", "sound.wav"},
                                       {"rows", QVariantList()}, {"cut", 0}, {"total", 0}, {"hasMedia", true}}));
}

void TestTranscriptView::selectedClipWithTimeRemap()
{
    // The mere presence of timeRemap, here an empty array, makes the clip count as remapped. While
    // selected it is still followed, but its sentences are neither listed nor counted.
    Desk desk({clip("v", "video", 0, 0, 300, {{"timeRemap", QJsonArray()}}), clip("w", "video", 1, 0, 300)});
    desk.transcribe("av", {sentence(1, 2, "一")});
    desk.select("v");
    const QVariantMap view = desk.view();
    QCOMPARE(view.value("clipId").toString(), QStringLiteral("v"));
    QCOMPARE(view.value("rows").toList(), QVariantList());
    QCOMPARE(view.value("total").toInt(), 0);
    // Without the selection the clip without a remap is followed, and only it.
    desk.select("");
    QCOMPARE(desk.view().value("clipId").toString(), QStringLiteral("w"));
    QCOMPARE(desk.rows().size(), 1);
}

void TestTranscriptView::splitClip()
{
    // An audio clip split at 5 s: frames [0, 150) and [150, 300) at 30 fps.
    Desk desk({avAudio("a", 0, 150), avAudio("b", 150, 150, {{"sourceIn", 5}})});
    // A sentence across the split goes to the clip that holds more of it, and is clipped there.
    // 4.5 to 5.9 has 0.5 s in a and 0.9 s in b, so b takes it from 5.0 and it ends at frame 150 +
    // 0.9 * 30 = 177. 4.0 to 5.2 has 1.0 s in a, which takes it up to frame 150.
    desk.transcribe("av", {sentence(1, 2, "前"), sentence(4.5, 5.9, "跨ぐ後寄り"), sentence(4.0, 5.2, "跨ぐ前寄り"),
                           sentence(7, 8, "後")});
    const QVariantList rows = desk.rows();
    QCOMPARE(rowTexts(rows), (QStringList{"前", "跨ぐ前寄り", "跨ぐ後寄り", "後"}));
    const QVariantMap before = rows.at(1).toMap();
    QCOMPARE(before.value("clipId").toString(), QStringLiteral("a"));
    QCOMPARE(before.value("e").toDouble(), 5.0);
    QCOMPARE(before.value("end").toInt(), 150);
    const QVariantMap after = rows.at(2).toMap();
    QCOMPARE(after.value("clipId").toString(), QStringLiteral("b"));
    QCOMPARE(after.value("s").toDouble(), 5.0);
    QCOMPARE(after.value("start").toInt(), 150);
    QCOMPARE(after.value("end").toInt(), 177);
    QCOMPARE(rows.at(3).toMap().value("start").toInt(), 210);
}

void TestTranscriptView::thirtyPercentRule()
{
    // Source 4..6 s was cut out: [0, 120) shows 0..4 s, [120, 240) shows 6..10 s.
    Desk desk({avAudio("a", 0, 120), avAudio("b", 120, 120, {{"sourceIn", 6}})});
    // A clip takes a sentence when it holds at least 30 % of it. 0.5 of 1.5 is 33 % and stays, 0.4
    // of 1.4 is 29 % and goes. The first one has 0.5 s in a and 0.2 s in b, but even together that
    // is 26 % of 2.7 s.
    desk.transcribe("av", {
                              sentence(3.5, 6.2, "a holds 0.5 of 2.7"),
                              sentence(3.0, 4.5, "a holds 1.0 of 1.5"),
                              sentence(5.0, 6.5, "b holds 0.5 of 1.5"),
                              sentence(4.2, 5.8, "inside the cut"),
                              sentence(20, 21, "past the clips"),
                              sentence(5.0, 6.4, "b holds 0.4 of 1.4, under 30 %"),
                          });
    const QVariantMap view = desk.view();
    const QVariantList rows = view.value("rows").toList();
    QCOMPARE(rowTexts(rows), (QStringList{"a holds 1.0 of 1.5", "b holds 0.5 of 1.5"}));
    QCOMPARE(view.value("total").toInt(), 6);
    // Sentences past the last clip count as cut just like those inside the gap, so total less cut
    // gives the number of rows.
    QCOMPARE(view.value("cut").toInt(), 4);
    QCOMPARE(view.value("total").toInt() - view.value("cut").toInt(), rows.size());
    const QVariantMap clipped = rows.at(1).toMap();
    QCOMPARE(clipped.value("s").toDouble(), 6.0);
    QCOMPARE(clipped.value("e").toDouble(), 6.5);
    QCOMPARE(clipped.value("start").toInt(), 120);
    QCOMPARE(clipped.value("end").toInt(), 135);
}

void TestTranscriptView::speedTwo()
{
    Desk desk({clip("v", "video", 0, 60, 150, {{"speed", 2}})});
    // Source time is halved on the timeline: 2 s in is 30 frames after the clip's start at 60, and
    // 4 s in is 60 frames after it.
    desk.transcribe("av", {sentence(2, 4, "二秒")});
    const QVariantMap row = desk.row(0);
    QCOMPARE(row.value("start").toInt(), 90);
    QCOMPARE(row.value("end").toInt(), 120);
}

void TestTranscriptView::shorterThanAFrame()
{
    Desk desk({clip("v", "video", 0, 0, 300)});
    // 1.01 s falls on frame 30.3, which would round to the start frame 30. The end is raised to 31
    // so that a row covers at least one frame.
    desk.transcribe("av", {sentence(1.0, 1.01, "ん")});
    const QVariantMap row = desk.row(0);
    QCOMPARE(row.value("start").toInt(), 30);
    QCOMPARE(row.value("end").toInt(), 31);
}

void TestTranscriptView::duplicateClip()
{
    Desk desk({clip("first", "video", 0, 0, 300), clip("copy", "video", 1, 400, 300)});
    desk.transcribe("av", {sentence(1, 2, "一")});
    // Both clips show the sentence in full. Selecting the copy changes which clip is followed, but
    // the sentence still goes to the earlier one, so the row's clipId can differ from the view's.
    desk.select("copy");
    const QVariantMap view = desk.view();
    QCOMPARE(view.value("clipId").toString(), QStringLiteral("copy"));
    QCOMPARE(desk.row(0).value("clipId").toString(), QStringLiteral("first"));
    QCOMPARE(desk.row(0).value("track").toInt(), 0);
}

void TestTranscriptView::onlyTheFollowedType()
{
    Desk desk({clip("v", "video", 0, 0, 150, {{"linkId", "L"}, {"audioSeparated", true}}),
               avAudio("a", 0, 150, {{"linkId", "L"}}), avAudio("later", 300, 150, {{"sourceIn", 5}})});
    // The followed clip's type decides which clips may take sentences. With v followed, the second
    // sentence counts as cut although the audio clip "later" plays it. With a followed, "later"
    // takes it at 300 + (6 - 5) * 30 = 330.
    desk.transcribe("av", {sentence(1, 2, "一"), sentence(6, 7, "二")});
    QCOMPARE(desk.view().value("clipId").toString(), QStringLiteral("v"));
    QCOMPARE(desk.rows().size(), 1);
    QCOMPARE(desk.view().value("cut").toInt(), 1);
    desk.select("a");
    const QVariantList rows = desk.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toMap().value("clipId").toString(), QStringLiteral("a"));
    QCOMPARE(rows.at(1).toMap().value("clipId").toString(), QStringLiteral("later"));
    QCOMPARE(rows.at(1).toMap().value("start").toInt(), 330);
    QCOMPARE(rows.at(1).toMap().value("track").toInt(), 3);
}

void TestTranscriptView::wordFrames()
{
    // The clip shows 1..3 s from frame 100.
    Desk desk({clip("v", "video", 0, 100, 60, {{"sourceIn", 1}})});
    const QVariantList words{
        QVariantMap{{"start", 0.2}, {"end", 0.9}, {"text", "before"}},
        QVariantMap{{"start", 0.5}, {"end", 1.0}, {"text", "touching"}},
        QVariantMap{{"start", 1.5}, {"end", 1.5}, {"text", "instant"}},
        QVariantMap{{"start", 2.5}, {"end", 3.5}, {"text", "over the end"}},
        QVariantMap{{"start", 3.01}, {"end", 3.2}, {"text", "after"}},
    };
    desk.transcribe("av", {sentence(0.5, 3.2, "words", words), sentence(5, 6, "none")});
    const QVariantList kept = desk.row(0).value("words").toList();
    // Words are clamped to the shown range and kept when they just touch it: "touching" ends at
    // exactly 1 s and shrinks to frame 100, and "over the end" stops at frame 160. Unlike rows,
    // words may start and end on the same frame.
    QCOMPARE(kept, (QVariantList{QVariantMap{{"start", 100}, {"end", 100}, {"text", "touching"}},
                                 QVariantMap{{"start", 115}, {"end", 115}, {"text", "instant"}},
                                 QVariantMap{{"start", 145}, {"end", 160}, {"text", "over the end"}}}));
    QCOMPARE(desk.rows().size(), 1);
    Desk plain({clip("v", "video", 0, 0, 300)});
    plain.transcribe("av", {sentence(1, 2, "no words")});
    QVERIFY(!plain.row(0).contains("words"));
}

void TestTranscriptView::rowsOrderedByStart()
{
    // The later source shown earlier on the timeline comes first.
    Desk desk({clip("late", "video", 0, 300, 60, {{"sourceIn", 1}}), clip("early", "video", 0, 0, 60, {{"sourceIn", 5}})});
    desk.transcribe("av", {sentence(1, 2, "一"), sentence(5, 6, "五")});
    // Rows are numbered after sorting by timeline frame: source second 5 appears at frame 0 and
    // source second 1 at frame 300.
    const QVariantList rows = desk.rows();
    QCOMPARE(rowTexts(rows), (QStringList{"五", "一"}));
    QCOMPARE(rows.at(0).toMap().value("row").toInt(), 0);
    QCOMPARE(rows.at(1).toMap().value("row").toInt(), 1);
}

QTEST_MAIN(TestTranscriptView)
#include "tst_transcriptview.moc"
