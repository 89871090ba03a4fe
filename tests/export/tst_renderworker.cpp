#include "exportfixtures.h"

#include "app/renderworker.h"
#include "document/validate.h"
#include "export/jobfolder.h"
#include "export/renderjob.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Studio;
using namespace exportfixtures;

namespace {

// One call of statusWritten, in the order of arrival. A job's last status has done set, and ok
// then tells success from failure.
struct Status {
    double progress;
    QString message;
    bool done;
    bool ok;
};

// One call of sampleRendered. The time is counted in frames, not seconds: samples of frame 1 have
// times from 1 up. A render count of 1 means the sample was drawn.
struct Sample {
    int frame;
    double time;
    int renders;
};

// The render worker of this process, with every status and sample recorded.
struct InProcessWorker {
    // Tests may change these services, such as the encoder's time limit, but have to do so before
    // run().
    RenderWorkerServices services = renderWorkerServices(true);
    QList<Status> statuses;
    QList<Sample> samples;
    // Optional hook for a test to interfere while the job runs, for example to cancel it or to
    // create a file at a chosen frame.
    std::function<void(int frame)> onSample;

    // The callbacks capture this object's address, so a worker must stay where it was built and
    // not be copied or moved.
    InProcessWorker()
    {
        services.statusWritten = [this](double progress, const QString& message, bool done, bool ok) {
            statuses.append({progress, message, done, ok});
        };
        services.sampleRendered = [this](int frame, double time, int renders) {
            // Recorded before the hook is called, so the frame at which a test interferes is
            // itself among the samples.
            samples.append({frame, time, renders});
            if (onSample)
                onSample(frame);
        };
    }
    // Blocks until the job has ended. The tests expect 0 for a finished export and 1 for a failed
    // or cancelled one.
    int run(const QString& folder) { return renderJob(folder, services); }
    QString last() const { return statuses.isEmpty() ? QString() : statuses.constLast().message; }
};

// The stand-in ffmpeg first on the search path, in one mode, while it lives.
struct StandInFfmpeg {
    // Saved by the member initializer, which runs before the constructor's body changes PATH; the
    // destructor needs the old value.
    QByteArray path = qgetenv("PATH");
    explicit StandInFfmpeg(const QByteArray& mode, const QString& log = {})
    {
        // Put in front and not in place of the old path, so other programs are still found.
        // Whatever needs the real ffmpeg has to run before this object exists.
        qputenv("PATH", QFile::encodeName(standInBin()) + ':' + path);
        qputenv("STUDIO_TEST_FFMPEG_MODE", mode);
        qputenv("STUDIO_TEST_FFMPEG_LOG", QFile::encodeName(log));
    }
    ~StandInFfmpeg()
    {
        qputenv("PATH", path);
        qunsetenv("STUDIO_TEST_FFMPEG_MODE");
        qunsetenv("STUDIO_TEST_FFMPEG_LOG");
    }
};

// Silent by default; the audio tests switch hasAudio on themselves. The 10 s length leaves room
// for the clips here, the longest of which show 1 s.
QJsonObject videoAsset(const QString& id, const QString& path)
{
    return QJsonObject{{"id", id},          {"type", "video"}, {"name", id}, {"path", path}, {"duration", 10},
                       {"fps", 30},         {"width", 64},     {"height", 64}, {"hasAudio", false}};
}

// Start and duration are in frames. Keys in extra replace the defaults, since insert() overwrites:
// passing a track of 1 turns the default 0 into 1.
QJsonObject clipOf(const QString& id, const QString& asset, int start, int duration, const QJsonObject& extra = {})
{
    QJsonObject clip{{"id", id}, {"type", "video"}, {"assetId", asset}, {"start", start}, {"duration", duration},
                     {"sourceIn", 0}, {"speed", 1}, {"track", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        clip.insert(it.key(), it.value());
    return clip;
}

// A clip that shows another composition instead of an asset; the nesting check is built from a
// chain of these.
QJsonObject nested(const QString& id, const QString& target, int duration)
{
    return QJsonObject{{"id", id},       {"type", "composition"}, {"compositionId", target}, {"start", 0},
                       {"duration", duration}, {"sourceIn", 0},         {"speed", 1},              {"track", 0}};
}

// Has a single video track, enough for clips on track 0. A test that uses track 1 must replace the
// tracks itself.
QJsonObject composition(const QString& id, const QJsonArray& clips, int duration = 30)
{
    return QJsonObject{{"id", id},
                       {"name", id},
                       {"duration", duration},
                       {"tracks", QJsonArray{QJsonObject{{"name", "v"}, {"type", "video"}}}},
                       {"clips", clips}};
}

// At 30/1 fps, 30 frames are exactly 1 s, which the removal rows rely on. Compositions are keyed
// by id, and the tests call the one to export "main".
QJsonObject documentOf(const QJsonArray& assets, const QJsonObject& compositions, const QJsonArray& luts = {})
{
    return QJsonObject{{"schemaVersion", 1}, {"name", "w"},   {"width", 64},         {"height", 64},
                       {"fpsNumerator", 30}, {"fpsDenominator", 1}, {"background", "#000000"}, {"assets", assets},
                       {"luts", luts},       {"compositions", compositions}};
}

} // namespace

class TestRenderWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startChecks_data();
    void startChecks();
    void encoderBeforeAudio();
    void audioOnly_data();
    void audioOnly();
    void frameStatuses();
    void motionBlurSamples();
    void cancelMidLoop();
    void encoderFaults_data();
    void encoderFaults();
    void finishWaitsWhileTheOutputGrows();
    void outputAppearsBeforeTheRename();
    void orientation_data();
    void orientation();
    void passedPicturesMatchDrawnFrames_data();
    void passedPicturesMatchDrawnFrames();
    void platforms();
    void killingTheWorkerKillsTheEncoder();
    void hostileRequest_data();
    void hostileRequest();
    void startUpRemovesWhatADeadEditorLeft();

private:
    // Job folders sit below jobs/ and outputs beside it, so the clean-up test can hand over the
    // jobs directory alone.
    QString job(const QString& name) const { return dir.filePath(QStringLiteral("jobs/") + name); }
    QString out(const QString& name) const { return dir.filePath(name); }
    // The worker executable on a job; its exit code.
    int runExecutable(const QString& folder, const QProcessEnvironment& environment);

    QTemporaryDir dir;
    QString media;
    QString cube;
};

// The media file is plain text on purpose: the start checks need it only to exist, and the audio
// test needs a file that ffmpeg cannot decode.
void TestRenderWorker::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    media = dir.filePath("present.mp4");
    QVERIFY(fixtures::writeAll(media, "not decoded by the checks"));
    cube = dir.filePath("good.cube");
    // A cube of size 2 needs 2 x 2 x 2 = 8 rows of colours. This one has all eight, while bad.cube
    // stops after the first.
    QVERIFY(fixtures::writeAll(cube, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"));
    QVERIFY(fixtures::writeAll(dir.filePath("bad.cube"), "LUT_3D_SIZE 2\n0 0 0\n"));
}

// Returns -1 for a worker that did not start or finish in time and -2 for one that crashed, so
// neither can be mistaken for the worker's own exit code 1.
int TestRenderWorker::runExecutable(const QString& folder, const QProcessEnvironment& environment)
{
    QProcess worker;
    worker.setProcessEnvironment(environment);
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(QStringLiteral(STUDIO_EXECUTABLE), {"--render-job", folder});
    if (!worker.waitForFinished(120000))
        return -1;
    return worker.exitStatus() == QProcess::NormalExit ? worker.exitCode() : -2;
}

// Each row is meant to stop at one particular check. Where a check has to let the job through, the
// clip carries the broken LUT, whose error then proves that the job got past it, without rendering
// anything.
void TestRenderWorker::startChecks_data()
{
    QTest::addColumn<QJsonObject>("request"); // empty: no request.json at all
    QTest::addColumn<bool>("withFfmpeg");
    QTest::addColumn<QString>("message");

    const QString missing = dir.filePath("missing.mp4");
    const QJsonArray luts{QJsonObject{{"id", "l1"}, {"path", cube}}, QJsonObject{{"id", "l2"}, {"path", dir.filePath("bad.cube")}}};
    const QJsonObject graded{{"lutId", "l2"}};
    auto request = [this](const QJsonObject& document, const QString& output = {}) {
        return QJsonObject{{"format", "mp4"}, {"project", document},
                           {"output", output.isEmpty() ? out("never.mp4") : output}};
    };
    const QJsonObject good = documentOf({videoAsset("a", media)}, {{"main", composition("main", {clipOf("c", "a", 0, 30)})}});
    const QString lutError = "LUTファイルを読み込めません: " + dir.filePath("bad.cube");

    // The expected text is taken from the validator itself, so the row checks that the worker
    // passes the reason on and does not depend on its wording.
    QString invalid;
    validateDocument({}, &invalid);
    QTest::newRow("no request") << QJsonObject() << true << "ジョブを読み込めません";
    QTest::newRow("invalid document") << QJsonObject{{"project", QJsonObject{}}, {"output", out("x.mp4")}} << true
                                      << invalid;
    QTest::newRow("existing output") << request(good, out("existing.mp4")) << true << "出力先に既存ファイルがあります";
    QTest::newRow("no ffmpeg") << request(good) << false << "FFmpegがありません";
    QTest::newRow("missing used asset")
        << request(documentOf({videoAsset("a", media), videoAsset("b", missing)},
                              {{"main", composition("main", {clipOf("c", "a", 0, 10), clipOf("d", "b", 10, 20)})}}))
        << true << "素材が見つかりません: " + missing;
    // The missing file belongs to an asset that no clip uses. Getting as far as the LUT error
    // shows that only assets in use are looked for.
    QTest::newRow("unused missing asset ignored")
        << request(documentOf({videoAsset("a", media), videoAsset("b", missing)},
                              {{"main", composition("main", {clipOf("c", "a", 0, 30, graded)})}}, luts))
        << true << lutError;
    // A graded clip whose removal's clean asset "b" is missing, from start seconds.
    auto removalFrom = [&](double start) {
        const QJsonObject removal{{"assetId", "b"}, {"start", start}, {"end", 8}, {"fps", 30}};
        return request(documentOf({videoAsset("a", media), videoAsset("b", missing)},
                                  {{"main", composition("main", {clipOf("c", "a", 0, 30,
                                                                        {{"lutId", "l2"}, {"removal", removal}})})}},
                                  luts));
    };
    // The clip shows 30 frames from source 0, that is 0 to 1 s. A removal from 5 to 8 s never
    // comes into view, so its missing clean file does not matter; one from 0.5 to 8 s overlaps, so
    // its file is required.
    QTest::newRow("removal outside the shown source ignored") << removalFrom(5) << true << lutError;
    QTest::newRow("overlapping removal named") << removalFrom(0.5) << true << "素材が見つかりません: " + missing;
    // Builds main, then c1 to c9, each holding the next. The innermost clip uses a missing asset,
    // so the nesting error also shows that the depth is judged before the files are looked for.
    QJsonObject deep{{"main", composition("main", {nested("n0", "c1", 30)})}};
    for (int level = 1; level <= 9; ++level) {
        const QString id = QStringLiteral("c%1").arg(level);
        deep[id] = composition(id, level < 9 ? QJsonArray{nested("n" + id, QStringLiteral("c%1").arg(level + 1), 30)}
                                             : QJsonArray{clipOf("leaf", "b", 0, 30)});
    }
    QTest::newRow("nesting 9 deep") << request(documentOf({videoAsset("b", missing)}, deep)) << true
                                    << "合成の循環参照、または8階層を超える入れ子です";
    // Both LUTs are in use here. The error names the second, so the first one loaded.
    QTest::newRow("a good LUT passes, a broken one stops")
        << request(documentOf({videoAsset("a", media)},
                              {{"main", composition("main", {clipOf("c", "a", 0, 10, {{"lutId", "l1"}}),
                                                             clipOf("d", "a", 10, 20, graded)})}},
                              luts))
        << true << lutError;
}

// Runs the real executable, so the exit code and the status file on disk are checked as an outside
// process would see them.
void TestRenderWorker::startChecks()
{
    QFETCH(QJsonObject, request);
    QFETCH(bool, withFfmpeg);
    QFETCH(QString, message);

    const QString folder = job(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder));
    // An empty request leaves the folder without a file, which is the "no request" case.
    if (!request.isEmpty())
        QVERIFY(writeJob(folder, request));
    // Written anew for each row, and compared at the end: no start check may touch a file that is
    // already at an output path.
    QVERIFY(fixtures::writeAll(out("existing.mp4"), "keep"));
    const QString log = folder + "/ffmpeg-calls.log";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The PATH is built from scratch, so an ffmpeg elsewhere on the system cannot help out;
    // without one, it names a directory that this test never creates.
    environment.insert("PATH", withFfmpeg ? standInBin() + ":/usr/bin:/bin" : dir.filePath("empty-bin"));
    environment.insert("STUDIO_TEST_FFMPEG_LOG", log);
    QCOMPARE(runExecutable(folder, environment), 1);
    const QJsonObject status = readStatus(folder);
    QCOMPARE(status.value("message").toString(), message);
    QCOMPARE(status.value("done").toBool(), true);
    QVERIFY(!status.value("ok").toBool());
    QCOMPARE(status.value("progress").toDouble(), 0.0);
    QVERIFY2(!QFileInfo::exists(log), qPrintable(fixtures::readAll(log)));
    QCOMPARE(fixtures::readAll(out("existing.mp4")), QByteArray("keep"));
}

void TestRenderWorker::encoderBeforeAudio()
{
    // Sound is not mixed yet: a mix before the encoder probe would say so.
    QJsonObject asset = videoAsset("a", media);
    // With sound switched on there is something to mix, and the text file would make that mix fail
    // with another message.
    asset["hasAudio"] = true;
    const QString folder = job("openh264");
    QVERIFY(writeJob(folder, {{"format", "mp4"},
                              {"encoder", "libopenh264"},
                              {"project", documentOf({asset}, {{"main", composition("main", {clipOf("c", "a", 0, 30)})}})},
                              {"output", out("openh264.mp4")}}));
    InProcessWorker worker;
    QCOMPARE(worker.run(folder), 1);
    QCOMPARE(worker.last(), QStringLiteral("指定したエンコーダーを利用できません"));
    // One status before the failure and the failure itself, so no audio status came in between.
    QCOMPARE(worker.statuses.size(), 2);
}

// The two rows fail at different points: one finds nothing to mix, the other starts a mix that
// ffmpeg then gives up.
void TestRenderWorker::audioOnly_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("audible");
    QTest::addColumn<QString>("message");
    QTest::newRow("m4a with nothing audible") << "m4a" << false << "書き出す音声がありません";
    // The mix's own ffmpeg cannot read the media: its words end the job.
    QTest::newRow("wav of undecodable media") << "wav" << true << "Invalid data found when processing input";
}

