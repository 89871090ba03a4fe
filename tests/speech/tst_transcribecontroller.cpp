// The transcribe controller with real ffmpeg and the stand-in recognition
// program: argument vectors, phases and their texts, progress, failures,
// cancelling, stale results and the hand-over to transcript and captions.

#include "app/updatefixture.h"
#include "common/sessionfixture.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"
#include "speech/speechcommands.h"
#include "speech/transcribecontroller.h"
#include "speechfixtures.h"
#include "studio/transcriptionservices.h"

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace Studio;

namespace {

const QString kStandIn = QStringLiteral("/speech/standins/whisper-cli");

QString standInPath()
{
    // The variable has to name the tests' source folder. If it is unset, the path starts at the
    // root and copying the program in init() fails.
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + kStandIn;
}

// The statuses a controller shows, in order, each once in a row.
struct StatusTrail {
    explicit StatusTrail(TranscribeController& controller)
    {
        // The lambda keeps a pointer to the trail, so the trail must stay where it was built. The
        // connection ends with the controller and not with the trail, so no status may change once
        // the trail is gone.
        QObject::connect(&controller, &TranscribeController::changed, &controller, [this, &controller] {
            // changed also comes for progress alone, with the same text. Repeats in a row are
            // dropped, but a text that returns later is listed again.
            if (seen.isEmpty() || seen.constLast() != controller.status())
                seen << controller.status();
        });
    }
    QStringList seen;
};

} // namespace

class TestTranscribeController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void threadClamp();
    void argumentVectors_data();
    void argumentVectors();
    void readyFolderGoesStraightToExtraction();
    void translationHandsOverCaptions();
    void failedTranslationLeavesNoTrace();
    void preparationPhase();
    void cancelDuringPreparation();
    void releaseTarballEndToEnd();
    void progressLine();
    void cancelDuringExtraction();
    void failures_data();
    void failures();
    void outputTailBounded();
    void invalidUtf8Result();
    void anotherProjectOpened();
    void twoRunsInTheirOwnFolders();
    void programWithoutExecuteBit();
    void programMissing();
    void relativeRootNeverReady();
    void refusals();
    void qualityRules();
    void destructorEndsTheChild();

private:
    std::unique_ptr<TranscribeController> makeController(SpeechRuntimeSetup setup = SpeechRuntimeSetup());
    bool waitIdle(TranscribeController& controller, int ms = 60000);
    QList<QJsonObject> runs() const { return fixtures::jsonLines(dir->filePath("runs.jsonl")); }
    QString programPath() const { return dir->filePath("runtime/bin/Release/whisper-cli"); }
    QJsonArray transcriptOf(const QString& clipId) const;

    // The media files are made once and shared, so tests must not change them. The runtime folder
    // and the project are new for every row.
    QTemporaryDir media;
    QString audioFile;
    QString videoFile;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Project> project;
    QString audioClip;
    QString videoClip;
    QString textClip;
};

QJsonArray TestTranscribeController::transcriptOf(const QString& clipId) const
{
    // The transcript hangs on the asset, not on the clip, so the clip's id is first turned into
    // its asset's. A missing transcript gives an empty array.
    const QString assetId = fixtures::clipById(project->editSession(), clipId).value("assetId").toString();
    for (const QJsonValue& value : project->editSession().document().value("assets").toArray()) {
        if (value.toObject().value("id").toString() == assetId)
            return value.toObject().value("transcript").toArray();
    }
    return {};
}

void TestTranscribeController::initTestCase()
{
    fixtures::setIdentity();
    audioFile = media.filePath("speech.wav");
    videoFile = media.filePath("clip.mp4");
    // Stereo at 44.1 kHz, so the extraction has something to convert.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2",
                             audioFile}),
             QString());
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=2", "-f", "lavfi", "-i",
                             "sine=duration=2", "-shortest", "-c:v", "mpeg4", "-c:a", "aac", videoFile}),
             QString());
}

