// Person mattes and object-removal results applied as the tracking worker's
// result handler applies them, and released again; the tracking source
// snapshot that gates a removal.

#include "exportfixtures.h"

#include "common/sessionfixture.h"
#include "document/params.h"
#include "common/testfiles.h"
#include "project/projectfixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

namespace {

// Builds an asset record in which only the id and path vary. The 4 s duration, 64x36 size and 30
// fps repeat what initTestCase asks makeVideo for when it makes source.mp4, so the record and the
// real file agree.
QJsonObject videoAsset(const QString& id, const QString& path)
{
    return QJsonObject{{"id", id},       {"type", "video"}, {"name", id},       {"path", path},
                       {"width", 64},    {"height", 36},    {"duration", 4},    {"fps", 30},
                       {"codec", "h264"}, {"hasAudio", false}};
}

// Blocks until ffmpeg is done and returns the path, or an empty string when ffmpeg is not found,
// fails or runs longer than 60 s. Callers have to test for the empty string, since nothing is
// thrown or logged here.
QString makeVideo(const QString& path, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                 {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=64x36:rate=30:duration=%1").arg(seconds), "-c:v", "libx264",
                  "-pix_fmt", "yuv420p", path});
    // The wait comes first because the exit code means something only once the process has ended;
    // a timeout or a failed start already ends the test at the left operand.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// The worker's answer for a removal, with the range in seconds of the source. The default of 30
// fps is the rate of clean.mp4, so a test that leaves it out is judged on its range alone.
QJsonObject removalResult(const QString& path, double start, double end, double fps = 30)
{
    return QJsonObject{{"path", path}, {"sourceStart", start}, {"sourceEnd", end}, {"fps", fps},
                       {"backends", QJsonArray{"lama"}}};
}

} // namespace

// The three videos are made once and shared, while the project is rebuilt before each test, so a
// test may edit the document freely but must leave the files alone.
class TestMattes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void matteRefusals_data();
    void matteRefusals();
    void matteUndoesInOneStep();
    void matteLimit();
    void clearMatteWithoutMatte();
    void removalRanges_data();
    void removalRanges();
    void removalRefusedBeforeProbing_data();
    void removalRefusedBeforeProbing();
    void secondRemovalReplacesTheFirst();
    void removalOnLockedTrackIsRefused();
    void clearRemovalUndoes();
    void trackingSourceGate();

private:
    bool adopt();
    void lockTrack(int index);

    // Owns the generated videos, which are deleted with the test object; they have to outlive
    // every project that refers to them.
    QTemporaryDir dir;
    QString source, clean, matte;
    std::unique_ptr<Project> project;
};

// Runs once, before the first init(). The lengths matter later: removalRanges measures its ranges
// against the 1 s of clean.mp4.
void TestMattes::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    source = makeVideo(dir.filePath("source.mp4"), 4);
    clean = makeVideo(dir.filePath("clean.mp4"), 1);
    matte = makeVideo(dir.filePath("matte.mp4"), 1);
    QVERIFY(!source.isEmpty() && !clean.isEmpty() && !matte.isEmpty());
}

// Qt Test calls this before each test function and also before each data row, so no row sees a
// matte, a removal or a lock left by the row before it.
void TestMattes::init()
{
    project = fixtures::newProject();
    QVERIFY(adopt());
}

// A video clip "v" (track 0), an image clip "i" (track 1) and an audio clip "a".
bool TestMattes::adopt()
{
    // Starts from the session's own defaults for the type and overwrites only what the tests rely
    // on; the three clips share start 0 and duration 60 and differ in track and asset.
    auto clip = [&](const QString& type, const QString& id, const QString& asset, int track) {
        QJsonObject record = project->editSession().newClip(type);
        record["id"] = id;
        record["assetId"] = asset;
        record["track"] = track;
        record["start"] = 0;
        record["duration"] = 60;
        return record;
    };
    QJsonObject video = clip("video", "v", "src", 0);
    // This name comes back in the expected name of the removal asset and in the tracking snapshot,
    // so changing it breaks removalRanges and trackingSourceGate.
    video["name"] = "interview";
    // Three assets are the base for later counts: one removal makes 4, two make 5. Only "src"
    // points to a file made by this test.
    const QJsonArray assets{
        videoAsset("src", source),
        QJsonObject{{"id", "pic"}, {"type", "image"}, {"name", "pic"}, {"path", "/media/p.png"}, {"width", 64},
                    {"height", 64}},
        QJsonObject{{"id", "snd"}, {"type", "audio"}, {"name", "snd"}, {"path", "/media/s.wav"}, {"duration", 4},
                    {"hasAudio", true}}};
    return exportfixtures::adopt(
        *project, exportfixtures::documentWith({video, clip("image", "i", "pic", 1), clip("audio", "a", "snd", 3)},
                                               assets));
}