void TestRenderWorker::audioOnly()
{
    QFETCH(QString, format);
    QFETCH(bool, audible);
    QFETCH(QString, message);
    QJsonObject asset = videoAsset("a", media);
    asset["hasAudio"] = audible;
    const QString folder = job("audio-" + format);
    QVERIFY(writeJob(folder, {{"format", format},
                              {"project", documentOf({asset}, {{"main", composition("main", {clipOf("c", "a", 0, 30)})}})},
                              {"output", out("sound." + format)}}));
    // Planted before the run, so its absence afterwards shows that a failed job clears this file
    // away even if it came from an earlier run.
    QVERIFY(fixtures::writeAll(folder + "/audio-filter.txt", "left over"));
    InProcessWorker worker;
    QCOMPARE(worker.run(folder), 1);
    // Compared by content and not as a whole, because ffmpeg puts words of its own around the
    // error.
    QVERIFY2(worker.last().contains(message), qPrintable(worker.last()));
    QCOMPARE(worker.statuses.constFirst().message, QStringLiteral("音声をミックスしています"));
    QVERIFY(!QFileInfo::exists(folder + "/audio-filter.txt"));
}

// Follows a plain job from the first status to the finished file. Only the first five statuses are
// compared literally, as the last contains the elapsed time.
void TestRenderWorker::frameStatuses()
{
    const QString folder = job("three");
    QVERIFY(writeJob(folder, {{"project", redOverBlue(64, 64, 3)}, {"output", out("three.mp4")}}));
    InProcessWorker worker;
    QCOMPARE(worker.run(folder), 0);
    QStringList messages;
    QList<double> progress;
    for (const Status& s : std::as_const(worker.statuses)) {
        messages.append(s.message);
        progress.append(s.progress);
    }
    QCOMPARE(messages.mid(0, 5), (QStringList{"GPUエンコーダーを確認しています", "音声をミックスしています",
                                              "GPU合成 1 / 3 フレーム · libx264", "GPU合成 3 / 3 フレーム · libx264",
                                              "動画ファイルを仕上げています"}));
    // Frames fill the span from 0.03 to 0.97: after frame 1 of 3 it is 0.03 + 0.94 / 3, about
    // 0.343, and after frame 3 it is 0.97. Frame 2 is drawn but has no status of its own.
    QCOMPARE(progress.mid(0, 5), (QList<double>{0, 0.01, 0.03 + 0.94 / 3, 0.97, 0.98}));
    QVERIFY(QRegularExpression("^書き出し完了 · libx264 · \\d+\\.\\d秒$").match(worker.last()).hasMatch());
    QCOMPARE(worker.statuses.constLast().progress, 1.0);
    QVERIFY(worker.statuses.constLast().done && worker.statuses.constLast().ok);
    // Without motion blur a frame is one sample.
    QCOMPARE(worker.samples.size(), 3);
    // Every frame is drawn once.
    for (const Sample& sample : std::as_const(worker.samples))
        QCOMPARE(sample.renders, 1);
    QVERIFY(QFileInfo::exists(out("three.mp4")));
    // Nothing of the job is left beside the output.
    QCOMPARE(QDir(dir.path()).entryList({".three*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    // No sound in the project: a video without an audio stream.
    QCOMPARE(ffprobe({"-show_entries", "stream=codec_type", "-of", "csv=p=0", out("three.mp4")}), QStringLiteral("video"));
}

// With motion blur a frame is the mean of several moments, so both the moments and the progress
// within a frame are checked.
void TestRenderWorker::motionBlurSamples()
{
    QJsonObject document = redOverBlue(64, 64, 2);
    document["motionBlur"] = QJsonObject{{"enabled", true}, {"samples", 8}, {"shutterAngle", 180.0}};
    const QString folder = job("blur");
    QVERIFY(writeJob(folder, {{"format", "prores"}, {"project", document}, {"output", out("blur.mov")}}));
    InProcessWorker worker;
    QCOMPARE(worker.run(folder), 0);
    // Two frames of 8 samples each.
    QCOMPARE(worker.samples.size(), 16);
    // A shutter of 180 of 360 degrees is open for half a frame, and each sample lies in the middle
    // of its eighth of that half: (0 + 0.5) / 8 x 0.5 = 0.03125 for the first, (7 + 0.5) / 8 x 0.5
    // = 0.46875 for the last.
    const QList<double> expected{0.03125, 0.09375, 0.15625, 0.21875, 0.28125, 0.34375, 0.40625, 0.46875};
    for (int i = 0; i < 16; ++i) {
        // Integer division gives the frame and the remainder the sample: index 9 is frame 1,
        // sample 1, at 1 + 0.09375.
        QCOMPARE(worker.samples.at(i).frame, i / 8);
        QCOMPARE(worker.samples.at(i).time, i / 8 + expected.at(i % 8));
        QCOMPARE(worker.samples.at(i).renders, 1);
    }
    QStringList sampleStatuses;
    QList<double> sampleProgress;
    for (const Status& s : std::as_const(worker.statuses)) {
        if (s.message.startsWith(QStringLiteral("モーションブラー"))) {
            sampleStatuses.append(s.message);
            sampleProgress.append(s.progress);
        }
    }
    // A status comes with samples 1 and 5, every fourth one, and not with each sample.
    QCOMPARE(sampleStatuses, (QStringList{"モーションブラー 1 / 2 フレーム · 1 / 8 サンプル",
                                          "モーションブラー 1 / 2 フレーム · 5 / 8 サンプル",
                                          "モーションブラー 2 / 2 フレーム · 1 / 8 サンプル",
                                          "モーションブラー 2 / 2 フレーム · 5 / 8 サンプル"}));
    // Counts the samples already finished out of 16: at frame 1, sample 5 there are 4, so 0.03 +
    // 0.94 x 4 / 16 = 0.265; at frame 2, sample 1 there are 8, which gives 0.5.
    QCOMPARE(sampleProgress, (QList<double>{0.03, 0.265, 0.5, 0.735}));
    QCOMPARE(worker.statuses.at(0).message, QStringLiteral("書き出し形式を準備しています"));
}

void TestRenderWorker::cancelMidLoop()
{
    const QString folder = job("cancel");
    QVERIFY(writeJob(folder, {{"project", redOverBlue(64, 64, 60)}, {"output", out("cancel.mp4")}}));
    InProcessWorker worker;
    // Asks for the cancel from inside the job, at a known frame, so the test does not depend on
    // how fast the machine renders.
    worker.onSample = [&](int frame) {
        if (frame == 10)
            requestJobCancel(folder);
    };
    QCOMPARE(worker.run(folder), 1);
    QCOMPARE(worker.last(), QStringLiteral("書き出しを中止しました"));
    // The request is noticed before another frame is rendered, so frame 10 stays the last of the
    // 60.
    QCOMPARE(worker.samples.constLast().frame, 10);
    QVERIFY(!QFileInfo::exists(out("cancel.mp4")));
    // A cancelled job leaves neither the output nor the partial file that the encoder was writing.
    QVERIFY(!QFileInfo::exists(partialOutputPath(out("cancel.mp4"), folder, "mp4")));
    // The encoder was killed: nothing writes the partial output any more.
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(partialOutputPath(out("cancel.mp4"), folder, "mp4")));
}

// Three ways for an encoder to fail: it exits early, it stops taking data, or it takes everything
// and does not exit. Each has its own message.
void TestRenderWorker::encoderFaults_data()
{
    QTest::addColumn<QByteArray>("mode");
    // The width decides whether the backlog can fill. 1280x720 frames have 3,686,400 bytes each,
    // so the fifth passes 16 MiB; all 30 frames at 64x36 come to only 276,480 bytes.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("dies") << QByteArray("die") << 64 << "動画エンコーダーが異常終了しました";
    // 3.7 MB frames: the backlog passes 16 MiB after a few.
    QTest::newRow("stops reading") << QByteArray("stall") << 1280 << "エンコーダーが停止しました";
    QTest::newRow("never finishes") << QByteArray("hang-finish") << 64
                                    << "書き出しを中止、またはエンコーダーがタイムアウトしました";
}

void TestRenderWorker::encoderFaults()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, size);
    QFETCH(QString, message);
    const QString folder = job("encoder-" + QString::fromLatin1(mode));
    const QString output = out("fault-" + QString::fromLatin1(mode) + ".mp4");
    // Derives a 16:9 height and rounds it down to an even number, as the 4:2:0 video format needs:
    // 64 gives 36 and 1280 gives 720.
    QVERIFY(writeJob(folder, {{"project", redOverBlue(size, size * 9 / 16 / 2 * 2, 30)}, {"output", output}}));
    StandInFfmpeg ffmpeg(mode);
    InProcessWorker worker;
    // Shortened from the service's own value so that the row with an encoder that never exits ends
    // quickly.
    worker.services.encoderFinishLimitMs = 1000;
    QCOMPARE(worker.run(folder), 1);
    QCOMPARE(worker.last(), message);
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(!QFileInfo::exists(partialOutputPath(output, folder, "mp4")));
}

