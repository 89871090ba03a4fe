/*
 * Exports real video through a Project and checks the results with ffprobe and decoded pixels.
 * ffmpeg generates the source clips once, into a temporary folder that lives as long as the class,
 * while init() gives each test a fresh Project. A test loads a document, queues an export, lets
 * waitDone() turn the event loop until the job reaches the expected state, and then inspects the
 * output. Since the folder is shared between tests, each export uses a file name of its own: an
 * output that already exists would be refused.
 */
#include "exportfixtures.h"

#include "document/params.h"
#include "media/probe.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

using namespace Studio;
using namespace exportfixtures;

namespace {

// Returns an empty string when ffmpeg exits with 0, otherwise what it printed. Callers compare the
// result with QString(), so a failing test shows ffmpeg's own message; stderr is merged in for
// that reason.
QString run(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + arguments);
    ffmpeg.waitForFinished(120000);
    return ffmpeg.exitCode() == 0 ? QString() : QString::fromUtf8(ffmpeg.readAll());
}

// Reads the queue anew on every call, so the row is a snapshot and must be fetched again to see
// progress. An index past the end gives an empty map, whose state matches no job state.
QVariantMap entry(const Project& project, int index)
{
    const QVariantList queue = project.exportQueue();
    return index < queue.size() ? queue.at(index).toMap() : QVariantMap();
}

QJsonObject mediaClip(const QString& id, const QString& asset, int start, int duration)
{
    return QJsonObject{{"id", id},       {"type", "video"}, {"assetId", asset}, {"start", start},
                       {"duration", duration}, {"sourceIn", 0},   {"speed", 1},       {"track", 0}};
}

// A project over generated media files: one clip per file, end to end, each
// as long as its entry in frames (the last entry for the rest).
bool adoptMediaProject(Project& project, const QStringList& files, const QList<int>& frames, int width, int height)
{
    QJsonArray assets;
    QJsonArray clips;
    int start = 0;
    for (int i = 0; i < files.size(); ++i) {
        QString error;
        QJsonObject asset = probeMedia(files.at(i), &error);
        if (asset.isEmpty())
            return false;
        asset["id"] = QStringLiteral("asset%1").arg(i);
        assets.append(asset);
        // With four files and frames {60} the index stays at 0 and every clip is 60 long, giving
        // starts 0, 60, 120 and 180 and a duration of 240. The list needs at least one entry, or
        // the index would be -1.
        const int length = frames.at(std::min<qsizetype>(i, frames.size() - 1));
        clips.append(mediaClip(QStringLiteral("clip%1").arg(i), asset.value("id").toString(), start, length));
        start += length;
    }
    QJsonObject document = defaultDocument();
    document["width"] = width;
    document["height"] = height;
    document["assets"] = assets;
    // QJsonObject hands out copies, so the changed main composition has to be put back into
    // compositions, and that into the document, or the clips would be lost.
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    main["clips"] = clips;
    main["duration"] = start;
    compositions["main"] = main;
    document["compositions"] = compositions;
    QString error;
    return project.projectFiles().adoptDocument(document, QString(), &error);
}

// The render worker this process started; 0 while there is none.
pid_t renderWorker()
{
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QByteArray stat = fixtures::readAll("/proc/" + entry + "/stat");
        // The process name in parentheses may itself hold spaces or ')', so parsing starts after
        // the last one. From "4321 (a b) S 1234 ..." this leaves "S 1234 ...", where item 1 is the
        // parent's pid.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2).split(' ').value(1).toLongLong() != ::getpid())
            continue;
        // Arguments in cmdline are separated by NUL bytes, so the split allows an exact match and
        // passes over other children of this process.
        if (fixtures::readAll("/proc/" + entry + "/cmdline").split('\0').contains("--render-job"))
            return pid_t(entry.toLongLong());
    }
    return 0;
}

} // namespace

class TestExportFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void demo_data();
    void demo();
    void generatedMedia_data();
    void generatedMedia();
    void secondJobWaits();
    void cancel();
    void killedWorkerLeavesNoPartial();
    void rangeStartingAtACut();

private:
    bool waitDone(int index, const QString& state = QStringLiteral("done"), int timeout = 120000);
    QString out(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<Project> project;
    QString testsrc;
    QString red;
    QString blue;
};

