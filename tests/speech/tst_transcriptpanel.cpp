// The transcript panel on the asset panel's "台本" page of the real main
// window, driven by mouse: the header and empty states, ticking, hesitations,
// cutting and moving, seeking, the current row, the engine's states with the
// stand-in recognition program, and the first-run hint. Any QML warning fails.

#include "app/windowfixture.h"
#include "common/sessionfixture.h"
#include "speech/recognition.h"
#include "speech/speechruntime.h"
#include "speechfixtures.h"

#include <QtTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// The path hangs on an environment variable. When it is unset the result starts at "/speech", and
// the copy in init() fails before the test body runs.
QString standInPath()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/speech/standins/whisper-cli");
}

// Times are in seconds of the source media, not timeline frames. The keys are the ones
// setTranscript() is given for each row.
QVariantMap sentence(double start, double end, const QString& text)
{
    return {{"start", start}, {"end", end}, {"text", text}};
}

} // namespace

// Each window test opens its own window on its own runtime folder, so no test depends on what
// another left behind. Within a test, the first check after an action polls with QTRY because the
// panel catches up through the event loop; checks that follow it can read directly. Each window
// test ends by requiring that QML logged no warnings.
class TestTranscriptPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void hesitationRuleBesideFillers_data();
    void hesitationRuleBesideFillers();
    void headerAndEmptyStates();
    void tickingAndHesitations();
    void ticksClearedOnAnyRevision();
    void cutAscendingAndMove();
    void clickSeeksAndStops();
    void currentRowFollowsThePlayhead();
    void engineStatesAndEndToEnd();
    void firstRunHint();

private:
    // The window on the "台本" page with a video clip "v" (and a title "t") of
    // asset "av" on the timeline.
    std::unique_ptr<WindowFixture> openWindow();
    // Names such as "transcriptText" occur once in each row, so tests look up the row here first
    // and then search inside it.
    QQuickItem* panelItem(WindowFixture& f, const QString& name) const;
    QVariant panel(WindowFixture& f, const QString& property) const;
    void transcribe(WindowFixture& f, const QVariantList& sentences) const;

    // The clip file is made once and shared by all tests, while the runtime folder is replaced
    // before each one. Replacing the pointer deletes the previous test's folder.
    QTemporaryDir media;
    QString video;
    std::unique_ptr<QTemporaryDir> runtime;
};

// The six seconds match the 180-frame clip that openWindow() places, at 30 frames a second.
// Sentence times in the tests must stay below 6.
void TestTranscriptPanel::initTestCase()
{
    windowtest::removeRecoveries();
    video = windowtest::makeVideoWithSound(media.filePath("talk.mp4"), 64, 36, 6);
    QVERIFY(!video.isEmpty());
}