void TestTranscribeController::init()
{
    dir = std::make_unique<QTemporaryDir>();
    const QString root = dir->filePath("runtime");
    // The root and the log both lie in this row's own folder, so runs() never counts the runs of
    // another test.
    qputenv("STUDIO_WHISPER_ROOT", root.toUtf8());
    qputenv("WHISPER_STANDIN_LOG", dir->filePath("runs.jsonl").toUtf8());
    qputenv("WHISPER_STANDIN_SCENARIO", "japanese");
    // The quality is stored outside the project and would carry over from one test to the next.
    QSettings().remove("transcribe/quality");
    // Seeding leaves a folder that counts as ready, so most tests skip preparation. Those that
    // need it remove the folder first.
    fixtures::seedReadyFolder(root, speechRuntimeFiles("standard"));
    QDir().mkpath(QFileInfo(programPath()).path());
    QVERIFY(QFile::copy(standInPath(), programPath()));
    // The execute bits are set explicitly, so the tests do not depend on the permissions of the
    // source tree.
    QFile::setPermissions(programPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    project = fixtures::newProject();
    project->importAndPlace({audioFile, videoFile}, 2, 0);
    const QJsonArray clips = project->editSession().composition().value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        // Only the first audio clip is kept. This relies on cleanup() having cleared the id;
        // otherwise one from the previous project would stay and name nothing in this one.
        if (clip.value("type").toString() == "audio" && audioClip.isEmpty())
            audioClip = clip.value("id").toString();
        if (clip.value("type").toString() == "video")
            videoClip = clip.value("id").toString();
    }
    QJsonObject text = fixtures::textClip(*project, "title", 0, 30);
    QVERIFY(fixtures::addClips(*project, {text}));
    // The id is read back from the document, where the added clip comes last.
    textClip = project->editSession().composition().value("clips").toArray().last().toObject().value("id").toString();
    QVERIFY(!audioClip.isEmpty());
    QVERIFY(!videoClip.isEmpty());
}

void TestTranscribeController::cleanup()
{
    // The controllers are locals of the tests and are gone by now. They hold a pointer to this
    // project's session, so the project must not go first.
    project.reset();
    audioClip.clear();
    videoClip.clear();
    qunsetenv("STUDIO_WHISPER_ROOT");
}

std::unique_ptr<TranscribeController> TestTranscribeController::makeController(SpeechRuntimeSetup setup)
{
    // The session is passed as a plain pointer and the services are made from the same project, so
    // a controller must not outlive it. The root variable has to be set before this call.
    auto controller = std::make_unique<TranscribeController>(&project->editSession(), std::move(setup));
    controller->setServices(transcriptionServices(*project));
    return controller;
}

bool TestTranscribeController::waitIdle(TranscribeController& controller, int ms)
{
    // qWaitFor keeps the event loop running, without which the signals of the child processes
    // would never arrive. It gives false when the time is up.
    return QTest::qWaitFor([&] { return !controller.busy(); }, ms);
}

void TestTranscribeController::threadClamp()
{
    // One thread is left free, within 1 to 16: 8 gives 7, 64 is capped at 16, and an unknown count
    // of 0 still gives 1.
    QCOMPARE(recognitionThreads(0), 1);
    QCOMPARE(recognitionThreads(1), 1);
    QCOMPARE(recognitionThreads(2), 1);
    QCOMPARE(recognitionThreads(8), 7);
    QCOMPARE(recognitionThreads(17), 16);
    QCOMPARE(recognitionThreads(64), 16);
}

void TestTranscribeController::argumentVectors_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("translation");
    QTest::addColumn<QString>("passed");
    QTest::addColumn<QStringList>("tail");
    // The prompt of hesitation words goes with Japanese only. A run with auto or a translation
    // gets none, whatever is spoken.
    const QStringList prompt{"--prompt", "えー、あの、えっと、うーん。"};
    QTest::newRow("ja") << "ja" << false << "ja" << prompt;
    QTest::newRow("en") << "en" << false << "en" << QStringList();
    QTest::newRow("auto") << "auto" << false << "auto" << QStringList();
    QTest::newRow("three letters") << "yue" << false << "yue" << QStringList();
    QTest::newRow("capitals run as ja") << "JA" << false << "ja" << prompt;
    // A code that is not accepted does not stop the run; it is replaced by ja and gets the
    // Japanese prompt too.
    QTest::newRow("four letters run as ja") << "jpn4" << false << "ja" << prompt;
    // A translation takes no language from the caller: the program detects it, and -tr asks for
    // English.
    QTest::newRow("translation") << "" << true << "auto" << QStringList{"-tr"};
}