void TestRenderWorker::finishWaitsWhileTheOutputGrows()
{
    // The stand-in writes for 2.4 s after the last frame: past the limit, but never quiet that long.
    const QString folder = job("slow-finish");
    QVERIFY(writeJob(folder, {{"project", redOverBlue(64, 64, 3)}, {"output", out("slow.mp4")}}));
    StandInFfmpeg ffmpeg("slow-finish");
    InProcessWorker worker;
    // The limit applies to the time without growth of the output and not to the whole finish;
    // otherwise this job would fail after 1 s.
    worker.services.encoderFinishLimitMs = 1000;
    QCOMPARE(worker.run(folder), 0);
    // Checks the size as well as the exit code, to show that the job waited for the end of the
    // writing before it put the file in place.
    QCOMPARE(QFileInfo(out("slow.mp4")).size(), 120);
}

// The start check has already found the path free when the file appears, so only the final step
// can protect it. That step must not overwrite, and it keeps the finished work under the partial
// name.
void TestRenderWorker::outputAppearsBeforeTheRename()
{
    const QString folder = job("taken");
    QVERIFY(writeJob(folder, {{"project", redOverBlue(64, 64, 3)}, {"output", out("taken.mp4")}}));
    InProcessWorker worker;
    worker.onSample = [&](int frame) {
        // Frames count from 0, so 2 is the last of three and the file appears as late as a sample
        // allows.
        if (frame == 2)
            fixtures::writeAll(out("taken.mp4"), "someone else's");
    };
    QCOMPARE(worker.run(folder), 1);
    QCOMPARE(worker.last(), QStringLiteral("出力ファイルの確定に失敗しました。作業ファイルは保持しています"));
    QCOMPARE(fixtures::readAll(out("taken.mp4")), QByteArray("someone else's"));
    QVERIFY(QFileInfo(partialOutputPath(out("taken.mp4"), folder, "mp4")).size() > 0);
}