// Qt's JSON containers are values, so a change to the copied track reaches the session only by
// being written back outwards: track into tracks, tracks into the composition, composition into
// the session. Track 0 holds "v" alone.
void TestMattes::lockTrack(int index)
{
    QJsonObject comp = project->editSession().composition();
    QJsonArray tracks = comp.value("tracks").toArray();
    QJsonObject track = tracks.at(index).toObject();
    track["locked"] = true;
    tracks[index] = track;
    comp["tracks"] = tracks;
    fixtures::storeComposition(project->editSession(), comp);
}

// An empty message means that the refusal is silent. The locked track is the one row that expects
// a text for the user, and its other arguments are acceptable, so only the lock can be the reason.
void TestMattes::matteRefusals_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("message");
    QTest::newRow("audio clip") << "a" << "matte" << 0.0 << 1.0 << false << "";
    QTest::newRow("image clip") << "i" << "matte" << 0.0 << 1.0 << false << "";
    QTest::newRow("missing file") << "v" << "missing" << 0.0 << 1.0 << false << "";
    // A range without length is refused: the end has to lie beyond the start, not merely at it.
    QTest::newRow("start equals end") << "v" << "matte" << 1.0 << 1.0 << false << "";
    QTest::newRow("not finite") << "v" << "matte" << 0.0 << qInf() << false << "";
    QTest::newRow("locked track") << "v" << "matte" << 0.0 << 1.0 << true << "トラックがロックされています";
}

// Each row must be refused without a trace in the document, which is compared as a whole and not
// just in its mattes table.
void TestMattes::matteRefusals()
{
    QFETCH(QString, clip);
    QFETCH(QString, file);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(bool, locked);
    QFETCH(QString, message);
    if (locked)
        lockTrack(0);
    // Cleared so that a text left by the setup cannot pass for the refusal's own. The snapshot is
    // taken after lockTrack, as the lock is itself a change of the document.
    project->editSession().clearMessage();
    const QJsonObject before = project->editSession().document();
    const QString path = file == QLatin1String("matte") ? matte : dir.filePath("missing.mp4");
    QVERIFY(!project->addMatte(clip, path, start, end, 30));
    QCOMPARE(project->editSession().document(), before);
    QCOMPARE(project->editSession().message(), message);
}

// A matte is stored in two places, an entry in the document's mattes table and two keys on the
// clip. Both have to belong to one undo step, otherwise an undo could leave the clip naming an
// entry that is gone.
void TestMattes::matteUndoesInOneStep()
{
    const int depth = project->editSession().undoStack().size();
    // The fractional range and the rate of 29.97 show that the values are stored as given, without
    // rounding to whole seconds or frames.
    QVERIFY(project->addMatte("v", matte, 0.5, 1.5, 29.97));
    QCOMPARE(project->editSession().undoStack().size(), depth + 1);
    const QJsonArray mattes = project->editSession().document().value("mattes").toArray();
    QCOMPARE(mattes.size(), 1);
    const QJsonObject entry = mattes.at(0).toObject();
    // The id is generated, so it is read back first and then put into the expected entry;
    // comparing whole objects also catches extra keys.
    const QString id = entry.value("id").toString();
    QVERIFY(!id.isEmpty());
    QCOMPARE(entry, (QJsonObject{{"id", id}, {"assetId", "src"}, {"path", matte}, {"start", 0.5}, {"end", 1.5},
                                 {"fps", 29.97}}));
    const QJsonObject clip = fixtures::clipById(project->editSession(), "v");
    QCOMPARE(clip.value("matteId").toString(), id);
    QCOMPARE(clip.value("matteMode").toString(), QString("person"));
    // The media store finds a matte under its id with the prefix "matte:", unlike the clean video
    // of a removal, which is found under its bare asset id.
    QCOMPARE(project->mediaStore()->path("matte:" + id), matte);

    project->undo();
    QVERIFY(project->editSession().document().value("mattes").toArray().isEmpty());
    const QJsonObject undone = fixtures::clipById(project->editSession(), "v");
    // The keys have to be absent, not just empty, for the clip to be as it was before.
    QVERIFY(!undone.contains("matteId") && !undone.contains("matteMode"));
}

