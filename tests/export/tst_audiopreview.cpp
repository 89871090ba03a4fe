// The preview mix: what its key depends on, and its life with the transport
// (reuse, waiting starts, failures, edits during a run). The mix is made by
// the real ffmpeg behind a stand-in that logs each run and can fail or dawdle.

#include "soundfixtures.h"

#include "export/audiopreview.h"
#include "common/sessionfixture.h"
#include "media/playback.h"
#include "project/projectfixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace Studio;
using namespace soundfixtures;

namespace {

// This folder goes to the front of PATH in initTestCase. With STUDIO_TEST_SOURCE_DIR unset the
// path shrinks to /export/standins/mix, so the variable has to be set before the test starts.
QString mixStandIns()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/export/standins/mix");
}

// Signal 0 delivers nothing; kill only reports whether the pid could be signalled. A child that
// has ended but has not been waited for still counts as alive, so callers poll this instead of
// asking once.
bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// A document change as the key sees it: the whole render document edited.
using Change = std::function<void(QJsonObject&)>;

// QJsonObject hands out values, not references into its parent, so main is copied into holder and
// the returned reference points at that copy. holder must outlive the reference, and edits reach
// the document only through storeMain.
QJsonObject& mainOf(QJsonObject& document, QJsonObject& holder)
{
    holder = document.value("compositions").toObject().value("main").toObject();
    return holder;
}

// The counterpart of mainOf: it puts the copy back level by level, main into compositions and
// compositions into the document. Without it a change would be lost and a key row would compare
// two equal documents.
void storeMain(QJsonObject& document, const QJsonObject& main)
{
    QJsonObject compositions = document.value("compositions").toObject();
    compositions["main"] = main;
    document["compositions"] = compositions;
}

// Changes the clip at index of main with edit.
Change clipChange(int index, const std::function<void(QJsonObject&)>& edit)
{
    // index and edit are captured by value because the function is stored in the test table and
    // called later from key(), when key_data has long returned.
    return [index, edit](QJsonObject& document) {
        QJsonObject holder;
        QJsonObject& main = mainOf(document, holder);
        QJsonArray clips = main.value("clips").toArray();
        QJsonObject clip = clips.at(index).toObject();
        edit(clip);
        // Written back from the inside out, clip to clips to main to document, since each level is
        // a copy. The clip at index must already exist, as QJsonArray cannot be assigned past its
        // end.
        clips[index] = clip;
        main["clips"] = clips;
        storeMain(document, main);
    };
}

// For fields of main itself, such as tracks or multicamAngles. The edit gets the whole composition
// and the copy is stored afterwards.
Change mainChange(const std::function<void(QJsonObject&)>& edit)
{
    return [edit](QJsonObject& document) {
        QJsonObject holder;
        QJsonObject& main = mainOf(document, holder);
        edit(main);
        storeMain(document, main);
    };
}

} // namespace

// Lets QTest keep a std::function in a data column and QFETCH read it back. The macro specialises
// a Qt template, so it has to stand outside the anonymous namespace and before the column is used.
Q_DECLARE_METATYPE(Change)

class TestAudioPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void key_data();
    void key();
    void keyFollowsTheFile();

    void playingTwiceReusesTheMix();
    void playDuringARunWaitsOnTheSameProcess();
    void failingMixClearsTheKey();
    void editDuringARunStartsAnew();
    void editsWhilePlaying();
    void nothingAudiblePlaysAtOnce();
    void loudnormDuringPlayback();

private:
    // The pids of the stand-in's runs so far.
    QList<qint64> runs() const;
    // Loads a document into the current project. The check inside returns from this helper alone,
    // so after a failure the calling test still runs on to its next line.
    void adopt(const QJsonObject& document);
    void setVolume(double volume);
    QString toneFile;
    QTemporaryDir media;
    QTemporaryDir work;
    // Made anew in init for each test, while the two folders and the tone file are shared by the
    // whole run.
    std::unique_ptr<Project> project;
};