// The rows differ in format and depth because pixels reach the encoder by different routes, and
// each route could turn the picture upside down on its own.
void TestRenderWorker::orientation_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("name");
    QTest::newRow("8-bit") << "mp4" << 8 << "eight.mp4";
    QTest::newRow("16-bit") << "prores" << 10 << "sixteen.mov";
    QTest::newRow("accumulated") << "prores4444" << 8 << "alpha.mov";
    QTest::newRow("accumulated 16-bit images") << "png" << 10 << "frames";
}

// The picture is red above and blue below, so a flipped export swaps the two colours.
void TestRenderWorker::orientation()
{
    QFETCH(QString, format);
    QFETCH(int, depth);
    QFETCH(QString, name);
    const QString folder = job("orientation-" + format);
    QVERIFY(writeJob(folder, {{"format", format}, {"depth", depth}, {"project", redOverBlue(64, 64, 2)}, {"output", out(name)}}));
    InProcessWorker worker;
    QCOMPARE(worker.run(folder), 0);
    // For PNG the output is a folder of numbered images, counted from 1 with six digits and named
    // after the folder.
    const QString file = format == QLatin1String("png") ? out(name) + "/" + name + "_000001.png" : out(name);
    const QByteArray pixels = decodedRgb(file);
    // Looks at x 32 in rows 8 and 56 of 64, far from the border at the middle, where lossy
    // compression may mix the colours.
    QVERIFY2(isRed(rgbAt(pixels, 64, 32, 8)), qPrintable(QString::number(pixels.size())));
    QVERIFY(isBlue(rgbAt(pixels, 64, 32, 56)));
    if (format == QLatin1String("png")) {
        QCOMPARE(QDir(out(name)).entryList(QDir::Files), (QStringList{name + "_000001.png", name + "_000002.png"}));
        // 16 bits per channel with alpha, in the big-endian order that PNG uses.
        QCOMPARE(ffprobe({"-show_entries", "stream=pix_fmt", "-of", "csv=p=0", file}), QStringLiteral("rgba64be"));
    }
}