void TestTranscribeController::argumentVectors()
{
    QFETCH(QString, language);
    QFETCH(bool, translation);
    QFETCH(QString, passed);
    QFETCH(QStringList, tail);
    auto controller = makeController();
    QVERIFY(translation ? controller->beginTranslation(audioClip) : controller->begin(audioClip, language));
    QVERIFY(waitIdle(*controller));
    // Checked first, since at(0) below needs an entry to read.
    QCOMPARE(runs().size(), 1);
    const QJsonObject run = runs().at(0);
    // The child runs inside its work folder, so its current directory tells where the input and
    // the result lie.
    const QString work = run.value("cwd").toString();
    QVERIFY2(QFileInfo(work).fileName().startsWith("vornhelm-transcribe-"), qPrintable(work));
    // The child reports a resolved path while the temporary path may go through a symbolic link,
    // so the expected side is made canonical.
    QCOMPARE(QFileInfo(work).path(), QFileInfo(QDir::tempPath()).canonicalFilePath());
    const QString root = dir->filePath("runtime");
    // Worked out here because the count depends on the machine: with 8 hardware threads the
    // argument is 7.
    const QString threads = QString::number(std::clamp(QThread::idealThreadCount() - 1, 1, 16));
    const QStringList expected = QStringList{"-m", root + "/ggml-large-v3-turbo-q5_0.bin", "-f", work + "/audio.wav",
                                             "-l", passed, "-ojf", "-of", work + "/result", "-pp", "-t", threads,
                                             "--vad", "-vm", root + "/ggml-silero-v6.2.0.bin"}
                                 + tail;
    QStringList args;
    for (const QJsonValue& value : run.value("args").toArray())
        args << value.toString();
    QCOMPARE(args, expected);
    // The stand-in refuses anything but mono 16 kHz 16-bit; the run got to its result.
    QVERIFY2(!controller->status().startsWith("文字起こしに失敗しました"), qPrintable(controller->status()));
    // The work folder goes with the run.
    QVERIFY(!QFileInfo::exists(work));
}

void TestTranscribeController::readyFolderGoesStraightToExtraction()
{
    auto controller = makeController();
    StatusTrail trail(*controller);
    QVERIFY(controller->begin(videoClip, "ja"));
    // No event has been processed since begin(), so the status and progress below are those set
    // before it returned. Extraction starts at 0.1 because the part below it belongs to
    // preparation.
    QVERIFY(controller->busy());
    QCOMPARE(controller->status(), QStringLiteral("音声を取り出しています…"));
    QCOMPARE(controller->progress(), 0.1);
    QVERIFY(waitIdle(*controller));
    QVERIFY(!trail.seen.contains("文字起こしエンジンを準備しています…"));
    QCOMPARE(trail.seen.first(), QStringLiteral("音声を取り出しています…"));
    QVERIFY(trail.seen.contains("文字起こし中… 0%"));
    QVERIFY(trail.seen.contains("文字起こし中… 100%"));
    // The Japanese run becomes the asset's transcript, its hesitation split off
    // and the music dropped, in whole milliseconds.
    QCOMPARE(controller->status(), QStringLiteral("3文の台本を作成しました"));
    QCOMPARE(controller->progress(), 1.0);
    const QJsonArray transcript = transcriptOf(videoClip);
    QStringList texts;
    for (const QJsonValue& value : transcript)
        texts << value.toObject().value("t").toString();
    QCOMPARE(texts, (QStringList{"えー、", "今日はいい天気です。", "明日も晴れます。"}));
    const QJsonObject last = transcript.at(2).toObject();
    // The sentence lies at 3.0 to 4.5 seconds although the video is two seconds long: the
    // transcript keeps the recogniser's times and is not cut to the clip.
    QCOMPARE(last.value("s").toDouble(), 3.0);
    QCOMPARE(last.value("e").toDouble(), 4.5);
    QCOMPARE(last.value("w").toArray().size(), 2);
    QCOMPARE(project->editSession().message(), QStringLiteral("台本を3文登録しました"));
    // The transcript arrives as an edit of the session, so the user can take it back.
    QVERIFY(project->editSession().canUndo());
}

void TestTranscribeController::translationHandsOverCaptions()
{
    auto controller = makeController();
    // An unknown caption style is refused before anything starts, and without a status.
    QVERIFY(!controller->beginTranslation(audioClip, "fancy"));
    QVERIFY(controller->status().isEmpty());
    QVERIFY(controller->beginTranslation(audioClip, "karaoke"));
    QVERIFY(waitIdle(*controller));
    // Translated sentences are not split: English captions on the caption
    // track, timed by the clip, with their words highlighted; the second
    // sentence starts where the three-second clip ends and gives none.
    QCOMPARE(controller->status(), QStringLiteral("英語の字幕を1件作成しました"));
    QCOMPARE(controller->progress(), 1.0);
    QStringList captions;
    for (const QJsonValue& value : project->editSession().composition().value("clips").toArray()) {
        const QJsonObject clip = value.toObject();
        // The title placed by init() is a text clip too and must not be counted as a caption.
        if (clip.value("type") == "text" && clip.value("id") != textClip)
            captions << QStringLiteral("%1@%2+%3 track %4 karaoke %5")
                            .arg(clip.value("text").toString())
                            .arg(clip.value("start").toInt())
                            .arg(clip.value("duration").toInt())
                            .arg(clip.value("track").toInt())
                            .arg(clip.value("karaoke")["words"].toArray().size());
    }
    QCOMPARE(captions, QStringList{"Well, it is fine today.@0+60 track 2 karaoke 3"});
    // A translation makes captions only; the asset gets no transcript from it.
    QVERIFY(transcriptOf(audioClip).isEmpty());
}