void TestAudioPreview::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(media.isValid() && work.isValid());
    toneFile = makeSound(media.filePath("tone.wav"), tone(0.3), 2);
    QVERIFY(!toneFile.isEmpty());
    qputenv("PATH", (mixStandIns() + QStringLiteral(":") + qEnvironmentVariable("PATH")).toLocal8Bit());
    qputenv("STUDIO_TEST_FFMPEG_LOG", work.filePath("runs.log").toLocal8Bit());
}

void TestAudioPreview::init()
{
    // The log and the mode outlive a test, since both lie outside the project. Removing them here
    // lets runs() count from zero and keeps a test that ended early from leaving "slow" or "fail"
    // to the next.
    QFile::remove(work.filePath("runs.log"));
    qunsetenv("STUDIO_TEST_MIX_MODE");
    project = fixtures::newProject();
}

void TestAudioPreview::cleanup()
{
    // Also reached after a failed check, so a project in the middle of a run is gone before init
    // clears the log for the next test.
    project.reset();
}

// Reads one pid per line in the order the runs were logged, so at(0) is the oldest. The tests use
// the size as the number of ffmpeg starts.
QList<qint64> TestAudioPreview::runs() const
{
    QList<qint64> pids;
    for (const QByteArray& line : fixtures::readAll(work.filePath("runs.log")).split('\n')) {
        // Splitting at line ends leaves an empty piece after the last newline, which would
        // otherwise be counted as a run with pid 0.
        if (!line.isEmpty())
            pids.append(line.toLongLong());
    }
    return pids;
}

void TestAudioPreview::adopt(const QJsonObject& document)
{
    QString error;
    QVERIFY2(project->projectFiles().adoptDocument(document, QString(), &error), qPrintable(error));
}

// Edits the clip with the id clip0 through the edit session, so the live project sees the change;
// adopt would replace the document instead. params is copied out and back, which keeps its other
// values.
void TestAudioPreview::setVolume(double volume)
{
    project->editSession().editClip(QStringLiteral("clip0"), [volume](QJsonObject& clip) {
        QJsonObject params = clip.value("params").toObject();
        params["volume"] = volume;
        clip["params"] = params;
    }, true);
}

// Each row gives a change to the document, the loudnorm flag for the second key, and whether that
// key must differ. False rows guard against needless mixing, true rows against playing a stale
// mix.
void TestAudioPreview::key_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("loudnorm");
    QTest::addColumn<bool>("newMix");

    // Clip 1 is the title that key() appends behind the sound clip.
    auto text = [](const QString& value) { return clipChange(1, [value](QJsonObject& c) { c["text"] = value; }); };
    // With no change at all the two keys must match, so the key may not depend on when or how
    // often it is computed.
    QTest::newRow("nothing") << Change([](QJsonObject&) {}) << false << false;
    QTest::newRow("a title's text") << text("別のテロップ") << false << false;
    QTest::newRow("a title's position") << clipChange(1, [](QJsonObject& c) { c["start"] = 12; }) << false << false;
    QTest::newRow("the document's name") << Change([](QJsonObject& d) { d["name"] = "別名"; }) << false << false;
    QTest::newRow("a clip's volume")
        << clipChange(0, [](QJsonObject& c) {
               QJsonObject params = c.value("params").toObject();
               params["volume"] = 0.5;
               c["params"] = params;
           })
        << false << true;
    QTest::newRow("a volume key") << clipChange(0, [](QJsonObject& c) {
        c["keyframes"] = QJsonObject{{"volume", QJsonArray{QJsonObject{{"frame", 0}, {"value", 0.2}}}}};
    }) << false << true;
    QTest::newRow("a track's pan") << mainChange([](QJsonObject& m) {
        QJsonArray tracks = m.value("tracks").toArray();
        QJsonObject track = tracks.at(kDialogue).toObject();
        track["pan"] = 0.25;
        tracks[kDialogue] = track;
        m["tracks"] = tracks;
    }) << false << true;
    // Same track as the pan row, but a field nobody hears. Together the two rows show that the key
    // picks fields from a track and does not take the track whole.
    QTest::newRow("a track's name") << mainChange([](QJsonObject& m) {
        QJsonArray tracks = m.value("tracks").toArray();
        QJsonObject track = tracks.at(kDialogue).toObject();
        track["name"] = "ナレーション";
        tracks[kDialogue] = track;
        m["tracks"] = tracks;
    }) << false << false;
    // The document stays as it is and only the flag differs between the two keys.
    QTest::newRow("previewLoudnorm") << Change([](QJsonObject&) {}) << true << true;
    QTest::newRow("the heard angle without a split")
        << clipChange(0, [](QJsonObject& c) { c["multicam"] = QJsonObject{{"group", "g"}, {"audio", 2}}; }) << false
        << true;
    // key() starts main with the angles 0 and 1, so three angles are a real change.
    QTest::newRow("the composition's angles")
        << mainChange([](QJsonObject& m) { m["multicamAngles"] = QJsonArray{0, 1, 2}; }) << false << true;
    // The second key is still taken with loudnorm off, so the targets count even when the preview
    // is not being corrected.
    QTest::newRow("the delivery targets")
        << Change([](QJsonObject& d) { d["audioDelivery"] = QJsonObject{{"integrated", -23}}; }) << false << true;
}