// The second column lists the frames in which something lies over the picture; an empty list means
// that every frame is passed on undrawn.
void TestRenderWorker::passedPicturesMatchDrawnFrames_data()
{
    QTest::addColumn<QJsonArray>("above"); // clips on a second track over the picture
    QTest::addColumn<QList<int>>("drawn");  // the frames that must be drawn
    QTest::newRow("one picture over the canvas") << QJsonArray() << QList<int>();
    // Starts at frame 4 for 3 frames, so 4, 5 and 6 have to be blended; before and after, the
    // picture is alone again.
    QTest::newRow("a faded layer over it for a while")
        << QJsonArray{clipOf("faded", "noise", 4, 3, {{"track", 1}, {"params", QJsonObject{{"opacity", 0.5}}}})}
        << QList<int>{4, 5, 6};
    // Starts at frame 7 for 2 frames. This copy is opaque but shifted by 9, so it does not cover
    // the canvas, and frames 7 and 8 have to be drawn.
    QTest::newRow("a moved copy over it for a while")
        << QJsonArray{clipOf("moved", "noise", 7, 2, {{"track", 1}, {"params", QJsonObject{{"x", 9}}}})}
        << QList<int>{7, 8};
}

// A frame that is one opaque picture over the whole canvas goes to the encoder
// as decoded; the encoder gets the very bytes it gets when every frame is drawn.
void TestRenderWorker::passedPicturesMatchDrawnFrames()
{
    QFETCH(QJsonArray, above);
    QFETCH(QList<int>, drawn);
    constexpr int frames = 10;
    const QString source = out("noise64.mp4");
    if (!QFileInfo::exists(source)) {
        QProcess make;
        make.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=64x64:rate=30,noise=alls=20:allf=t+u", "-t", "1", "-c:v", "libx264",
                              "-pix_fmt", "yuv420p", source});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    }
    QJsonArray clips{clipOf("picture", "noise", 0, frames)};
    for (const QJsonValue& clip : std::as_const(above))
        clips.append(clip);
    QJsonObject main = composition("main", clips, frames);
    // The helper gives one track only, while the upper clips lie on track 1.
    main["tracks"] = QJsonArray{QJsonObject{{"name", "v1"}, {"type", "video"}}, QJsonObject{{"name", "v2"}, {"type", "video"}}};
    const QJsonObject document = documentOf({videoAsset("noise", source)}, {{"main", main}});

    // In this mode the output file holds the raw pixels sent to the encoder, so two jobs can be
    // compared byte for byte without a codec in between.
    StandInFfmpeg ffmpeg("capture");
    QList<QByteArray> sent;
    // The run with passing comes first and ends up at index 0 of sent, the run that draws
    // everything at index 1.
    for (const bool pass : {true, false}) {
        // The flag becomes 1 or 0 in the name, which keeps the two jobs of a row apart.
        const QString name = QStringLiteral("%1-%2").arg(QTest::currentDataTag()).arg(pass).replace(' ', '-');
        const QString folder = job(name);
        QVERIFY(writeJob(folder, {{"project", document}, {"output", out(name + ".mp4")}}));
        InProcessWorker worker;
        worker.services.passPictures = pass;
        QCOMPARE(worker.run(folder), 0);
        QList<int> renderedFrames;
        // A passed frame is reported as a sample too, with a render count other than 1. Both runs
        // therefore have 10 samples, and only the counts tell them apart.
        for (const Sample& sample : std::as_const(worker.samples)) {
            if (sample.renders == 1)
                renderedFrames.append(sample.frame);
        }
        QCOMPARE(worker.samples.size(), frames);
        if (pass)
            QCOMPARE(renderedFrames, drawn);
        else
            QCOMPARE(renderedFrames.size(), frames);
        sent.append(fixtures::readAll(out(name + ".mp4")));
    }
    // Four bytes per pixel make 16,384 bytes a frame, and 163,840 for all ten.
    constexpr qsizetype frameBytes = 64 * 64 * 4;
    QCOMPARE(sent.at(0).size(), frames * frameBytes);
    // Moving noise: every frame its own picture.
    QVERIFY(sent.at(0).left(frameBytes) != sent.at(0).mid(frameBytes, frameBytes));
    // Compared frame by frame so that a failure names the first frame that differs.
    for (int f = 0; f < frames; ++f)
        QVERIFY2(sent.at(0).mid(f * frameBytes, frameBytes) == sent.at(1).mid(f * frameBytes, frameBytes),
                 qPrintable(QStringLiteral("frame %1 differs").arg(f)));
}