void TestTranscribeController::failedTranslationLeavesNoTrace()
{
    auto controller = makeController();
    // Set after the controller was made: the value counts when the child is started.
    qputenv("WHISPER_STANDIN_SCENARIO", "fail");
    QVERIFY(controller->beginTranslation(audioClip, "word"));
    QVERIFY(waitIdle(*controller));
    QVERIFY(controller->status().startsWith("文字起こしに失敗しました"));
    qputenv("WHISPER_STANDIN_SCENARIO", "japanese");
    // The same controller runs again. Anything left from the failed translation would show as -tr
    // in the arguments or as captions in place of the transcript.
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    QCOMPARE(transcriptOf(audioClip).size(), 3);
    // The failed translation placed no caption.
    int texts = 0;
    for (const QJsonValue& value : project->editSession().composition().value("clips").toArray())
        texts += value["type"].toString() == "text";
    // The one text clip left is the title from init().
    QCOMPARE(texts, 1);
    QVERIFY(!runs().at(1).value("args").toArray().contains("-tr"));
}

void TestTranscribeController::preparationPhase()
{
    // Every file already in the folder with its digest, no ready record: the
    // preparation verifies, unpacks the program (with its execute bit) and
    // records, without a byte from the network.
    const QString root = dir->filePath("runtime");
    // This removes the folder seeded by init() together with its ready record.
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    // The mode is octal and includes the type bits of a regular file, as zip stores Unix modes.
    // Without the execute bits the unpacked program could not be started.
    const QByteArray zip = fixtures::madeArchive(
        "make_zip.py", QJsonDocument(QJsonArray{QJsonObject{{"name", "Release/whisper-cli"},
                                                            {"data", QString::fromUtf8(fixtures::readAll(standInPath()))},
                                                            {"mode", 0100755}}}));
    QVERIFY(!zip.isEmpty());
    // Nothing is expected to answer here, so an attempt to download would fail the run instead of
    // passing unnoticed.
    const QUrl nowhere("https://127.0.0.1:9/never");
    SpeechRuntimeSetup setup;
    setup.catalogue.runtime = fixtures::servedFile("runtime.zip", nowhere, zip, "zip:bin");
    setup.catalogue.voiceActivity = fixtures::servedFile("vad.bin", nowhere, "voice");
    setup.catalogue.standard = fixtures::servedFile("standard.bin", nowhere, "standard model");
    setup.catalogue.light = fixtures::servedFile("light.bin", nowhere, "light model");
    fixtures::writeAll(root + "/runtime.zip", zip);
    fixtures::writeAll(root + "/vad.bin", "voice");
    // The light model is in the catalogue but not in the folder. The run still succeeds, which
    // shows that only the files of the chosen quality are required.
    fixtures::writeAll(root + "/standard.bin", "standard model");

    auto controller = makeController(setup);
    QVERIFY(!controller->prepared());
    StatusTrail trail(*controller);
    QVERIFY(controller->begin(audioClip));
    QCOMPARE(controller->status(), QStringLiteral("文字起こしエンジンを準備しています…"));
    QCOMPARE(controller->progress(), 0.0);
    QVERIFY(waitIdle(*controller));
    // Only the first five are compared, because the number of progress texts after them may vary.
    QCOMPARE(trail.seen.mid(0, 5), (QStringList{"文字起こしエンジンを準備しています…", "ファイルを確認しています…",
                                                "展開しています…", "準備できました", "音声を取り出しています…"}));
    QCOMPARE(controller->status(), QStringLiteral("3文の台本を作成しました"));
    QVERIFY(controller->prepared());
    QCOMPARE(controller->downloadMegabytes(), 0.0);
    QCOMPARE(runs().size(), 1);
    // The arguments begin with -m, so the second one is the model taken from this catalogue.
    QCOMPARE(runs().at(0).value("args").toArray().at(1).toString(), root + "/standard.bin");
}