void TestExportFlow::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    testsrc = dir.filePath("testsrc.mp4");
    red = dir.filePath("red.mp4");
    blue = dir.filePath("blue.mp4");
    QCOMPARE(run({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30", "-t", "2", "-c:v", "libx264", "-pix_fmt",
                  "yuv420p", testsrc}),
             QString());
    // Five seconds give 150 frames, enough for the 123 of red and 27 of blue in
    // rangeStartingAtACut(). With plain colours one pixel tells which clip a frame came from.
    for (const auto& [file, colour] : {std::pair{red, "red"}, std::pair{blue, "blue"}})
        QCOMPARE(run({"-f", "lavfi", "-i", QStringLiteral("color=%1:size=160x90:rate=30").arg(colour), "-t", "5",
                      "-c:v", "libx264", "-pix_fmt", "yuv420p", file}),
                 QString());
}

void TestExportFlow::init()
{
    project = fixtures::newProject();
    project->exportJobs().setWorkerProgram(QStringLiteral(STUDIO_EXECUTABLE));
}

void TestExportFlow::cleanup()
{
    // A test that fails midway can leave a job running, so it is stopped and waited for before the
    // project is destroyed.
    project->cancelExport();
    QTRY_VERIFY_WITH_TIMEOUT(!project->exporting(), 30000);
    project.reset();
}

// Polls the row until it shows the wanted state. That comparison comes first, so waiting for
// "failed" or "cancelled" can succeed; another final state ends the wait at once and logs the
// job's message.
bool TestExportFlow::waitDone(int index, const QString& state, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout) {
        const QString now = entry(*project, index).value("state").toString();
        if (now == state)
            return true;
        if (now == QLatin1String("done") || now == QLatin1String("failed") || now == QLatin1String("cancelled")) {
            qWarning().noquote() << "job" << index << now << entry(*project, index).value("message").toString();
            return false;
        }
        // Events are processed during this wait, which the project needs to notice what its worker
        // does. A plain sleep would block that.
        QTest::qWait(50);
    }
    return false;
}

void TestExportFlow::demo_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QSize>("size"); // requested, or none for the canvas
    QTest::newRow("mp4") << "mp4" << "demo.mp4" << "h264" << QSize();
    QTest::newRow("mp4 at a requested size") << "mp4" << "small.mp4" << "h264" << QSize(640, 360);
    QTest::newRow("prores") << "prores" << "demo.mov" << "prores" << QSize();
    QTest::newRow("png") << "png" << "demo-frames" << "png" << QSize();
}

void TestExportFlow::demo()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(QString, codec);
    QFETCH(QSize, size);
    project->loadDemo();
    QCOMPARE(project->duration(), 300);
    // The end is exclusive: 112 - 100 gives the 12 frames expected below.
    QVariantMap options{{"file", out(file)}, {"format", format}, {"range", "custom"}, {"start", 100}, {"end", 112}};
    if (size.isValid()) {
        options.insert("width", size.width());
        options.insert("height", size.height());
    }
    QVERIFY(project->queueExport(options));
    QVERIFY(project->exporting());
    QVERIFY(waitDone(0));
    QVERIFY(entry(*project, 0).value("message").toString().startsWith(QStringLiteral("書き出し完了")));
    const QSize expected = size.isValid() ? size : QSize(1920, 1080);
    if (format == QLatin1String("png")) {
        QCOMPARE(QDir(out(file)).entryList(QDir::Files).size(), 12);
        // Numbering starts at 1 even though the range starts at frame 100, so the last of the 12
        // files ends in _000012.
        QCOMPARE(ffprobe({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0",
                          out(file) + "/" + file + "_000012.png"}),
                 QStringLiteral("png,1920,1080"));
        return;
    }
    // With -count_frames ffprobe decodes the stream and counts, so the 12 does not rest on the
    // file's header. The first row expects h264,1920,1080,30/1,12.
    QCOMPARE(ffprobe({"-count_frames", "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                      "-of", "csv=p=0", out(file)}),
             QStringLiteral("%1,%2,%3,30/1,12").arg(codec).arg(expected.width()).arg(expected.height()));
}

void TestExportFlow::generatedMedia_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    QTest::newRow("mp4") << "mp4" << "media.mp4";
    QTest::newRow("prores") << "prores" << "media.mov";
    QTest::newRow("prores 4444") << "prores4444" << "alpha.mov";
    QTest::newRow("dnxhr") << "dnxhr" << "dnxhr.mov";
    QTest::newRow("png") << "png" << "media-frames";
}