// Qt Test calls this before each test function and each data row. A test that needs another
// scenario or root overrides the environment after this has run.
void TestTranscriptPanel::init()
{
    // A prepared speech runtime whose program is the stand-in.
    runtime = std::make_unique<QTemporaryDir>();
    const QString root = runtime->filePath("runtime");
    qputenv("STUDIO_WHISPER_ROOT", root.toUtf8());
    qputenv("WHISPER_STANDIN_LOG", runtime->filePath("runs.jsonl").toUtf8());
    qputenv("WHISPER_STANDIN_SCENARIO", "japanese");
    // A quality saved by an earlier run could ask for files other than the "standard" set seeded
    // below.
    QSettings().remove("transcribe/quality");
    fixtures::seedReadyFolder(root, speechRuntimeFiles("standard"));
    const QString program = root + "/bin/Release/whisper-cli";
    // QFile::copy() neither creates missing folders nor overwrites, so the folder must exist and
    // the program must not.
    QDir().mkpath(QFileInfo(program).path());
    QVERIFY(QFile::copy(standInPath(), program));
    // The copy takes over the source's permissions, which may lack the execute bit that starting
    // the program needs.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Returns null as soon as a step fails, since QVERIFY cannot be used in a function that returns a
// value. Callers check the pointer before using it.
std::unique_ptr<WindowFixture> TestTranscriptPanel::openWindow()
{
    auto f = std::make_unique<WindowFixture>();
    if (!f->show())
        return nullptr;
    // Starts and durations are in frames: the video covers 0 to 180 (6 s) and the title 0 to 30 (1
    // s). With the video starting at 0 and uncut, source second s lies at frame 30 * s.
    const QJsonArray clips{
        f->clip("video", {{"id", "v"}, {"name", "talk"}, {"assetId", "av"}, {"track", 0}, {"start", 0}, {"duration", 180}}),
        f->clip("text", {{"id", "t"}, {"track", 2}, {"start", 0}, {"duration", 30}}),
    };
    QJsonObject asset = windowtest::videoAsset("av", video, 64, 36, 6, true);
    // The asset name differs from the clip name "talk" on purpose, so the header tests show which
    // of the two is displayed.
    asset["name"] = QStringLiteral("talk.mp4");
    if (!f->open(WindowFixture::document(clips, {asset})))
        return nullptr;
    // The panel has to be visible before the tests can send mouse clicks to its items.
    f->click(f->item("browserPage3"));
    if (!QTest::qWaitFor([&] { return f->item("transcriptPanel")->isVisible(); }, 3000))
        return nullptr;
    return f;
}

QQuickItem* TestTranscriptPanel::panelItem(WindowFixture& f, const QString& name) const
{
    return StudioTest::findItem(f.item("transcriptPanel"), name);
}

// An unknown property name gives an invalid QVariant, which converts to 0 or an empty list. A
// misspelt name would therefore satisfy a check for "nothing ticked".
QVariant TestTranscriptPanel::panel(WindowFixture& f, const QString& property) const
{
    return f.item("transcriptPanel")->property(property.toUtf8().constData());
}

// Stores the rows on asset "av" directly, without running the engine. A failing QVERIFY leaves
// only this helper; the calling test continues with the failure recorded.
void TestTranscriptPanel::transcribe(WindowFixture& f, const QVariantList& sentences) const
{
    QVERIFY(f.project().setTranscript("av", sentences));
}

void TestTranscriptPanel::hesitationRuleBesideFillers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hesitation"); // the panel's rule
    QTest::addColumn<bool>("filler");     // the recognition's rule

    QTest::newRow("えーと、") << "えーと、" << true << true;
    QTest::newRow("あのー。") << "あのー。" << true << true;
    QTest::newRow("two words") << "えー、あの…" << true << true;
    // Text without any word separates the two rules: the panel counts it as a hesitation, the
    // recognition does not count it as a filler. The empty row below behaves the same.
    QTest::newRow("punctuation only") << "……。" << true << false;
    QTest::newRow("empty") << "" << true << false;
    // "あー" takes the "あ" of "まあ" first in the panel's order.
    QTest::newRow("まあ") << "まあ" << false << true;
    QTest::newRow("ええ, a filler word only") << "ええ。" << true << true;
    QTest::newRow("えと, a filler word only") << "えと" << true << true;
    QTest::newRow("sentence") << "今日はいい天気です。" << false << false;
    // One real word after the hesitation makes both rules refuse the text, so ticking hesitations
    // cannot mark a sentence that also has content.
    QTest::newRow("hesitation then words") << "えーと、今日は" << false << false;
    QTest::newRow("long vowel in the middle") << "うーーん！" << true << true;
}

void TestTranscriptPanel::hesitationRuleBesideFillers()
{
    QFETCH(QString, text);
    QFETCH(bool, hesitation);
    QFETCH(bool, filler);
    // Pins the size of the word list. Adding or dropping a word fails every data row until this
    // number is changed too, which is the moment to extend the table.
    QCOMPARE(hesitationWords().size(), 14);
    QCOMPARE(isHesitationOnly(text), hesitation);
    QCOMPARE(isFillerOnly(text), filler);
}