void TestTranscribeController::cancelDuringPreparation()
{
    fixtures::UpdateServer server;
    QVERIFY(server.start());
    server.put("127.0.0.1", "/model.bin", "model");
    // The server accepts the request and then stalls, so the download is certainly still open when
    // cancel() comes.
    server.route("127.0.0.1", "/model.bin", {{"stall", true}});
    SpeechRuntimeSetup setup;
    setup.transfer.tls.setCaCertificates(server.trustedCertificates());
    const SpeechRuntimeFile model = fixtures::servedFile("model.bin", server.url("127.0.0.1", "/model.bin"), "model");
    // All three needed files are the same stalled one, so it does not matter which is fetched
    // first.
    setup.catalogue.runtime = setup.catalogue.voiceActivity = setup.catalogue.standard = model;
    auto controller = makeController(setup);
    QVERIFY(controller->begin(audioClip));
    // Cancelling before the request has arrived would test an earlier stage, not a running
    // transfer.
    QVERIFY(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 20000));
    controller->cancel();
    // cancel() only asks: the controller stays busy with this text until the transfer has ended,
    // and then shows the final one.
    QCOMPARE(controller->status(), QStringLiteral("中止しています…"));
    QVERIFY(waitIdle(*controller, 5000));
    QCOMPARE(controller->status(), QStringLiteral("中止しました"));
    QCOMPARE(controller->progress(), 0.0);
    QCOMPARE(project->messageText(), QStringLiteral("中止しました"));
    QVERIFY(runs().isEmpty());
}

void TestTranscribeController::releaseTarballEndToEnd()
{
    // Nothing prepared yet; the runtime comes as a Linux release packs it (the
    // program and its libraries in a folder of their own), through the release
    // host's redirect to its storage.
    const QString root = dir->filePath("runtime");
    QDir(root).removeRecursively();
    fixtures::UpdateServer server;
    QVERIFY(server.start());
    const QString host = QStringLiteral("127.0.0.1");
    // The modes are octal; just the program carries execute bits.
    const QJsonArray entries{
        QJsonObject{{"name", "whisper-bin-ubuntu-x64/whisper-cli"},
                    {"data", QString::fromUtf8(fixtures::readAll(standInPath()))},
                    {"mode", 0755}},
        QJsonObject{{"name", "whisper-bin-ubuntu-x64/libwhisper.so.1"}, {"data", "library"}, {"mode", 0644}}};
    const QByteArray tar = fixtures::madeArchive("make_tar.py", QJsonDocument(QJsonObject{{"entries", entries}}));
    server.put(host, "/storage/runtime.tar.gz", tar);
    server.route(host, "/releases/runtime.tar.gz",
                 {{"status", 302}, {"location", server.url(host, "/storage/runtime.tar.gz").toString()}});
    server.put(host, "/models/vad.bin", "voice");
    server.put(host, "/models/standard.bin", "standard model");
    SpeechRuntimeSetup setup;
    setup.transfer.tls.setCaCertificates(server.trustedCertificates());
    setup.catalogue.runtime =
        fixtures::servedFile("runtime.tar.gz", server.url(host, "/releases/runtime.tar.gz"), tar, "tar.gz:bin");
    setup.catalogue.voiceActivity = fixtures::servedFile("vad.bin", server.url(host, "/models/vad.bin"), "voice");
    setup.catalogue.standard =
        fixtures::servedFile("standard.bin", server.url(host, "/models/standard.bin"), "standard model");
    // Both qualities share one file, so the download does not depend on the stored choice.
    setup.catalogue.light = setup.catalogue.standard;

    // Taken before the run, to show that the library path is changed for the child alone.
    const QByteArray editorLibraryPath = qgetenv("LD_LIBRARY_PATH");
    auto controller = makeController(setup);
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    QCOMPARE(controller->status(), QStringLiteral("3文の台本を作成しました"));
    QCOMPARE(transcriptOf(audioClip).size(), 3);
    QVERIFY(controller->prepared());
    QCOMPARE(runs().size(), 1);
    // The program found in the release's folder runs with its own libraries
    // first; the editor's own search path stays as it was.
    const QString folder = root + "/bin/whisper-bin-ubuntu-x64";
    QCOMPARE(runs().at(0).value("program").toString(), folder + "/whisper-cli");
    const QStringList libraryPath = runs().at(0).value("libraryPath").toString().split(u':');
    QCOMPARE(libraryPath.first(), folder);
    // The dynamic linker reads an empty entry as the current directory. One would appear if a
    // colon were added although the editor's own variable is empty.
    QVERIFY(!libraryPath.contains(QString()));
    QCOMPARE(qgetenv("LD_LIBRARY_PATH"), editorLibraryPath);
}

void TestTranscribeController::progressLine()
{
    qputenv("WHISPER_STANDIN_SCENARIO", "hang");
    auto controller = makeController();
    QVERIFY(controller->begin(audioClip));
    QVERIFY(QTest::qWaitFor([&] { return controller->status() == QStringLiteral("文字起こし中… 45%"); }, 30000));
    // Recognition fills the stretch from 0.1 to 0.98, so 45% of it gives 0.1 + 0.396 = 0.496.
    QCOMPARE(controller->progress(), 0.1 + 0.88 * 0.45);
    controller->cancel();
    QVERIFY(waitIdle(*controller, 5000));
    QCOMPARE(controller->status(), QStringLiteral("文字起こしを中止しました"));
    QCOMPARE(project->messageText(), QStringLiteral("文字起こしを中止しました"));
    QCOMPARE(controller->progress(), 0.0);
}