// Without the three display variables the worker has to choose a platform by itself. With one
// forced on it, a failed start must still end in a proper status.
void TestRenderWorker::platforms()
{
    const QJsonObject document = redOverBlue(64, 64, 3);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");

    // No display at all: EGL without a surface.
    const QString headless = job("headless");
    QVERIFY(writeJob(headless, {{"project", document}, {"output", out("headless.mp4")}}));
    QCOMPARE(runExecutable(headless, environment), 0);
    // Counts the frames by decoding them, so the result does not rest on what the file's header
    // claims.
    QCOMPARE(ffprobe({"-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0",
                      out("headless.mp4")}),
             QStringLiteral("h264,64,64,3"));

    // A platform given from outside that cannot start ends the job, not the process.
    const QString xcb = job("xcb");
    QVERIFY(writeJob(xcb, {{"project", document}, {"output", out("xcb.mp4")}}));
    // There is no display for xcb to connect to. Qt normally aborts the process when its platform
    // cannot start, which would show here as -2; the job has to end with exit code 1 and a message
    // instead.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QCOMPARE(runExecutable(xcb, environment), 1);
    QCOMPARE(readStatus(xcb).value("message").toString(), QStringLiteral("GPUレンダラーを初期化できません"));
    QVERIFY(!QFileInfo::exists(out("xcb.mp4")));
}