// Takes one window through the panel's states in order: nothing selected, a clip without a
// transcript, a transcript reached through another selection, and a transcript with a cut
// sentence. Each stage builds on the one before it.
void TestTranscriptPanel::headerAndEmptyStates()
{
    auto f = openWindow();
    QVERIFY(f);
    QCOMPARE(panelItem(*f, "transcriptHeader")->property("text").toString(),
             QStringLiteral("台本を付ける動画・音声のクリップを選択してください"));
    for (const char* name : {"transcribeButton", "importSrtButton", "captionsButton", "translateButton",
                             "tickHesitations", "moveRowEarlier", "moveRowLater", "cutTranscriptRows"})
        QVERIFY2(!panelItem(*f, name)->isEnabled(), name);
    // Quality and caption style are choices that need no clip, so they stay usable while the
    // actions are disabled.
    QVERIFY(panelItem(*f, "transcribeQuality")->isEnabled());
    QVERIFY(panelItem(*f, "captionStyle")->isEnabled());
    QVERIFY(!panelItem(*f, "transcriptEmpty")->isVisible());

    // A video clip without a transcript: its asset's name and the hint.
    f->project().select("v");
    QTRY_COMPARE(panelItem(*f, "transcriptHeader")->property("text").toString(), QStringLiteral("talk.mp4"));
    QVERIFY(panelItem(*f, "transcriptEmpty")->isVisible());
    QVERIFY(panelItem(*f, "transcribeButton")->isEnabled());
    // The accent marks transcribing as the next step only while there is no transcript; it is gone
    // once rows exist, as checked further down.
    QVERIFY(panelItem(*f, "transcribeButton")->property("accent").toBool());
    QVERIFY(panelItem(*f, "importSrtButton")->isEnabled());
    QVERIFY(!panelItem(*f, "captionsButton")->isEnabled());

    // A title selected: the transcript's first clip is followed.
    transcribe(*f, {sentence(0.5, 1.5, "一つ目。"), sentence(2, 3, "二つ目。"), sentence(4, 5, "三つ目。")});
    f->project().select("t");
    QTRY_COMPARE(panelItem(*f, "transcriptHeader")->property("text").toString(), QStringLiteral("talk.mp4  ·  3 文"));
    QVERIFY(!panelItem(*f, "transcriptEmpty")->isVisible());
    QVERIFY(!panelItem(*f, "transcribeButton")->property("accent").toBool());
    QVERIFY(panelItem(*f, "captionsButton")->isEnabled());
    // The range 2 to 3 s is exactly the second sentence, so of 3 sentences 2 remain listed and 1
    // is counted as cut.
    QVERIFY(f->project().cutRanges("v", {QVariant(QVariantList{2, 3})}, true));
    QTRY_COMPARE(panelItem(*f, "transcriptHeader")->property("text").toString(),
                 QStringLiteral("talk.mp4  ·  2 文（1 文はカット済み）"));
    f->settle();
    // Rows are numbered by their place among the sentences still listed, so the third sentence has
    // moved up to row 1.
    QCOMPARE(StudioTest::findItem(panelItem(*f, "transcriptRow1"), "transcriptText")->property("text").toString(),
             QStringLiteral("三つ目。"));
    VERIFY_NO_QML_WARNINGS(*f);
}