void TestTranscribeController::cancelDuringExtraction()
{
    auto controller = makeController();
    QVERIFY(controller->begin(videoClip));
    QCOMPARE(controller->status(), QStringLiteral("音声を取り出しています…"));
    // No event loop runs between begin() and this call, so the extraction cannot have finished.
    // The empty log below shows that the recognition program was not started afterwards.
    controller->cancel();
    QVERIFY(waitIdle(*controller, 10000));
    QCOMPARE(controller->status(), QStringLiteral("文字起こしを中止しました"));
    QVERIFY(runs().isEmpty());
}

void TestTranscribeController::failures_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected");
    const QString failed = QStringLiteral("文字起こしに失敗しました");
    // %1 stands for the runtime folder. Data functions run before init(), so the folder of the row
    // does not exist yet and is filled in by the test.
    QTest::newRow("error line with a line break after it")
        << "fail" << failed + "：whisper_init: failed to load model '" + "%1/ggml-large-v3-turbo-q5_0.bin'";
    // With no output there is no detail, and the colon is left out as well.
    QTest::newRow("no output at all") << "silent" << failed;
    // The last line the program wrote is quoted even when it is only a progress line.
    QTest::newRow("killed by a signal") << "crash" << failed + "：whisper_print_progress_callback: progress =  10%";
    // "last: " and 194 letters make exactly the 200 characters that a quoted line may have.
    QTest::newRow("more than 1 MiB of output") << "flood" << failed + "：last: " + QString(194, u'y');
    QTest::newRow("only descriptions") << "bracketed" << "話している声が見つかりませんでした";
    // Opening a FIFO that nobody writes to would block, so the result must be recognised as no
    // regular file before it is read. The huge one is refused in the same way.
    QTest::newRow("result is a FIFO") << "fifo" << failed;
    QTest::newRow("result of 1 GiB") << "huge" << failed;
}

void TestTranscribeController::failures()
{
    QFETCH(QString, scenario);
    QFETCH(QString, expected);
    // Rows without the placeholder are left alone, since arg() warns when there is nothing to
    // replace.
    if (expected.contains("%1"))
        expected = expected.arg(dir->filePath("runtime"));
    qputenv("WHISPER_STANDIN_SCENARIO", scenario.toUtf8());
    auto controller = makeController();
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    // The detail after the full-width colon is cut at 200 characters, which a long temporary path
    // can exceed. Without a colon indexOf gives -1, and left(200) keeps the whole short text.
    QCOMPARE(controller->status(), expected.left(expected.indexOf(u'：') + 1 + 200));
    QCOMPARE(project->messageText(), controller->status());
    QCOMPARE(controller->progress(), 0.0);

    // ffmpeg's own failure names its last line too.
    const QString broken = dir->filePath("broken.wav");
    fixtures::writeAll(broken, "not a sound file at all");
    // The same controller goes on after its failure, now with the asset pointing at the broken
    // file. The other assets are written back unchanged.
    const QString assetId = fixtures::clipById(project->editSession(), audioClip).value("assetId").toString();
    QJsonArray assets = project->editSession().document().value("assets").toArray();
    for (int i = 0; i < assets.size(); ++i) {
        QJsonObject asset = assets.at(i).toObject();
        if (asset.value("id").toString() == assetId)
            asset["path"] = broken;
        assets[i] = asset;
    }
    fixtures::setDocumentKey(project->editSession(), "assets", assets);
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    QVERIFY2(controller->status().startsWith("音声を取り出せませんでした："), qPrintable(controller->status()));
    QVERIFY(controller->status().contains("broken.wav"));
}

void TestTranscribeController::outputTailBounded()
{
    QByteArray tail;
    appendOutputTail(tail, QByteArray(1048576, 'a'));
    // Exactly 1 MiB is still kept whole. Only the append that exceeds it cuts the buffer, and then
    // down to the last 64 KiB, so not every append has to move data.
    QCOMPARE(tail.size(), 1048576);
    appendOutputTail(tail, "b\nlast line\n");
    QCOMPARE(tail.size(), 65536);
    QVERIFY(tail.endsWith("b\nlast line\n"));
    // The line break at the end does not make an empty last line.
    QCOMPARE(lastOutputLine(tail), QStringLiteral("last line"));
    QCOMPARE(lastOutputLine("  \n"), QString());
    // A long line is limited to 200 characters, the same cap that the failure texts show.
    QCOMPARE(lastOutputLine(QByteArray(300, 'z')), QString(200, u'z'));
}