// Writes 499 entries straight into the document and leaves the last step to addMatte: the 500th
// entry is accepted and the 501st refused, so the limit includes 500.
void TestMattes::matteLimit()
{
    QJsonArray mattes;
    for (int i = 0; i < 499; ++i)
        mattes.append(QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"assetId", "src"},
                                  {"path", QStringLiteral("/mattes/%1.mp4").arg(i)}, {"start", 0}, {"end", 1},
                                  {"fps", 30}});
    fixtures::setDocumentKey(project->editSession(), "mattes", mattes);
    QVERIFY(project->addMatte("v", matte, 0, 1, 30));
    QCOMPARE(project->editSession().document().value("mattes").toArray().size(), 500);
    const QJsonObject before = project->editSession().document();
    QVERIFY(!project->addMatte("v", matte, 0, 1, 30));
    QCOMPARE(project->editSession().message(), QStringLiteral("人物マスクは500個までです"));
    QCOMPARE(project->editSession().document(), before);
}

// Clearing a clip that has no matte must be no edit at all: neither an undo step nor a new
// revision.
void TestMattes::clearMatteWithoutMatte()
{
    const int depth = project->editSession().undoStack().size();
    const int revision = project->revisionNumber();
    project->clearMatte("v");
    QCOMPARE(project->editSession().undoStack().size(), depth);
    QCOMPARE(project->revisionNumber(), revision);

    QVERIFY(project->addMatte("v", matte, 0, 1, 30));
    project->clearMatte("v");
    const QJsonObject clip = fixtures::clipById(project->editSession(), "v");
    QVERIFY(!clip.contains("matteId") && !clip.contains("matteMode"));
    // The table keeps the matte; only the clip lets go of it.
    QCOMPARE(project->editSession().document().value("mattes").toArray().size(), 1);
    // One step for the added matte and one for its clearing; the first, idle clear added none.
    QCOMPARE(project->editSession().undoStack().size(), depth + 2);
}

void TestMattes::removalRanges_data()
{
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("accepted");
    // The clean video lasts 1 s at 30 fps.
    QTest::newRow("0.2 s longer than the clean video") << 1.2 << false;
    QTest::newRow("under one frame longer") << 1.02 << true;
    QTest::newRow("as long") << 1.0 << true;
}

// An accepted removal adds an asset for the clean video and lets the clip refer to it by id, so
// the clip's own record holds the range, rate and backends but no path.
void TestMattes::removalRanges()
{
    QFETCH(double, end);
    QFETCH(bool, accepted);
    const QJsonObject before = project->editSession().document();
    QCOMPARE(project->addRemoval("v", removalResult(clean, 0, end)), accepted);
    if (!accepted) {
        QCOMPARE(project->editSession().document(), before);
        return;
    }
    const QJsonObject removal = fixtures::clipById(project->editSession(), "v").value("removal").toObject();
    const QString assetId = removal.value("assetId").toString();
    QCOMPARE(removal, (QJsonObject{{"assetId", assetId}, {"start", 0}, {"end", end}, {"fps", 30},
                                   {"backends", QJsonArray{"lama"}}}));
    const QJsonArray assets = project->editSession().document().value("assets").toArray();
    // The three assets from adopt() and the clean video, which is appended last.
    QCOMPARE(assets.size(), 4);
    const QJsonObject asset = assets.last().toObject();
    QCOMPARE(asset.value("id").toString(), assetId);
    QCOMPARE(asset.value("type").toString(), QString("video"));
    QCOMPARE(asset.value("name").toString(), QStringLiteral("interview（LaMa 消去）"));
    QCOMPARE(project->mediaStore()->path(assetId), asset.value("path").toString());
}

