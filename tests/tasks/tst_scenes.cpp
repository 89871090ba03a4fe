// Scene detection: a real run over two joined sources, the cut as splits of a
// linked pair or as markers, the arguments QML's defaults send, refusals, and
// results dropped after an edit.
#include "tasks/taskfixtures.h"

#include "common/sessionfixture.h"
#include "project/projectfixtures.h"
#include "tasks/mediatasks.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using taskfixtures::SearchPath;
using taskfixtures::Variable;

namespace {

// An argument list is read back from the last line of file, which holds one JSON array per run.
// Trimming first matters: with a trailing newline the split would end in an empty element and that
// would be parsed instead. An empty file gives an empty list.
QStringList lastRecorded(const QString& file)
{
    const QList<QByteArray> lines = fixtures::readAll(file).trimmed().split('\n');
    QStringList arguments;
    for (const QJsonValue& value : QJsonDocument::fromJson(lines.last()).array())
        arguments << value.toString();
    return arguments;
}

// "id@start+duration" of the clips on track, in list order.
QStringList piecesOn(const EditSession& session, int track)
{
    // The entries hold start and duration alone, so "60+60" is a clip that begins at frame 60 and
    // lasts 60 frames. Tests that care about ids or links read the clips themselves.
    QStringList list;
    for (const QJsonValue& value : session.composition().value("clips").toArray()) {
        const QJsonObject c = value.toObject();
        // A clip without a track member counts as track 0, because toInt() falls back to 0.
        if (c.value("track").toInt() == track)
            list << QStringLiteral("%1+%2").arg(c.value("start").toInt()).arg(c.value("duration").toInt());
    }
    return list;
}

} // namespace