void TestTranscriptPanel::tickingAndHesitations()
{
    auto f = openWindow();
    QVERIFY(f);
    transcribe(*f, {sentence(0.2, 0.8, "えーと、"), sentence(1, 1.5, "あのー。"), sentence(2, 4, "本題に入ります。"),
                    sentence(4.2, 5, "まあ")});
    QTRY_COMPARE(panel(*f, "rows").toList().size(), 4);
    f->settle();
    f->click(panelItem(*f, "tickHesitations"));
    // Rows 0 and 1 are hesitations only. Row 3, "まあ", stays unticked because the panel's rule
    // rejects it even though the recognition's rule accepts it.
    QTRY_COMPARE(panel(*f, "checkedRows").toList(), (QVariantList{0, 1}));
    QCOMPARE(panelItem(*f, "cutTranscriptRows")->property("text").toString(), QStringLiteral("選択した文をカット（2）"));
    QVERIFY(panelItem(*f, "cutTranscriptRows")->property("accent").toBool());
    // Moving is off while two rows are ticked. Once row 0 is unticked below, row 1 is the single
    // tick and has a row ahead of it, so the button comes on.
    QVERIFY(!panelItem(*f, "moveRowEarlier")->isEnabled());
    QVERIFY(StudioTest::findItem(panelItem(*f, "transcriptRow0"), "transcriptCheck0")->property("checked").toBool());
    // The tick's background colour and struck-out text preview the cut before anything is changed.
    QCOMPARE(panelItem(*f, "transcriptRow0")->property("color").value<QColor>(), QColor("#3a2a30"));
    QVERIFY(StudioTest::findItem(panelItem(*f, "transcriptRow0"), "transcriptText")->property("font").value<QFont>().strikeOut());

    // The check box toggles; a double click on the entry toggles too.
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow0"), "transcriptCheck0"));
    QTRY_COMPARE(panel(*f, "checkedRows").toList(), QVariantList{1});
    QVERIFY(!StudioTest::findItem(panelItem(*f, "transcriptRow0"), "transcriptCheck0")->property("checked").toBool());
    QVERIFY(panelItem(*f, "moveRowEarlier")->isEnabled());
    // A single click on the text seeks and leaves the ticks alone, as clickSeeksAndStops() checks,
    // so the added row 2 comes from the double click.
    QTest::mouseDClick(f->window, Qt::LeftButton, {},
                       f->centreOf(StudioTest::findItem(panelItem(*f, "transcriptRow2"), "transcriptText")));
    QTRY_COMPARE(panel(*f, "checkedRows").toList(), (QVariantList{1, 2}));

    // No row of hesitations only: the user is told, the ticks stay.
    transcribe(*f, {sentence(1, 2, "本題です。")});
    QTRY_COMPARE(panel(*f, "rows").toList().size(), 1);
    f->settle();
    f->click(panelItem(*f, "tickHesitations"));
    QTRY_COMPARE(f->project().messageText(), QStringLiteral("言い淀みだけの文は見つかりませんでした"));
    // Storing the new transcript was itself a project change that dropped the earlier ticks on
    // rows 1 and 2. An empty list here means the button added none.
    QCOMPARE(panel(*f, "checkedRows").toList(), QVariantList());
    VERIFY_NO_QML_WARNINGS(*f);
}

// Ticks are row positions, not sentences. After a change the same position may hold another
// sentence, and a stale tick could cut the wrong one, so any revision clears them.
void TestTranscriptPanel::ticksClearedOnAnyRevision()
{
    auto f = openWindow();
    QVERIFY(f);
    transcribe(*f, {sentence(0.5, 1.5, "一。"), sentence(2, 3, "二。")});
    QTRY_COMPARE(panel(*f, "rows").toList().size(), 2);
    f->settle();
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow1"), "transcriptCheck1"));
    QTRY_COMPARE(panel(*f, "checkedRows").toList(), QVariantList{1});
    // An edit elsewhere in the project.
    fixtures::markChanged(f->session());
    QTRY_COMPARE(panel(*f, "checkedRows").toList(), QVariantList());
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow0"), "transcriptCheck0"));
    QTRY_COMPARE(panel(*f, "checkedCount").toInt(), 1);
    // A changed selection clears the ticks as well, even though the panel goes on showing the same
    // clip when a title is selected.
    f->project().select("t");
    QTRY_COMPARE(panel(*f, "checkedCount").toInt(), 0);
    VERIFY_NO_QML_WARNINGS(*f);
}