void TestTranscribeController::invalidUtf8Result()
{
    qputenv("WHISPER_STANDIN_SCENARIO", "invalid");
    auto controller = makeController();
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    const QJsonArray segments = transcriptOf(audioClip);
    QCOMPARE(segments.size(), 1);
    // Invalid bytes in the result do not discard it: the sentence comes through readable and keeps
    // both of its words.
    QCOMPARE(segments.at(0).toObject().value("t").toString(), QStringLiteral("日本語です。"));
    QCOMPARE(segments.at(0).toObject().value("w").toArray().size(), 2);
}

void TestTranscribeController::anotherProjectOpened()
{
    auto controller = makeController();
    bool renewed = false;
    connect(controller.get(), &TranscribeController::changed, this, [&] {
        if (!renewed && controller->status().startsWith("文字起こし中…")) {
            // Set before the new project is made, so a change signalled meanwhile cannot enter
            // this branch again.
            renewed = true;
            project->newProject();
        }
    });
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    QVERIFY(renewed);
    // The run itself finishes normally. Its result is dropped because the clip it was started for
    // belongs to a project that is no longer open.
    QCOMPARE(controller->status(), QStringLiteral("別のプロジェクトを開いたため、文字起こしの結果を適用しませんでした"));
    QCOMPARE(project->messageText(), controller->status());
}

void TestTranscribeController::twoRunsInTheirOwnFolders()
{
    auto controller = makeController();
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    QCOMPARE(controller->status(), QStringLiteral("3文の台本を作成しました"));
    QVERIFY(controller->begin(videoClip, "en"));
    QVERIFY(waitIdle(*controller));
    // Not Japanese: nothing is split off.
    QCOMPARE(controller->status(), QStringLiteral("2文の台本を作成しました"));
    QCOMPARE(runs().size(), 2);
    // Each run gets a folder of its own, even from the same controller, so a second run cannot
    // pick up the first one's result.
    QVERIFY(runs().at(0).value("cwd") != runs().at(1).value("cwd"));
}

void TestTranscribeController::programWithoutExecuteBit()
{
    QFile::setPermissions(programPath(), QFile::ReadOwner | QFile::WriteOwner);
    auto controller = makeController();
    // The ready record is still there, so begin() accepts the run. The fault shows only when the
    // program is to be started.
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller, 30000));
    QCOMPARE(controller->status(),
             QStringLiteral("文字起こしエンジンを起動できませんでした。もう一度実行すると準備し直します"));
    QCOMPARE(project->messageText(), controller->status());
    // Dropping the record makes the next run prepare the folder again, as the message promises.
    QVERIFY(!QFile::exists(dir->filePath("runtime/ready.json")));
    QVERIFY(!controller->prepared());
    QVERIFY(runs().isEmpty());
}

void TestTranscribeController::programMissing()
{
    QFile::remove(programPath());
    auto controller = makeController();
    QVERIFY(controller->begin(audioClip));
    QVERIFY(waitIdle(*controller));
    // A missing program has a text of its own, but the record is dropped just the same.
    QCOMPARE(controller->status(),
             QStringLiteral("文字起こしエンジンが見つかりません。もう一度実行すると準備し直します"));
    QVERIFY(!QFile::exists(dir->filePath("runtime/ready.json")));
}

void TestTranscribeController::relativeRootNeverReady()
{
    const QString previous = QDir::currentPath();
    // From here the relative name "runtime" leads to the folder seeded as ready. It still must not
    // count, since its meaning would change with the current directory.
    QDir::setCurrent(dir->path());
    qputenv("STUDIO_WHISPER_ROOT", "runtime");
    auto controller = makeController();
    // The results are kept and checked only after the directory is restored, because a failing
    // QVERIFY returns at once.
    const bool prepared = controller->prepared();
    const bool started = controller->begin(audioClip);
    const bool idle = waitIdle(*controller);
    QDir::setCurrent(previous);
    QVERIFY(!prepared);
    QVERIFY(started);
    QVERIFY(idle);
    QCOMPARE(controller->status(), QStringLiteral("保存先を作成できません"));
    QVERIFY(runs().isEmpty());
}