// The generated video is shared by the whole class, while each test gets a new project holding the
// same linked pair, so edits, markers and messages from one test cannot reach the next.
class ScenesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(media.isValid());
        // The path is kept because init() imports it and the recorded ffmpeg arguments are
        // compared with it.
        joined = media.filePath("joined.mp4");
        // Two sources joined at 2 s: the picture changes completely there.
        QVERIFY(taskfixtures::makeMedia(
            {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-f", "lavfi", "-i",
             "mandelbrot=size=320x180:rate=30", "-f", "lavfi", "-i", "sine=duration=4", "-filter_complex",
             "[1:v]trim=duration=2,setpts=PTS-STARTPTS[b];[0:v][b]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-map", "2:a",
             "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", "4", joined}));
    }

    // Runs before each test and each data row. It lays the whole file out as a pair linked by "L":
    // 4 s at 30 frames per second is 120 frames, with the picture as "v" on track 0 and the sound
    // as "a" on track 3. If a check fails here, Qt Test skips the test function.
    void init()
    {
        project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({joined});
        asset = taskfixtures::assetIdOf(session, joined);
        QVERIFY(!asset.isEmpty());
        QVERIFY(fixtures::addClips(*project,
                                   {taskfixtures::clipOf(session, "video", asset,
                                                         {{"id", "v"}, {"start", 0}, {"duration", 120}, {"track", 0},
                                                          {"linkId", "L"}, {"audioSeparated", true}}),
                                    taskfixtures::clipOf(session, "audio", asset,
                                                         {{"id", "a"}, {"start", 0}, {"duration", 120}, {"track", 3},
                                                          {"linkId", "L"}})}));
    }
    void cleanup() { project.reset(); }

    // The full path with real ffmpeg: the join at 2 s falls on frame 2 × 30 = 60, and both linked
    // clips must be cut there.
    void aRealCutSplitsTheLinkedPair()
    {
        EditSession& session = project->editSession();
        QVERIFY(project->detectScenes("v", 10, "split"));
        QCOMPARE(project->mediaStatusText(), QString("シーンの切り替わりを探しています"));
        // The job length is that of the clip, 120 / 30 = 4 s, and it must be back at 0 once the
        // task has ended.
        QCOMPARE(project->tasks().runner().jobSeconds(), 4.0);
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->messageText(), QString("シーンの切り替わり 1 か所で分割しました"));
        QCOMPARE(project->tasks().runner().jobSeconds(), 0.0);
        QCOMPARE(project->sceneFrames(), QVariantList{60});
        QCOMPARE(piecesOn(session, 0), QStringList({"0+60", "60+60"}));
        QCOMPARE(piecesOn(session, 3), QStringList({"0+60", "60+60"}));
        // List order after the split is v, its right half, a, its right half. The left halves keep
        // their ids and the old link.
        const QJsonArray clips = session.composition().value("clips").toArray();
        QCOMPARE(clips.at(0)["id"].toString(), QString("v"));
        QCOMPARE(clips.at(0)["linkId"].toString(), QString("L"));
        QCOMPARE(clips.at(2)["id"].toString(), QString("a"));
        // The two right halves share a fresh link. If they kept "L", all four pieces would count
        // as one linked group.
        const QString link = clips.at(1)["linkId"].toString();
        QVERIFY(!link.isEmpty() && link != "L");
        QCOMPARE(clips.at(3)["linkId"].toString(), link);
        // The right half starts 60 frames into a clip at normal speed, so its source position is
        // 60 / 30 = 2 s.
        QCOMPARE(clips.at(1)["sourceIn"].toDouble(), 2.0);
        // A single undo must bring back the uncut clip, however many clips the split touched.
        project->undo();
        QCOMPARE(piecesOn(session, 0), QStringList{"0+120"});
    }

    // The same detection with the other action: the cut at frame 60 becomes a marker and the clip
    // stays whole.
    void markersInstead()
    {
        EditSession& session = project->editSession();
        QVERIFY(project->detectScenes("v", 10, "markers"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->messageText(), QString("シーンの切り替わりに 1 個のマーカーを付けました"));
        QCOMPARE(session.composition().value("markers").toArray(),
                 QJsonArray{QJsonObject({{"frame", 60}, {"kind", "scene"}, {"label", "シーン"}})});
        QCOMPARE(piecesOn(session, 0), QStringList{"0+120"});
    }

    // Called from QML with the id alone, so the default threshold and action come into play: the
    // recorded filter shows 10, and the clip ends up split.
    void qmlDefaultsAndTheRange()
    {
        QTemporaryDir run;
        const QString log = run.filePath("runs");
        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable record("FFMPEG_STANDIN_RECORD", log);
        // A clip from second 0.5 at speed 2 over 60 frames covers 4 s of source.
        EditSession& session = project->editSession();
        // Qt's JSON values are copies, so the changed clip has to be put back into the array, the
        // array into the composition, and the composition into the session.
        QJsonObject composition = session.composition();
        QJsonArray clips = composition.value("clips").toArray();
        QJsonObject video = clips.at(0).toObject();
        video["sourceIn"] = 0.5;
        video["speed"] = 2;
        video["duration"] = 60;
        clips[0] = video;
        composition["clips"] = clips;
        fixtures::storeComposition(session, composition);

        QQmlEngine engine;
        // The context does not take ownership of the project. The engine is local and is gone
        // before cleanup() destroys the project it refers to.
        engine.rootContext()->setContextProperty("studio", project.get());
        QQmlExpression call(engine.rootContext(), nullptr, "studio.detectScenes('v')");
        // A failed evaluation gives an invalid value, which converts to false, so script errors
        // are caught here too.
        QCOMPARE(call.evaluate().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        // The whole list is compared in order. -ss and -t stand before -i and so limit what is
        // read from the input: from 0.5 s, for 60 / 30 × 2 = 4 s.
        QCOMPARE(lastRecorded(log),
                 QStringList({"-hide_banner", "-nostats", "-loglevel", "info", "-progress", "pipe:1", "-ss", "0.500000",
                              "-t", "4.000000", "-i", joined, "-map", "0:v:0", "-vf",
                              "scale=320:-2,scdet=threshold=10.000000:sc_pass=1,metadata=mode=print", "-f", "null",
                              "-"}));
        // Source second 2 of a clip at speed 2 from 0.5: timeline frame 0 + 30 × 1.5 / 2.
        QCOMPARE(project->sceneFrames(), QVariantList{23});
        // The exact position is 22.5, which rounds up to 23 and leaves 60 - 23 = 37 frames for the
        // right half.
        QCOMPARE(piecesOn(session, 0), QStringList({"0+23", "23+37"}));
    }

    // The first run fills the frame list with 60. The second is held back while a clip is moved,
    // and its result must then change neither the clips nor that list.
    void anEditMeanwhileKeepsTheOldFrames()
    {
        EditSession& session = project->editSession();
        QVERIFY(project->detectScenes("v", 10, "markers"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->sceneFrames(), QVariantList{60});
        QTemporaryDir run;
        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable gate("FFMPEG_STANDIN_AWAIT", run.filePath("go"));
        const QJsonObject before = session.composition();
        QVERIFY(project->detectScenes("v", 10, "split"));
        project->moveClip("a", 10, 3);
        QVERIFY(fixtures::writeAll(run.filePath("go"), "1"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->messageText(), QString("編集中に内容が変わったため、検出結果は使っていません"));
        QCOMPARE(project->sceneFrames(), QVariantList{60});
        QCOMPARE(piecesOn(session, 0), QStringList{"10+120"}); // moved with its sound, not cut
    }

    // A first run leaves frame 60 in the list, so the empty list at the end shows that a run
    // without cuts clears old results.
    void noCutEmptiesTheFrames()
    {
        EditSession& session = project->editSession();
        QVERIFY(project->detectScenes("v", 10, "markers"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        // The first half alone holds no cut.
        QJsonObject composition = session.composition();
        QJsonArray clips = composition.value("clips").toArray();
        QJsonObject video = clips.at(0).toObject();
        // 50 frames end at about 1.67 s, before the join at 2 s.
        video["duration"] = 50;
        clips[0] = video;
        composition["clips"] = clips;
        fixtures::storeComposition(session, composition);
        // The spy is created after the composition is stored, so it counts signals from the
        // detection onwards.
        QSignalSpy changed(project.get(), &Project::changed);
        QVERIFY(project->detectScenes("v", 10, "split"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->messageText(), QString("シーンの切り替わりは見つかりませんでした"));
        QVERIFY(project->sceneFrames().isEmpty());
        QVERIFY(changed.size() >= 1);
    }

    // An empty message means that the call is refused without telling the user anything. That
    // applies to bad arguments, while an unsuitable clip gets a text.
    void refusals_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("another action") << "v" << 10.0 << "cut" << "";
        QTest::newRow("a threshold that is no number") << "v" << qQNaN() << "split" << "";
        QTest::newRow("an infinite threshold") << "v" << qInf() << "markers" << "";
        QTest::newRow("a sound clip") << "a" << 10.0 << "split" << "シーンを検出する動画クリップを選択してください";
        QTest::newRow("no such clip") << "x" << 10.0 << "split" << "シーンを検出する動画クリップを選択してください";
        QTest::newRow("a time remap") << "remapped" << 10.0 << "split" << "時間カーブを解除してからこの操作を行ってください";
    }
    void refusals()
    {
        QFETCH(QString, id);
        QFETCH(double, threshold);
        QFETCH(QString, action);
        QFETCH(QString, message);
        EditSession& session = project->editSession();
        QJsonObject composition = session.composition();
        QJsonArray clips = composition.value("clips").toArray();
        // Added for each row, though one row alone asks for it. Its timeRemap is an empty array:
        // the presence of the member is enough for a refusal.
        clips.append(taskfixtures::clipOf(session, "video", asset,
                                          {{"id", "remapped"}, {"start", 200}, {"duration", 30}, {"track", 1},
                                           {"timeRemap", QJsonArray{}}}));
        composition["clips"] = clips;
        fixtures::storeComposition(session, composition);
        session.notify({});
        QVERIFY(!project->detectScenes(id, threshold, action));
        QCOMPARE(project->messageText(), message);
        QVERIFY(!project->mediaBusy());
    }

    // Nothing writes "go" here, so the first task is still waiting when the second call arrives,
    // and it has to be cancelled at the end.
    void aRunningTaskRefuses()
    {
        QTemporaryDir run;
        SearchPath path(taskfixtures::standInBin());
        Variable gate("FFMPEG_STANDIN_AWAIT", run.filePath("go"));
        QVERIFY(project->detectScenes("v", 10, "split"));
        // 7 differs from the 4 s that detecting "v" would set, so a refused call that touched the
        // running job's length would show.
        project->tasks().runner().setJobSeconds(7);
        QVERIFY(!project->detectScenes("v", 10, "split"));
        QCOMPARE(project->messageText(), QString("素材の処理が終わるまでお待ちください"));
        QCOMPARE(project->tasks().runner().jobSeconds(), 7.0); // the running task keeps its own
        project->cancelMediaTask();
    }

private:
    QTemporaryDir media;
    QString joined;
    std::unique_ptr<Project> project;
    QString asset;
};

// Written by hand so that the application object and the identity are set up before a project
// exists. qExec returns the number of failures, which becomes the exit code.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    ScenesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scenes.moc"