void TestAudioPreview::key()
{
    QFETCH(Change, change);
    QFETCH(bool, loudnorm);
    QFETCH(bool, newMix);
    QJsonObject document = soundDocument({{toneFile, kDialogue, 0, 60}}, 60);
    QJsonObject holder;
    QJsonObject& main = mainOf(document, holder);
    QJsonArray clips = main.value("clips").toArray();
    // Must be appended after the sound clip, because the rows address the sound as clip 0 and the
    // title as clip 1.
    clips.append(clip("text", "title", 2, 0, 30, {{"text", "テロップ"}}));
    main["clips"] = clips;
    main["multicamAngles"] = QJsonArray{0, 1};
    storeMain(document, main);

    // Taken with loudnorm off before the change; the row's flag is applied to the second key
    // alone.
    const QString before = audioPreviewKey(document, false);
    QCOMPARE(before.size(), 64);
    QVERIFY(before == before.toLower());
    change(document);
    QCOMPARE(audioPreviewKey(document, loudnorm) != before, newMix);
}

void TestAudioPreview::keyFollowsTheFile()
{
    // The document is const, so a different key can come only from the file on disk.
    const QJsonObject document = soundDocument({{toneFile, kDialogue, 0, 60}}, 60);
    const QString before = audioPreviewKey(document, false);
    QFile file(toneFile);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // An hour back is far from the time of writing, even where a file system keeps coarse times.
    // The tone file is shared, so later tests see this time too.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(audioPreviewKey(document, false) != before);
}