void TestExportFlow::generatedMedia()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QVERIFY(adoptMediaProject(*project, {testsrc}, {45}, 320, 180));
    QVERIFY(project->queueExport({{"file", out(file)}, {"format", format}}));
    QVERIFY(waitDone(0));
    if (format == QLatin1String("png")) {
        QCOMPARE(QDir(out(file)).entryList(QDir::Files).size(), 45);
        return;
    }
    QCOMPARE(ffprobe({"-count_frames", "-show_entries", "stream=width,height,r_frame_rate,nb_read_frames", "-of",
                      "csv=p=0", out(file)}),
             QStringLiteral("320,180,30/1,45"));
    // The picture moves: the last frame is not the first.
    QVERIFY(decodedRgb(out(file), 0) != decodedRgb(out(file), 44));
}

void TestExportFlow::secondJobWaits()
{
    QVERIFY(adoptMediaProject(*project, {testsrc}, {30}, 320, 180));
    QVERIFY(project->queueExport({{"file", out("one.mp4")}}));
    QVERIFY(project->queueExport({{"file", out("two.mp4")}}));
    QCOMPARE(entry(*project, 0).value("state").toString(), QStringLiteral("running"));
    QCOMPARE(entry(*project, 1).value("state").toString(), QStringLiteral("queued"));
    QVERIFY(waitDone(0));
    // Nothing is called to start the second job; it has to follow by itself when the first ends.
    QVERIFY(waitDone(1));
    QVERIFY(QFileInfo::exists(out("one.mp4")));
    QVERIFY(QFileInfo::exists(out("two.mp4")));
}

void TestExportFlow::cancel()
{
    QVERIFY(adoptMediaProject(*project, {testsrc, testsrc, testsrc, testsrc}, {60}, 640, 360));
    QVERIFY(project->queueExport({{"file", out("cancelled.mp4")}}));
    // Progress above 0.05 shows that rendering is under way, so the cancel meets a job with work
    // already done out of its 240 frames.
    QTRY_VERIFY_WITH_TIMEOUT(project->exportProgressValue() > 0.05, 60000);
    project->cancelExport();
    QVERIFY(waitDone(0, QStringLiteral("cancelled")));
    QCOMPARE(entry(*project, 0).value("message").toString(), QStringLiteral("書き出しを中止しました"));
    QVERIFY(!QFileInfo::exists(out("cancelled.mp4")));
    // Dot files are listed only with QDir::Hidden. Without it a leftover partial file would go
    // unnoticed.
    QCOMPARE(QDir(dir.path()).entryList({".cancelled*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestExportFlow::killedWorkerLeavesNoPartial()
{
    QVERIFY(adoptMediaProject(*project, {testsrc, testsrc, testsrc, testsrc}, {60}, 640, 360));
    QVERIFY(project->queueExport({{"file", out("killed.mp4")}}));
    const QStringList partial{".killed.mp4.*.partial.mp4"};
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(dir.path()).entryList(partial, QDir::Files | QDir::Hidden).isEmpty(), 60000);
    const pid_t worker = renderWorker();
    // kill() with pid 0 signals the caller's whole process group, the test included, so a missing
    // worker must stop the test here.
    QVERIFY(worker > 0);
    // SIGKILL cannot be caught, so the worker gets no chance to tidy up, and its partial file has
    // to be removed by someone else.
    QCOMPARE(::kill(worker, SIGKILL), 0);
    QVERIFY(waitDone(0, QStringLiteral("failed")));
    QCOMPARE(entry(*project, 0).value("message").toString(),
             QStringLiteral("書き出しプロセスが異常終了しました。ジョブログを確認してください"));
    QVERIFY(!QFileInfo::exists(out("killed.mp4")));
    QCOMPARE(QDir(dir.path()).entryList({".killed*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestExportFlow::rangeStartingAtACut()
{
    // 123 / 30 seconds times 30 lands a hair below frame 123.
    QVERIFY(adoptMediaProject(*project, {red, blue}, {123, 27}, 160, 90));
    // Red fills frames 0 to 122 and blue starts at 123. A start truncated after the trip through
    // seconds would become 122, and the first exported frame would be red.
    QVERIFY(project->queueExport({{"file", out("cut.mp4")}, {"range", "custom"}, {"start", 123}, {"end", 126}}));
    QVERIFY(waitDone(0));
    const QByteArray first = decodedRgb(out("cut.mp4"), 0);
    const Rgb centre = rgbAt(first, 160, 80, 45);
    QVERIFY2(isBlue(centre), qPrintable(QStringLiteral("%1 %2 %3").arg(centre.r).arg(centre.g).arg(centre.b)));
}

QTEST_MAIN(TestExportFlow)
#include "tst_exportflow.moc"