void TestTranscribeController::refusals()
{
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TranscribeController::changed);
    const QString noClip = QStringLiteral("文字起こしする動画・音声のクリップを選択してください");
    QVERIFY(!controller->begin("no such clip"));
    QCOMPARE(controller->status(), noClip);
    QCOMPARE(project->messageText(), noClip);
    // A refusal tells the view exactly once.
    QCOMPARE(changed.size(), 1);
    QVERIFY(!controller->begin(textClip));
    QCOMPARE(controller->status(), noClip);

    // A file that is gone, and a path that names no regular file.
    QJsonArray assets = project->editSession().document().value("assets").toArray();
    const QString assetId = fixtures::clipById(project->editSession(), audioClip).value("assetId").toString();
    // The device exists but is no regular file, and reading it would never end. The last path is
    // relative and is refused even though a file of that name exists in the media folder.
    for (const QString& path : {dir->filePath("gone.wav"), QStringLiteral("/dev/zero"), QStringLiteral("speech.wav")}) {
        for (int i = 0; i < assets.size(); ++i) {
            QJsonObject asset = assets.at(i).toObject();
            if (asset.value("id").toString() == assetId) {
                asset["path"] = path;
                // asset is a copy, so the array changes only when it is written back.
                assets[i] = asset;
            }
        }
        fixtures::setDocumentKey(project->editSession(), "assets", assets);
        QVERIFY(!controller->begin(audioClip));
        QCOMPARE(controller->status(), QStringLiteral("素材のファイルが見つかりません。素材の場所を再指定してください"));
    }

    qputenv("WHISPER_STANDIN_SCENARIO", "hang");
    // The video's asset was not touched above, so this run can start.
    QVERIFY(controller->begin(videoClip));
    // The refusal replaces the status text but leaves the running job alone, as the busy check
    // below confirms.
    QVERIFY(!controller->begin(videoClip));
    QCOMPARE(controller->status(), QStringLiteral("文字起こしを実行中です"));
    QVERIFY(!controller->beginTranslation(videoClip));
    QVERIFY(controller->busy());
    controller->cancel();
    QVERIFY(waitIdle(*controller, 10000));
}

void TestTranscribeController::qualityRules()
{
    auto controller = makeController();
    QCOMPARE(controller->quality(), QStringLiteral("standard"));
    QSignalSpy changed(controller.get(), &TranscribeController::changed);
    // Anything other than exactly "light" means standard. It is standard already, so nothing
    // changes and no signal is sent.
    controller->setQuality("Light");
    QCOMPARE(controller->quality(), QStringLiteral("standard"));
    QCOMPARE(changed.size(), 0);
    controller->setQuality("light");
    QCOMPARE(controller->quality(), QStringLiteral("light"));
    QCOMPARE(QSettings().value("transcribe/quality").toString(), QStringLiteral("light"));
    QCOMPARE(changed.size(), 1);
    // Here the same rule has an effect: the capitals switch from light back to standard, and that
    // is stored.
    controller->setQuality("LIGHT");
    QCOMPARE(controller->quality(), QStringLiteral("standard"));
    QCOMPARE(QSettings().value("transcribe/quality").toString(), QStringLiteral("standard"));

    // Only the exact stored text reads back as light.
    QSettings().setValue("transcribe/quality", "Light");
    // The stored text is read when a controller is made, hence a new one for each value.
    QCOMPARE(makeController()->quality(), QStringLiteral("standard"));
    QSettings().setValue("transcribe/quality", "light");
    QCOMPARE(makeController()->quality(), QStringLiteral("light"));
    QSettings().setValue("transcribe/quality", "standard");

    // While a run goes on, nothing changes and nothing is told.
    qputenv("WHISPER_STANDIN_SCENARIO", "hang");
    auto busy = makeController();
    QVERIFY(busy->begin(audioClip));
    // Created after begin(), so the signals of the start are not counted.
    QSignalSpy told(busy.get(), &TranscribeController::changed);
    busy->setQuality("light");
    QCOMPARE(busy->quality(), QStringLiteral("standard"));
    QCOMPARE(told.size(), 0);
    busy->cancel();
    QVERIFY(waitIdle(*busy, 10000));
}

void TestTranscribeController::destructorEndsTheChild()
{
    qputenv("WHISPER_STANDIN_SCENARIO", "hang");
    auto controller = makeController();
    QVERIFY(controller->begin(audioClip));
    // The child must really be running, or the destructor would have nothing to end.
    QVERIFY(QTest::qWaitFor([&] { return controller->status() == QStringLiteral("文字起こし中… 45%"); }, 30000));
    const QString work = runs().at(0).value("cwd").toString();
    QVERIFY(QFileInfo::exists(work));
    // No event loop runs after this line, so the destructor itself has to finish the clean-up,
    // including the work folder, before it returns.
    controller.reset();
    QVERIFY(!QFileInfo::exists(work));
}

QTEST_MAIN(TestTranscribeController)
#include "tst_transcribecontroller.moc"