// The path of every row leads to no file. The first four rows also have unusable numbers, while
// the last has good ones and is refused for its file.
void TestMattes::removalRefusedBeforeProbing_data()
{
    QTest::addColumn<QJsonObject>("result");
    const QString nowhere = QStringLiteral("/nonexistent/clean.mp4");
    QTest::newRow("fps 0") << removalResult(nowhere, 0, 1, 0);
    QTest::newRow("negative start") << removalResult(nowhere, -0.5, 1);
    QTest::newRow("reversed") << removalResult(nowhere, 2, 1);
    QTest::newRow("no numbers") << QJsonObject{{"path", nowhere}};
    QTest::newRow("clean file not a video") << removalResult(nowhere, 0, 1);
}

void TestMattes::removalRefusedBeforeProbing()
{
    QFETCH(QJsonObject, result);
    const QJsonObject before = project->editSession().document();
    QVERIFY(!project->addRemoval("v", result));
    QCOMPARE(project->editSession().document(), before);
}

// The second range is again 1 s long, 0.5 to 1.5, so it fits the same clean video although it ends
// beyond 1 s of the source.
void TestMattes::secondRemovalReplacesTheFirst()
{
    QVERIFY(project->addRemoval("v", removalResult(clean, 0, 1)));
    const QString first = fixtures::clipById(project->editSession(), "v").value("removal")["assetId"].toString();
    QVERIFY(project->addRemoval("v", removalResult(clean, 0.5, 1.5)));
    const QJsonObject removal = fixtures::clipById(project->editSession(), "v").value("removal").toObject();
    QVERIFY(removal.value("assetId").toString() != first);
    QCOMPARE(removal.value("start").toDouble(), 0.5);
    const QJsonArray assets = project->editSession().document().value("assets").toArray();
    // The first clean asset stays in the list at index 3 although the clip no longer refers to it:
    // three assets plus two removals make 5.
    QCOMPARE(assets.size(), 5);
    QCOMPARE(assets.at(3).toObject().value("id").toString(), first);
}

// The range fits the clean video exactly, which leaves the lock as the only reason to refuse.
void TestMattes::removalOnLockedTrackIsRefused()
{
    lockTrack(0);
    const QJsonObject before = project->editSession().document();
    QVERIFY(!project->addRemoval("v", removalResult(clean, 0, 1)));
    QCOMPARE(project->editSession().document(), before);
}

// Clearing takes the removal off the clip but keeps its asset. The single undo therefore has to
// restore only the clip's reference, and the asset it names is still there.
void TestMattes::clearRemovalUndoes()
{
    QVERIFY(project->addRemoval("v", removalResult(clean, 0, 1)));
    project->clearRemoval("v");
    QVERIFY(!fixtures::clipById(project->editSession(), "v").contains("removal"));
    QCOMPARE(project->editSession().document().value("assets").toArray().size(), 4);
    project->undo();
    QVERIFY(fixtures::clipById(project->editSession(), "v").contains("removal"));
}

// The snapshot carries what tracking depends on, such as the source path, file size and frame
// rate, and leaves out params and keyframes. An empty map is the answer for an image clip, an
// audio clip and an unknown id alike.
void TestMattes::trackingSourceGate()
{
    const QVariantMap snapshot = project->trackingSource("v");
    QCOMPARE(snapshot.value("id").toString(), QString("v"));
    QCOMPARE(snapshot.value("name").toString(), QString("interview"));
    QVERIFY(!snapshot.contains("params") && !snapshot.contains("keyframes"));
    QCOMPARE(snapshot.value("asset").toMap().value("path").toString(), source);
    QCOMPARE(snapshot.value("composition").toString(), QString("main"));
    QCOMPARE(snapshot.value("fps").toDouble(), project->fps());
    QCOMPARE(snapshot.value("fileSize").toLongLong(), QFileInfo(source).size());
    // Asking again without an edit gives an equal map, so two snapshots can be compared to see
    // whether the source has changed.
    QCOMPARE(project->trackingSource("v"), snapshot);
    for (const char* other : {"i", "a", "nothing"})
        QVERIFY(project->trackingSource(other).isEmpty());
}

// Supplies main(). The include after it is needed because a class with Q_OBJECT is declared in
// this .cpp and not in a header.
QTEST_MAIN(TestMattes)
#include "tst_mattes.moc"