void TestTranscriptPanel::cutAscendingAndMove()
{
    auto f = openWindow();
    QVERIFY(f);
    transcribe(*f, {sentence(0.5, 1.0, "一。"), sentence(1.5, 2.0, "二。"), sentence(2.5, 3.0, "三。"),
                    sentence(3.5, 4.0, "四。")});
    QTRY_COMPARE(panel(*f, "rows").toList().size(), 4);
    f->settle();
    // Ticked in the order 2, 0 but reported as 0, 2: the list is sorted by row and does not keep
    // the click order.
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow2"), "transcriptCheck2"));
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow0"), "transcriptCheck0"));
    QTRY_COMPARE(panel(*f, "checkedRows").toList(), (QVariantList{0, 2}));
    f->click(panelItem(*f, "cutTranscriptRows"));
    QTRY_COMPARE(f->project().messageText(), QStringLiteral("台本の2文をカットしました"));
    QTRY_COMPARE(panel(*f, "checkedCount").toInt(), 0);
    QStringList texts;
    for (const QVariant& row : panel(*f, "rows").toList())
        texts << row.toMap().value("text").toString();
    QCOMPARE(texts, (QStringList{"二。", "四。"}));

    // The last sentence moved before the one ahead of it.
    f->settle();
    // After the cut the rows are renumbered, so "四。", once row 3, is now row 1.
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow1"), "transcriptCheck1"));
    QTRY_VERIFY(panelItem(*f, "moveRowEarlier")->isEnabled());
    f->click(panelItem(*f, "moveRowEarlier"));
    // Rows follow the timeline, not the source times: "四。" from 3.5 s is now listed before "二。"
    // from 1.5 s.
    QTRY_COMPARE(panel(*f, "rows").toList().at(0).toMap().value("text").toString(), QStringLiteral("四。"));
    QCOMPARE(panel(*f, "checkedCount").toInt(), 0);
    VERIFY_NO_QML_WARNINGS(*f);
}

void TestTranscriptPanel::clickSeeksAndStops()
{
    auto f = openWindow();
    QVERIFY(f);
    transcribe(*f, {sentence(0.5, 1.0, "一。"), sentence(4, 5, "二。")});
    QTRY_COMPARE(panel(*f, "rows").toList().size(), 2);
    // Playback has to be running first, otherwise the check that the click stops it would pass
    // without proving anything.
    f->project().togglePlayback();
    QTRY_VERIFY(f->project().isPlaying());
    f->settle();
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow1"), "transcriptText"));
    QTRY_VERIFY(!f->project().isPlaying());
    // The sentence starts at 4 s, which is frame 4 * 30 = 120. The exact match also shows that
    // playback did not run on after the seek.
    QCOMPARE(f->session().frame(), 120);
    QCOMPARE(panel(*f, "checkedCount").toInt(), 0);
    VERIFY_NO_QML_WARNINGS(*f);
}

void TestTranscriptPanel::currentRowFollowsThePlayhead()
{
    auto f = openWindow();
    QVERIFY(f);
    transcribe(*f, {sentence(0.5, 1.0, "一。"), sentence(2, 3, "二。")});
    QTRY_COMPARE(panel(*f, "rows").toList().size(), 2);
    // Frame 70 is 2.33 s, inside the second sentence (2 to 3 s).
    f->project().setFrame(70);
    QTRY_COMPARE(panel(*f, "currentRow").toInt(), 1);
    f->settle();
    QCOMPARE(panelItem(*f, "transcriptRow1")->property("color").value<QColor>(), QColor("#22343a"));
    QCOMPARE(StudioTest::findItem(panelItem(*f, "transcriptRow1"), "transcriptTimecode")->property("text").toString(),
             QStringLiteral("00:00:02"));
    // Frame 40 is 1.33 s, in the gap between 1.0 and 2 s, where no row is current and the panel
    // reports -1.
    f->project().setFrame(40);
    QTRY_COMPARE(panel(*f, "currentRow").toInt(), -1);
    // A ticked row keeps its ticked colour under the playhead.
    f->click(StudioTest::findItem(panelItem(*f, "transcriptRow0"), "transcriptCheck0"));
    // Frame 20 is 0.67 s, inside the first sentence. Moving the playhead does not clear the tick,
    // so both states meet on row 0.
    f->project().setFrame(20);
    QTRY_COMPARE(panel(*f, "currentRow").toInt(), 0);
    QCOMPARE(panelItem(*f, "transcriptRow0")->property("color").value<QColor>(), QColor("#3a2a30"));
    VERIFY_NO_QML_WARNINGS(*f);
}