void TestRenderWorker::killingTheWorkerKillsTheEncoder()
{
    const QString folder = job("killed");
    QVERIFY(writeJob(folder, {{"project", redOverBlue(64, 64, 300)}, {"output", out("killed.mp4")}}));
    const QString log = folder + "/ffmpeg-calls.log";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", standInBin() + ":" + environment.value("PATH"));
    environment.insert("STUDIO_TEST_FFMPEG_MODE", "stall");
    environment.insert("STUDIO_TEST_FFMPEG_LOG", log);
    QProcess worker;
    worker.setProcessEnvironment(environment);
    worker.start(QStringLiteral(STUDIO_EXECUTABLE), {"--render-job", folder});
    QVERIFY(worker.waitForStarted());

    // The encoder's line is the one that reads the pipe.
    qint64 encoder = 0;
    // The lambda is called again on each try, so the log is reread until the encoder's line is
    // there. A line starts with the process id, and the calls that do not read from the pipe are
    // skipped.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QByteArray& line : fixtures::readAll(log).split('\n')) {
                if (line.contains("pipe:0"))
                    encoder = line.split(' ').constFirst().toLongLong();
            }
            return encoder > 0;
        }(),
        30000);
    // On Linux this is SIGKILL, which gives the worker no chance to clean up, so the encoder's end
    // cannot depend on any code in the worker still running.
    worker.kill();
    QVERIFY(worker.waitForFinished());
    // Gone, or at most a zombie waiting for its new parent to reap it.
    auto alive = [encoder] {
        // The file is gone once the process has been reaped. Until then the state letter follows
        // the name in brackets, and Z marks a zombie, which counts as dead here.
        const QByteArray stat = fixtures::readAll(QStringLiteral("/proc/%1/stat").arg(encoder));
        return !stat.isEmpty() && !stat.contains(") Z ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(!alive(), 5000);
}

void TestRenderWorker::hostileRequest_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "FIFO";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    QTest::newRow("200 MB of JSON") << "200 MB of JSON";
}