void TestAudioPreview::playingTwiceReusesTheMix()
{
    adopt(soundDocument({{toneFile, kDialogue, 0, 60}}, 60));
    project->togglePlayback();
    // The first play has no mix yet: the start is held back until the run ends, and the transport
    // stays still meanwhile.
    QVERIFY(project->audioPreparing());
    QVERIFY(!project->isPlaying());
    QCOMPARE(project->messageText(), QStringLiteral("音声プレビューを準備しています…"));
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    QVERIFY(!project->audioPreparing());
    const QString mix = project->transport().mixPath();
    QVERIFY(mix.startsWith(project->previewMix().workFolder()));
    QCOMPARE(probe(mix, "stream=codec_name,channels"), QStringLiteral("pcm_s16le\n2"));

    project->stop();
    project->togglePlayback();
    // Asked straight after the toggle with no waiting, so a start that had to wait for a new mix
    // would fail here.
    QVERIFY(project->isPlaying());
    QCOMPARE(runs().size(), 1);
    QCOMPARE(project->transport().mixPath(), mix);

    // A media file replaced on disk makes a new mix on the next play.
    project->stop();
    QFile file(toneFile);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A minute back differs both from the original time and from the hour set in
    // keyFollowsTheFile.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    project->togglePlayback();
    // The changed file is noticed at the moment of playing, and the old mix is not used while the
    // new one is made.
    QVERIFY(!project->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    QCOMPARE(runs().size(), 2);
    QVERIFY(!QFileInfo::exists(mix));
}

void TestAudioPreview::playDuringARunWaitsOnTheSameProcess()
{
    // The slow mode keeps the run going long enough for all three toggles to fall inside it.
    qputenv("STUDIO_TEST_MIX_MODE", "slow");
    adopt(soundDocument({{toneFile, kDialogue, 0, 60}}, 60));
    project->togglePlayback();
    QVERIFY(project->audioPreparing());
    // Play again while it runs: the waiting start stops, the run goes on.
    project->togglePlayback();
    QVERIFY(!project->audioPreparing());
    QVERIFY(!project->isPlaying());
    // Two states are told apart here: audioPreparing is a start waiting for sound,
    // previewMix().preparing is the run itself. The second toggle ends the first state and leaves
    // the other.
    QVERIFY(project->previewMix().preparing());
    // And once more: it waits for the same run.
    project->togglePlayback();
    QVERIFY(project->audioPreparing());
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    QCOMPARE(runs().size(), 1);
}

void TestAudioPreview::failingMixClearsTheKey()
{
    qputenv("STUDIO_TEST_MIX_MODE", "fail");
    adopt(soundDocument({{toneFile, kDialogue, 0, 60}}, 60));
    project->togglePlayback();
    QVERIFY(project->audioPreparing());
    // Waits for the run to end, not for playback, because a failed mix does not lead to a start.
    QTRY_VERIFY_WITH_TIMEOUT(!project->previewMix().preparing(), 20000);
    QCOMPARE(project->messageText(), QStringLiteral("音声プレビューの準備に失敗しました。素材と空き容量を確認してください"));
    QVERIFY(!project->audioPreparing());
    QVERIFY(!project->isPlaying());
    QVERIFY(project->transport().mixPath().isEmpty());

    // The next play tries again.
    qunsetenv("STUDIO_TEST_MIX_MODE");
    project->togglePlayback();
    // The document is unchanged and so is its key. Had the failed run's key been kept, this play
    // could have taken the missing mix for a finished one.
    QVERIFY(project->audioPreparing());
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    QCOMPARE(runs().size(), 2);
}

void TestAudioPreview::editDuringARunStartsAnew()
{
    qputenv("STUDIO_TEST_MIX_MODE", "slow");
    adopt(soundDocument({{toneFile, kDialogue, 0, 60}}, 60));
    project->togglePlayback();
    QVERIFY(project->audioPreparing());
    const QString firstFolder = project->previewMix().workFolder();
    QVERIFY(QFileInfo(firstFolder).isDir());
    // The edit must wait until the first run has logged its pid. A run stopped before that would
    // be missing from the log, and the later count of two would not be reached.
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 5000);

    setVolume(0.5);
    // The first run is gone with its folder; a second one runs for the edit.
    QVERIFY(!QFileInfo::exists(firstFolder));
    // The start that was waiting for the first run carries over to the second, so the user need
    // not press play again.
    QVERIFY(project->audioPreparing());
    QVERIFY(project->previewMix().preparing());
    QVERIFY(project->previewMix().workFolder() != firstFolder);
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!alive(runs().at(0)), 5000);
    // Its end is not taken for the new run's.
    QTest::qWait(200);
    // qWait keeps the event loop turning, so a late end of the first process is delivered by now.
    // If it were mistaken for the second run's end, preparing would already be false.
    QVERIFY(project->previewMix().preparing());
    QVERIFY(!project->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    QVERIFY(project->transport().mixPath().startsWith(project->previewMix().workFolder()));
    QCOMPARE(runs().size(), 2);
}