void TestTranscriptPanel::engineStatesAndEndToEnd()
{
    // The "hang" scenario keeps the run going, so the busy state can be checked at leisure and
    // ended only by the cancel button.
    qputenv("WHISPER_STANDIN_SCENARIO", "hang");
    auto f = openWindow();
    QVERIFY(f);
    f->project().select("v");
    QTRY_VERIFY(panelItem(*f, "transcribeButton")->isEnabled());
    QCOMPARE(panelItem(*f, "transcribeButton")->property("hint").toString(),
             QStringLiteral("このPCの中で音声を文字にして台本を作ります"));
    QVERIFY(!panelItem(*f, "transcribeProgress")->isVisible());
    f->click(panelItem(*f, "transcribeButton"));
    QTRY_COMPARE(panelItem(*f, "transcribeButton")->property("text").toString(), QStringLiteral("文字起こし中…"));
    QVERIFY(!panelItem(*f, "transcribeButton")->isEnabled());
    QVERIFY(!panelItem(*f, "transcribeQuality")->isEnabled());
    QVERIFY(!panelItem(*f, "translateButton")->isEnabled());
    QVERIFY(panelItem(*f, "transcribeProgress")->isVisible());
    QVERIFY(panelItem(*f, "transcribeProgressBar")->isVisible());
    QVERIFY(panelItem(*f, "transcribeCancel")->isVisible());
    f->click(panelItem(*f, "transcribeCancel"));
    // Cancelling gets more than QTRY's default five seconds. The button coming back also shows
    // that a new run can be started in the same window.
    QTRY_VERIFY_WITH_TIMEOUT(panelItem(*f, "transcribeButton")->isEnabled(), 10000);
    QVERIFY(!panelItem(*f, "transcribeCancel")->isVisible());

    // A Japanese run: the transcript is stored with its hesitation split off.
    qputenv("WHISPER_STANDIN_SCENARIO", "japanese");
    f->click(panelItem(*f, "transcribeButton"));
    QTRY_COMPARE_WITH_TIMEOUT(panelItem(*f, "transcribeStatus")->property("text").toString(),
                              QStringLiteral("3文の台本を作成しました"), 60000);
    // The progress area stays after the run to show the result text; only the bar and the cancel
    // button belong to a run in progress.
    QVERIFY(panelItem(*f, "transcribeProgress")->isVisible());
    QVERIFY(!panelItem(*f, "transcribeProgressBar")->isVisible());
    QStringList texts;
    for (const QVariant& row : panel(*f, "rows").toList())
        texts << row.toMap().value("text").toString();
    QCOMPARE(texts, (QStringList{"えー、", "今日はいい天気です。", "明日も晴れます。"}));
    f->settle();
    // Joins the two halves: the hesitation that recognition split into its own row is one the
    // panel's rule finds.
    f->click(panelItem(*f, "tickHesitations"));
    QTRY_COMPARE(panel(*f, "checkedRows").toList(), QVariantList{0});
    VERIFY_NO_QML_WARNINGS(*f);
}

void TestTranscriptPanel::firstRunHint()
{
    // An empty runtime folder: everything is still to download.
    QTemporaryDir empty;
    // Replaces the root prepared by init() and must come before the window opens. The "runtime"
    // folder inside is never created.
    qputenv("STUDIO_WHISPER_ROOT", empty.filePath("runtime").toUtf8());
    auto f = openWindow();
    QVERIFY(f);
    f->project().select("v");
    QTRY_VERIFY(panelItem(*f, "transcribeButton")->isEnabled());
    QObject* transcriber = qvariant_cast<QObject*>(f->eval("transcriber"));
    QVERIFY(transcriber);
    const double megabytes = transcriber->property("downloadMegabytes").toDouble();
    // Guards the comparison below: a missing property would read as 0 and could still produce a
    // matching hint.
    QVERIFY(megabytes > 1);
    // The expected size comes from the transcriber itself, rounded to whole megabytes (1.6 would
    // read 2), so a changed download size does not break the test.
    QCOMPARE(panelItem(*f, "transcribeButton")->property("hint").toString(),
             QStringLiteral("初回は文字起こしエンジン（約%1MB）をダウンロードします。音声はこのPCの中で処理します")
                 .arg(qRound64(megabytes)));
    VERIFY_NO_QML_WARNINGS(*f);
}

QTEST_MAIN(TestTranscriptPanel)
#include "tst_transcriptpanel.moc"
