// Stabilisation: the request, the refusals, the result line and the clip's
// new source through the stand-in runtime, cancelling the script with its
// ffmpeg, and the shipped "stabilize.py" on a generated shaky clip.
#include "tasks/taskfixtures.h"

#include "common/sessionfixture.h"
#include "project/projectfixtures.h"
#include "tasks/mediatasks.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Studio;
using taskfixtures::standInRuntime;
using taskfixtures::Variable;

namespace {

// The mean luma difference between consecutive frames of the middle of file.
double frameMotion(const QString& file, const QString& folder)
{
    const QString values = folder + "/motion.txt";
    // Both measurements of a test write to the same file name, so the old values go first and
    // cannot be read as the result of a later run.
    QFile::remove(values);
    // tblend replaces each picture with its difference from the one before, and signalstats prints
    // the mean brightness of that. The crop keeps the centre half in each direction, so borders
    // moved or filled by the stabiliser do not count as motion.
    if (!taskfixtures::makeMedia({"-i", file, "-vf",
                                  "crop=iw/2:ih/2,tblend=all_mode=difference,signalstats,"
                                  "metadata=print:key=lavfi.signalstats.YAVG:file="
                                      + values,
                                  "-f", "null", "-"}))
        return -1;
    double sum = 0;
    int count = 0;
    for (const QByteArray& line : fixtures::readAll(values).split('\n')) {
        if (!line.startsWith("lavfi.signalstats.YAVG="))
            continue;
        // 23 is the length of the prefix "lavfi.signalstats.YAVG=", so the number after it
        // remains. Other lines that the filter prints are skipped above.
        sum += line.mid(23).toDouble();
        ++count;
    }
    // Fewer than two values are no measurement and give -1, as a failed ffmpeg run does. Callers
    // must rule out negative results before comparing.
    return count > 1 ? sum / count : -1;
}

// A process counts as gone when it has no /proc entry or is a zombie, since one that has ended
// keeps its entry until its parent collects it.
bool processGone(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    // In "123 (sleep) Z 1" the third field is the state. This relies on a command name without
    // spaces, as a space would shift the fields.
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 2 && fields.at(2) == "Z";
}

} // namespace

class StabilizeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 2 s at 30 frames per second give the 60 frames that place() lays out. The sound is needed
    // for the linked audio clip.
    void initTestCase()
    {
        QVERIFY(media.isValid());
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-f",
                                         "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                         "-c:a", "aac", "-shortest", media.filePath("clip.mp4")}));
    }

    // A smoothness of -1 stands for a call with the defaults. The column "sent" is what the script
    // must receive: 0 is raised to 1 and 500 is lowered to 300.
    void requestAndResult_data()
    {
        QTest::addColumn<QString>("play");
        QTest::addColumn<int>("smoothness");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("defaults, zoom 1.08") << "zoom=1.08" << -1 << 30
                                             << "手ぶれを補正しました（はみ出しを隠すため 108% に拡大）";
        // 1.0005 is 100% when rounded, so the message leaves out the enlargement, unlike 1.08,
        // which is reported as 108%.
        QTest::newRow("zoom 1.0005 plain") << "zoom=1.0005" << 0 << 1 << "手ぶれを補正しました";
        QTest::newRow("the first of two result lines") << "two" << 500 << 300
                                                       << "手ぶれを補正しました（はみ出しを隠すため 120% に拡大）";
        // A run that reports no result line still counts as a success, with the plain message.
        QTest::newRow("no result line") << "noresult" << 30 << 30 << "手ぶれを補正しました";
    }
    void requestAndResult()
    {
        QFETCH(QString, play);
        QFETCH(int, smoothness);
        QFETCH(int, sent);
        QFETCH(QString, message);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        // 15 frames at speed 2 cover 15 / 30 × 2 = 1 s of source, from 0.5 to 1.5 s. These numbers
        // return in the request's start and duration below.
        const QString asset = place(*project, {{"speed", 2}, {"duration", 15}, {"sourceIn", 0.5}});
        // The log is named after the play, which differs in each row, so exactly one line is
        // expected in it.
        const QString log = media.filePath(play + ".requests");
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable record("RUNTIME_STANDIN_RECORD", log);
        Variable behaviour("RUNTIME_STANDIN_PLAY", play);
        QVERIFY(smoothness < 0 ? project->stabilizeClip("v1") : project->stabilizeClip("v1", smoothness, "none", "lock"));
        QCOMPARE(project->mediaStatusText(), QString("手ぶれを補正しています"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), message);

        const QList<QJsonObject> runs = fixtures::jsonLines(log);
        QCOMPARE(runs.size(), 1);
        const QJsonObject run = runs.first();
        QCOMPARE(run.value("isolated").toInt(), 1);
        const QJsonArray argv = run.value("argv").toArray();
        QCOMPARE(argv.at(0).toString(), standInRuntime() + "/stabilize.py");
        QCOMPARE(argv.at(1).toString(), QString("--request"));
        const QString requestPath = argv.at(2).toString();
        // The request file must be gone once the task has ended; its content is checked through
        // the copy in the log.
        QVERIFY(!QFileInfo::exists(requestPath));
        const QJsonObject request = run.value("request").toObject();
        QCOMPARE(requestPath, request.value("output").toString() + ".json");
        QCOMPARE(request.value("smoothness").toInt(), sent);
        QCOMPARE(request.value("crop").toString(), QString(smoothness < 0 ? "auto" : "none"));
        QCOMPARE(request.value("mode").toString(), QString(smoothness < 0 ? "smooth" : "lock"));
        QCOMPARE(request.value("start").toDouble(), 0.5);
        QCOMPARE(request.value("duration").toDouble(), 1.0);
        QCOMPARE(request.value("fps").toDouble(), 30.0);
        QCOMPARE(request.value("audio").toBool(), true);
        QVERIFY(request.value("output").toString().endsWith("-stabilized.mkv"));

        // The stabilised file becomes a second asset after the original, which stays in the
        // project.
        const QJsonObject copy = session.document()["assets"][1].toObject();
        QCOMPARE(copy.value("path").toString(), request.value("output").toString());
        QCOMPARE(copy.value("name").toString(), session.document()["assets"][0]["name"].toString() + "（手ぶれ補正）");
        const QJsonObject clip = fixtures::clipById(session, "v1");
        QCOMPARE(clip.value("assetId").toString(), copy.value("id").toString());
        // The new file holds just the part that was used, so the clip now starts at its beginning.
        // Speed and duration stay as they were: 1 s at speed 2 still fills 15 frames.
        QCOMPARE(clip.value("sourceIn").toDouble(), 0.0);
        QCOMPARE(clip.value("speed").toDouble(), 2.0);
        QCOMPARE(clip.value("duration").toInt(), 15);
        // The clip remembers the smoothness as it was asked for, 0 or 500, not the limited value
        // sent to the script. The source asset and its old start are kept beside it.
        QCOMPARE(clip.value("stabilized").toObject(),
                 QJsonObject({{"smoothness", smoothness < 0 ? 30 : smoothness},
                              {"crop", smoothness < 0 ? "auto" : "none"},
                              {"mode", smoothness < 0 ? "smooth" : "lock"},
                              {"sourceAsset", asset},
                              {"sourceIn", 0.5}}));
        // The separated sound keeps the source.
        QCOMPARE(fixtures::clipById(session, "a1").value("assetId").toString(), asset);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("crop");
        QTest::addColumn<QJsonObject>("members");
        QTest::addColumn<QString>("message");
        // Option names are case-sensitive, and an unknown one is refused without a message.
        QTest::newRow("crop Auto") << "standin" << "Auto" << QJsonObject() << "";
        // An empty timeRemap, like the empty reframe in the next row, is enough: the presence of
        // the member decides, not its content.
        QTest::newRow("time remap") << "standin" << "auto" << QJsonObject{{"timeRemap", QJsonArray{}}}
                                    << "時間カーブを解除してからこの操作を行ってください";
        QTest::newRow("analysis") << "standin" << "auto" << QJsonObject{{"reframe", QJsonObject{}}}
                                  << "解析・切り抜き・消去を使用中の映像は、一度書き出して読み込み直してから手ぶれ補正してください";
        QTest::newRow("no runtime") << "empty" << "auto" << QJsonObject()
                                    << "手ぶれ補正のエンジンがありません。完全な配布パッケージを使用してください";
        QTest::newRow("no script") << "interpreter" << "auto" << QJsonObject()
                                   << "手ぶれ補正のエンジンがありません。完全な配布パッケージを使用してください";
        // 60 frames from 1.5 s would end at 3.5 s, past the end of the 2 s file.
        QTest::newRow("past the end") << "standin" << "auto" << QJsonObject{{"sourceIn", 1.5}}
                                      << "素材の範囲内にクリップをトリミングしてください";
    }
    void refusals()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, crop);
        QFETCH(QJsonObject, members);
        QFETCH(QString, message);
        QTemporaryDir folder;
        if (runtime == "interpreter") {
            QDir().mkpath(folder.filePath("bin"));
            QVERIFY(QFile::link("/usr/bin/python3", folder.filePath("bin/python3")));
        }
        Variable variable("STUDIO_TRACKING_RUNTIME", runtime == "standin" ? standInRuntime() : folder.path());
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, members);
        // Importing and placing may leave a message behind, and some rows expect an empty one.
        session.clearMessage();
        QVERIFY(!project->stabilizeClip("v1", 30, crop, "smooth"));
        QVERIFY(!project->mediaBusy());
        QCOMPARE(session.message(), message);
        // A sound clip and an unknown id get the same text. It appears in the rows without an
        // engine too, so the clip is checked before the runtime.
        for (const char* other : {"a1", "none"}) {
            QVERIFY(!project->stabilizeClip(other));
            QCOMPARE(session.message(), QString("手ぶれ補正する動画クリップを選択してください"));
        }
        // In the row "crop Auto" the clip and the runtime are in order, so there the capital
        // letter in the mode alone causes this refusal.
        QVERIFY(!project->stabilizeClip("v1", 30, "auto", "Lock"));
    }

    // The limit is tested from both sides: 1800 s × 30 = 54000 frames are accepted and 54001 are
    // refused.
    void thirtyMinutesAtMost()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, {{"duration", 1800 * 30 + 1}});
        QJsonObject document = session.document();
        QJsonArray assets = document.value("assets").toArray();
        QJsonObject asset = assets.at(0).toObject();
        // The document is told that the asset lasts 4000 s, since a clip this long would otherwise
        // run past the end of the 2 s file and be refused for that reason.
        asset["duration"] = 4000;
        assets[0] = asset;
        document["assets"] = assets;
        fixtures::setDocument(session, document);
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        // The accepted run is made to fail at once. Its error text shows that the request got past
        // the length check and reached the script.
        Variable behaviour("RUNTIME_STANDIN_PLAY", "fail");
        QVERIFY(!project->stabilizeClip("v1"));
        QCOMPARE(session.message(), QString("手ぶれ補正は30分までのクリップに使えます"));
        session.editClip("v1", [](QJsonObject& clip) { clip["duration"] = 1800 * 30; }, true);
        QVERIFY(project->stabilizeClip("v1"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), QString("処理に失敗しました：motion analysis broke"));
    }

    void silentScriptFails()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, {});
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable behaviour("RUNTIME_STANDIN_PLAY", "silent");
        // Read after place(), which changes the document itself. An unchanged revision at the end
        // means that the failed run left the project alone.
        const int revision = session.revision();
        QVERIFY(project->stabilizeClip("v1"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QVERIFY2(session.message().startsWith("処理に失敗しました"), qPrintable(session.message()));
        QCOMPARE(session.revision(), revision);
    }

    void cancelEndsTheScriptAndItsFfmpeg()
    {
        auto project = fixtures::newProject();
        place(*project, {});
        const QString pidFile = media.filePath("child.pid");
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable behaviour("RUNTIME_STANDIN_PLAY", "sleep=" + pidFile);
        QVERIFY(project->stabilizeClip("v1"));
        // The test waits for content and not just for the file, which can exist before the id is
        // written. A new QFileInfo is made at each poll, so no cached size is used.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
        const qint64 child = fixtures::readAll(pidFile).trimmed().toLongLong();
        // The group has to be read while the task is running. Its id is also the process id of the
        // group's leader, so it can be looked up in /proc.
        const qint64 script = project->tasks().runner().processGroup();
        QVERIFY(child > 0 && script > 0);
        // Without this check, a child that had ended by itself would look like a successful
        // cancel.
        QVERIFY(!processGone(child));
        project->cancelMediaTask();
        // The project is free again as soon as the cancel returns, while the processes may take a
        // moment to end and are therefore polled.
        QVERIFY(!project->mediaBusy());
        QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(script), 10000);
    }

    void shippedScriptSteadiesAShakyClip()
    {
        const QString shipped = qEnvironmentVariable("STUDIO_TEST_BINARY_DIR") + "/tracking";
        QVERIFY(QFileInfo(shipped + "/stabilize.py").isFile());
        QCOMPARE(QFileInfo(shipped + "/bin/python3").symLinkTarget(), QString("/usr/bin/python3"));
        // A still picture shaken by a few pixels each frame.
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=384x216:rate=1:duration=1", "-frames:v",
                                         "1", media.filePath("still.png")}));
        // The 320x180 window moves over a 384x216 still, between 18 and 46 across and between 8
        // and 28 down. That stays inside the spare 64 and 36 pixels, so the shake is never cut off
        // at an edge.
        QVERIFY(taskfixtures::makeMedia({"-loop", "1", "-framerate", "30", "-t", "3", "-i", media.filePath("still.png"),
                                         "-vf", "crop=320:180:'32+14*sin(n*1.7)':'18+10*cos(n*2.3)'", "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p", media.filePath("shaky.mp4")}));
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({media.filePath("shaky.mp4")});
        const QString asset = taskfixtures::assetIdOf(session, media.filePath("shaky.mp4"));
        QJsonObject composition = session.composition();
        // 75 frames from 0.5 s are 2.5 s and end exactly at the 3 s mark, the end of the file.
        composition["clips"] = QJsonArray{
            taskfixtures::clipOf(session, "video", asset, {{"id", "v1"}, {"start", 0}, {"duration", 75}, {"sourceIn", 0.5}})};
        fixtures::storeComposition(session, composition);
        Variable runtime("STUDIO_TRACKING_RUNTIME", shipped);
        QVERIFY(project->stabilizeClip("v1", 30, "auto", "lock"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 120000);
        // Just the start is compared, because the enlargement depends on what the script measures.
        QVERIFY2(session.message().startsWith("手ぶれを補正しました"), qPrintable(session.message()));
        const QString output = session.document()["assets"][1]["path"].toString();
        const double seconds =
            taskfixtures::ffprobe({"-show_entries", "format=duration", "-of", "csv=p=0", output}).toDouble();
        // The output must last as long as the used part, 2.5 s, give or take 0.1 s or three
        // frames.
        QVERIFY2(qAbs(seconds - 2.5) < 0.1, qPrintable(QString::number(seconds)));
        const double before = frameMotion(media.filePath("shaky.mp4"), media.path());
        const double after = frameMotion(output, media.path());
        qInfo("frame-to-frame motion: %.2f before, %.2f after", before, after);
        // Rules out the -1 of a failed measurement, which would otherwise pass the comparison
        // below as a very steady picture.
        QVERIFY(before > 0 && after >= 0);
        // The values are means per frame, so the 3 s source and the 2.5 s result can be compared
        // directly.
        QVERIFY2(after < before / 2, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
    }

private:
    // clip.mp4 as the first asset, shown by the linked pair v1 (video) and a1
    // (audio), 60 frames from the start, with members on the video clip.
    QString place(Project& project, const QJsonObject& members)
    {
        EditSession& session = project.editSession();
        project.importFiles({media.filePath("clip.mp4")});
        const QString asset = taskfixtures::assetIdOf(session, media.filePath("clip.mp4"));
        QJsonObject video{{"id", "v1"}, {"start", 0}, {"duration", 60}, {"track", 0}, {"linkId", "L"}};
        // Given members replace the defaults above, so {"duration", 15} turns the 60 frames into
        // 15. The audio clip keeps its 60 in either case.
        for (auto it = members.begin(); it != members.end(); ++it)
            video[it.key()] = it.value();
        QJsonObject composition = session.composition();
        composition["clips"] = QJsonArray{
            taskfixtures::clipOf(session, "video", asset, video),
            taskfixtures::clipOf(session, "audio", asset,
                                 {{"id", "a1"}, {"start", 0}, {"duration", 60}, {"track", 3}, {"linkId", "L"}})};
        fixtures::storeComposition(session, composition);
        return asset;
    }

    // Shared by all tests for media, logs and measurements, and removed with the test object.
    QTemporaryDir media;
};

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    StabilizeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stabilize.moc"