void TestAudioPreview::editsWhilePlaying()
{
    QJsonObject document = soundDocument({{toneFile, kDialogue, 0, 60}}, 60);
    QJsonObject holder;
    QJsonObject& main = mainOf(document, holder);
    QJsonArray clips = main.value("clips").toArray();
    // Built by the edit session and then given a fixed id, so the edit below can find it by that
    // id.
    QJsonObject title = project->editSession().newClip(QStringLiteral("text"));
    title["id"] = "title";
    title["track"] = 2;
    title["start"] = 0;
    title["duration"] = 30;
    title["text"] = "テロップ";
    clips.append(title);
    main["clips"] = clips;
    storeMain(document, main);
    adopt(document);
    project->togglePlayback();
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    const QString mix = project->transport().mixPath();
    // (The meter's own ffmpeg run counts as a run too.)
    const double level = rmsLevel(mix, 0.2, 1.8);
    // Taken after rmsLevel, which starts an ffmpeg of its own and so adds to the log. Counting
    // earlier would make the later comparison one too high.
    const qsizetype before = runs().size();

    // A title's text keeps the mix.
    project->editSession().editClip(QStringLiteral("title"), [](QJsonObject& clip) { clip["text"] = "別のテロップ"; },
                                    true);
    // Makes sure the edit really landed; otherwise an unchanged mix would prove nothing.
    QCOMPARE(fixtures::clipById(project->editSession(), "title").value("text").toString(),
             QStringLiteral("別のテロップ"));
    QVERIFY(!project->previewMix().preparing());
    QCOMPARE(project->transport().mixPath(), mix);

    // A clip's volume makes a new one, and the sound plays on from it.
    setVolume(0.25);
    QVERIFY(project->previewMix().preparing());
    QTRY_VERIFY_WITH_TIMEOUT(!project->previewMix().preparing(), 20000);
    QVERIFY(project->isPlaying());
    QVERIFY(project->transport().mixPath() != mix);
    // Compared before the second rmsLevel below, which would add another run.
    QCOMPARE(runs().size(), before + 1);
    // A quarter of the gain: 12 dB down.
    const double quieter = rmsLevel(project->transport().mixPath(), 0.2, 1.8);
    // A gain of 0.25 is 20*log10(0.25) = -12.04 dB, so the old level less the new one should be
    // 12.04. The 0.2 dB leaves room for measuring.
    QVERIFY2(std::abs(level - quieter - 12.04) < 0.2, qPrintable(QStringLiteral("%1 %2").arg(level).arg(quieter)));
}

void TestAudioPreview::nothingAudiblePlaysAtOnce()
{
    // A text clip alone has no sound, so there is nothing to mix and the transport starts with an
    // empty mix path.
    QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "テロップ", 0, 30)}));
    project->togglePlayback();
    QVERIFY(project->isPlaying());
    QVERIFY(!project->audioPreparing());
    QVERIFY(!project->previewMix().preparing());
    QVERIFY(project->transport().mixPath().isEmpty());
    project->stop();
    project->togglePlayback();
    QVERIFY(project->isPlaying());
    // A process started by mistake needs a moment to write its log line; an immediate look could
    // miss it.
    QTest::qWait(100);
    QVERIFY(runs().isEmpty());
}

void TestAudioPreview::loudnormDuringPlayback()
{
    adopt(soundDocument({{toneFile, kDialogue, 0, 60}}, 60));
    project->togglePlayback();
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    const QString folder = project->previewMix().workFolder();

    project->setPreviewLoudnorm(true);
    // The old mix's folder goes as soon as the switch is made, and playback falls back to a
    // waiting start until the corrected mix is ready.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(project->audioPreparing());
    QCOMPARE(project->messageText(), QStringLiteral("音声プレビューを準備しています（簡易1パス補正・書き出しは実測2パス）"));
    QTRY_VERIFY_WITH_TIMEOUT(project->isPlaying(), 20000);
    QCOMPARE(runs().size(), 2);
    // Set to what it is: nothing happens.
    project->setPreviewLoudnorm(true);
    // Still playing straight after the call, so setting the same value neither drops the mix nor
    // holds the transport.
    QVERIFY(project->isPlaying());
    QCOMPARE(runs().size(), 2);
}

QTEST_MAIN(TestAudioPreview)
#include "tst_audiopreview.moc"