// Whatever stands in place of request.json, the worker has to give up quickly, use little memory
// and still write a final status.
void TestRenderWorker::hostileRequest()
{
    QFETCH(QString, kind);
    // A slash in the row's name would make nested folders, so it becomes an underscore: "link to
    // /dev/zero" turns into "link-to-_dev_zero".
    const QString folder = job(QString(kind).replace(' ', '-').replace('/', '_'));
    QVERIFY(QDir().mkpath(folder));
    const QString request = folder + "/request.json";
    // Nobody opens the other end, so a plain blocking open for reading would wait for ever.
    if (kind == "FIFO") {
        QCOMPARE(::mkfifo(QFile::encodeName(request).constData(), 0600), 0);
    } else if (kind.startsWith("link")) {
        // This device never reports an end of file, so reading all of it would not stop.
        QVERIFY(QFile::link("/dev/zero", request));
    } else {
        QFile file(request);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text is well-formed JSON once it is closed below, so it can be refused for its size
        // but not for its syntax. The padding comes to 200 blocks of 1 MiB.
        file.write(R"({"format": "mp4", "output": "never.mp4", "padding": ")");
        const QByteArray block(1 << 20, 'a');
        for (int i = 0; i < 200; ++i)
            QCOMPARE(file.write(block), block.size());
        file.write("\"}");
    }

    // The worker as the editor starts it, its peak resident size measured by
    // the one process that waits for it.
    QProcess meter;
    meter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    // Python starts the worker as its only child and waits for it, so the peak taken from
    // RUSAGE_CHILDREN is the worker's. On Linux it is given in KiB. The two numbers printed are
    // the exit code and that peak.
    meter.start("/usr/bin/python3",
                {"-I", "-c",
                 "import resource, subprocess, sys\n"
                 "code = subprocess.run(sys.argv[1:]).returncode\n"
                 "print(code, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)",
                 QStringLiteral(STUDIO_EXECUTABLE), "--render-job", folder});
    QVERIFY(meter.waitForFinished(30000));
    const qint64 elapsed = clock.elapsed();
    const QList<QByteArray> answer = meter.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(answer.size(), 2);
    QCOMPARE(answer.at(0), QByteArray("1"));
    const qint64 peakKiB = answer.at(1).toLongLong();
    // The bound is 100 MiB, half the size of the large request, so a worker that read that file
    // whole would exceed it. A peak of 0 would mean that nothing was measured.
    QVERIFY2(peakKiB > 0 && peakKiB < 100 * 1024, qPrintable(QString::number(peakKiB)));
    // The time includes the start of Python and of the worker, so the limit leaves some room
    // beyond the refusal itself.
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    const QJsonObject status = readStatus(folder);
    // The same message as for a folder without any request, so the editor has one case to handle.
    QCOMPARE(status.value("message").toString(), QStringLiteral("ジョブを読み込めません"));
    QVERIFY(status.value("done").toBool());
    QVERIFY(!status.value("ok").toBool());
}

// Sets up two unfinished jobs, one abandoned and one still locked, and checks that the clean-up
// tells them apart by the lock.
void TestRenderWorker::startUpRemovesWhatADeadEditorLeft()
{
    // The editor died during the export: its worker went with it, killed.
    const QString dead = job("0d7a55d4-0000-4000-8000-000000000001");
    const QString output = out("orphan.mp4");
    // 3000 frames keep the job running long enough to be killed in the middle.
    QVERIFY(writeJob(dead, {{"project", redOverBlue(320, 240, 3000)}, {"output", output}}));
    const QString partial = partialOutputPath(output, dead, "mp4");
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(QStringLiteral(STUDIO_EXECUTABLE), {"--render-job", dead});
    QVERIFY(worker.waitForStarted());
    // Waits for real data in the partial file; a kill before that would leave nothing to clean up.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 60000);
    worker.kill();
    QVERIFY(worker.waitForFinished());
    QVERIFY(QFileInfo::exists(partial));
    // The killed worker could not close its status, so the job still looks as if it were running.
    QVERIFY(!readStatus(dead).value("done").toBool());

    // Another editor runs this one's export right now.
    const QString live = job("0d7a55d4-0000-4000-8000-000000000002");
    QVERIFY(writeJob(live, {{"format", "wav"}, {"project", redOverBlue(64, 64, 30)}, {"output", out("live.wav")}}));
    const QString livePartial = partialOutputPath(out("live.wav"), live, "wav");
    // No worker runs for this job; the file only has to be there, so that a clean-up that ignores
    // the lock is noticed.
    QVERIFY(fixtures::writeAll(livePartial, "still being written"));
    // Holding the lock is what marks a job as in use. It is released when this object goes out of
    // scope, so it has to live until the last check.
    QLockFile lock(jobLockPath(live));
    QVERIFY(lock.tryLock(0));

    // For the abandoned job this removes the partial file and closes the status as failed, so
    // nobody waits for it any longer.
    removeUnfinishedJobOutputs(dir.filePath("jobs"));
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY(!QFileInfo::exists(output));
    const QJsonObject status = readStatus(dead);
    QVERIFY(status.value("done").toBool());
    QVERIFY(!status.value("ok").toBool());
    QCOMPARE(status.value("message").toString(), QString("書き出しプロセスが異常終了しました。ジョブログを確認してください"));
    // The locked job keeps both its partial file and its open status.
    QCOMPARE(fixtures::readAll(livePartial), QByteArray("still being written"));
    QVERIFY(!readStatus(live).value("done").toBool());
}

// Supplies main() for this test program, separate from the one for the mattes.
QTEST_MAIN(TestRenderWorker)
#include "tst_renderworker.moc"
