// Freeze frame: the clip's frame under the playhead saved from the source file
// as a still, the clip switched to it in one undo step with its separated
// sound, and the refusals.
#include "tasks/taskfixtures.h"

#include "common/sessionfixture.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Studio;

namespace {

// The picture of file at seconds through a store of its own, at full size.
QImage sourceFrame(const QString& file, double seconds)
{
    // A store given nothing but this path has no proxy to read, so the picture comes from the file
    // itself. The id "x" just has to match in both calls, and 4096 is wider than both fixtures (64
    // and 1280), so neither is shrunk. QImage counts pictures of different formats as unequal,
    // which is why this helper and stillOf both convert to RGBA8888.
    MediaStore store;
    store.setPath("x", file);
    return store.frame("x", seconds, 4096).convertToFormat(QImage::Format_RGBA8888);
}

// Reads the still back from the path the document records, so a comparison also covers what was
// written to disk. A file that cannot be read gives a null image, which equals no real frame.
QImage stillOf(Project& project, const QString& assetId)
{
    return QImage(assetById(project.editSession().document(), assetId).value("path").toString())
        .convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

// The two source files are made once and shared. Every test builds a project of its own, so assets
// and clips of one data row cannot leak into the next.
class FreezeFrameTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Without a folder, filePath() would return empty names and ffmpeg would fail with a less
        // telling error.
        QVERIFY(media.isValid());
        // Each frame a grey of its own: the frame number shows in the picture.
        ramp = media.filePath("ramp.mkv");
        // 6 s at 30 fps is 180 frames, so the grey runs from 20 to 20 + 179 * 1.2 = 234.8 and is
        // not clipped. The step of 1.2 keeps neighbouring frames apart, and ffv1 is lossless, so
        // the greys survive encoding. The sine gives the asset the sound that the audio clips
        // need.
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "nullsrc=s=64x36:r=30:d=6,geq=lum='20+N*1.2':cb=128:cr=128",
                                         "-f", "lavfi", "-i", "sine=duration=6", "-c:v", "ffv1", "-c:a", "pcm_s16le",
                                         ramp}));
        hd = media.filePath("hd.mp4");
        // 1280 wide, more than the 960 of its proxy, so the size of a picture tells which of the
        // two files it was read from.
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=2", "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p", hd}));
    }

    void playheadChoosesTheFrame_data()
    {
        // seconds is the expected place in the source: frames from the clip's start to the
        // playhead, divided by 30, times speed, plus sourceIn. A playhead outside the clip is held
        // to its nearest frame.
        QTest::addColumn<int>("playhead");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("sourceIn");
        QTest::addColumn<double>("seconds");
        // A clip from frame 40, 30 frames long.
        QTest::newRow("after it: the last frame") << 100 << 1.0 << 0.0 << 29.0 / 30;
        // Frame 10 lies 30 frames before the clip; the result is held at 0 and does not go
        // negative.
        QTest::newRow("before it: the first frame") << 10 << 1.0 << 0.0 << 0.0;
        // 52 - 40 = 12 frames into the clip, so 12 / 30 = 0.4 s.
        QTest::newRow("inside") << 52 << 1.0 << 0.0 << 12.0 / 30;
        // 55 - 40 = 15 frames are 0.5 s of the timeline; at speed 2 that is 1 s of source, and
        // from second 3 it lands on 4.0.
        QTest::newRow("speed 2 from second 3") << 55 << 2.0 << 3.0 << 4.0;
    }
    // Freezes one clip and checks the clip, the new asset and the picture in turn. The expected
    // picture is decoded separately by sourceFrame, so the project's own reading is not compared
    // with itself.
    void playheadChoosesTheFrame()
    {
        QFETCH(int, playhead);
        QFETCH(double, speed);
        QFETCH(double, sourceIn);
        QFETCH(double, seconds);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({ramp});
        const QString asset = taskfixtures::assetIdOf(session, ramp);
        QVERIFY(fixtures::addClips(*project, {taskfixtures::clipOf(session, "video", asset,
                                                                   {{"id", "c"}, {"name", "走る"}, {"start", 40},
                                                                    {"duration", 30}, {"track", 0},
                                                                    {"speed", speed}, {"sourceIn", sourceIn}})}));
        project->setFrame(playhead);
        session.notify({});
        // Counted before the freeze, so the check below is for exactly one more asset.
        const int assets = int(project->assets().size());
        QVERIFY(project->freezeFrame("c"));
        const QJsonObject frozen = fixtures::clipById(session, "c");
        // The clip keeps its id, start, length and name; its type and asset are what change. A
        // still can fill the 30 frames whatever its source offered.
        QCOMPARE(frozen.value("type").toString(), QString("image"));
        QCOMPARE(frozen.value("start").toInt(), 40);
        QCOMPARE(frozen.value("duration").toInt(), 30);
        QCOMPARE(frozen.value("name").toString(), QString("走る"));
        QCOMPARE(int(project->assets().size()), assets + 1);
        const QJsonObject still = assetById(session.document(), frozen.value("assetId").toString());
        QCOMPARE(still.value("type").toString(), QString("image"));
        QCOMPARE(still.value("name").toString(), QString("走る（静止）"));
        // A still has no length of its own and no sound, although the ramp it was taken from has
        // both.
        QCOMPARE(still.value("duration").toDouble(), 0.0);
        QCOMPARE(still.value("hasAudio").toBool(), false);
        QCOMPARE(still.value("width").toInt(), 64);
        const QString file = still.value("path").toString();
        QVERIFY(file.startsWith(workflowFolder() + "/derived/") && file.endsWith(".png"));
        // The picture's file name is not simply the asset's id.
        QVERIFY(QFileInfo(file).fileName() != still.value("id").toString() + ".png");
        QCOMPARE(stillOf(*project, frozen.value("assetId").toString()), sourceFrame(ramp, seconds));
        // Guards the comparison above: two frames further on the picture is already a different
        // one, so a match does mean the right place was read. The latest row looks at 4.07 s,
        // still inside the 6 s file.
        QVERIFY(sourceFrame(ramp, seconds) != sourceFrame(ramp, seconds + 2.0 / 30));
        QVERIFY(project->messageText().isEmpty());
    }

    void separatedSound_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("linked editing on: the sound goes") << true;
        QTest::newRow("linked editing off: the sound stays") << false;
    }
    // The video on track 0 and the sound on track 3 share the link id "L", as after separating a
    // clip's audio. Freezing the video then takes the sound along or leaves it, depending on
    // linked editing.
    void separatedSound()
    {
        QFETCH(bool, linked);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({ramp});
        const QString asset = taskfixtures::assetIdOf(session, ramp);
        const QJsonObject video = taskfixtures::clipOf(session, "video", asset,
                                                       {{"id", "v"}, {"start", 0}, {"duration", 60}, {"track", 0},
                                                        {"linkId", "L"}, {"audioSeparated", true}});
        const QJsonObject sound = taskfixtures::clipOf(session, "audio", asset,
                                                       {{"id", "a"}, {"start", 0}, {"duration", 60}, {"track", 3},
                                                        {"linkId", "L"}});
        QVERIFY(fixtures::addClips(*project, {video, sound}));
        project->setLinkedEditing(linked);
        // Taken after linked editing is set and just before the freeze, so the undo is measured
        // against exactly the state it should return to.
        const QJsonObject before = session.document();
        QVERIFY(project->freezeFrame("v"));
        const QJsonObject frozen = fixtures::clipById(session, "v");
        // Both keys go whichever way linked editing is set: the still has no sound left to be
        // linked to or separated from.
        QVERIFY(!frozen.contains("linkId"));
        QVERIFY(!frozen.contains("audioSeparated"));
        // clipById gives an empty object for a clip that is gone, so "empty" has to equal linked.
        // When the sound stays, it keeps its own link id even though the video has dropped its
        // side.
        QCOMPARE(fixtures::clipById(session, "a").isEmpty(), linked);
        if (!linked)
            QCOMPARE(fixtures::clipById(session, "a").value("linkId").toString(), QString("L"));

        // The path is read before the undo, because the undo takes the asset out of the document.
        // One step has to restore the clip, the removed sound and the asset list together, as the
        // whole document is compared.
        const QString still = assetById(session.document(), frozen.value("assetId").toString()).value("path").toString();
        project->undo();
        QCOMPARE(session.document(), before);
        QVERIFY(QFileInfo::exists(still)); // the still stays in the folder
    }

    void withProxiesTheSourceAtFullSize()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({hd});
        const QString asset = taskfixtures::assetIdOf(session, hd);
        // The proxy is made by a background task, hence the long wait. Until it is finished a
        // freeze would have no proxy to confuse with the source.
        QVERIFY(project->createProxy(asset));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        // Proxies have to be in use here, or a full-size still would prove nothing.
        QVERIFY(project->proxiesEnabled());
        QCOMPARE(project->mediaStore()->frame(asset, 0.5, 4096).width(), 960); // the preview reads the proxy
        QVERIFY(fixtures::addClips(*project, {taskfixtures::clipOf(session, "video", asset,
                                                                   {{"id", "c"}, {"start", 0}, {"duration", 60},
                                                                    {"track", 0}})}));
        // Frame 15 at 30 fps is 0.5 s, the same moment sourceFrame is asked for below.
        project->setFrame(15);
        QVERIFY(project->freezeFrame("c"));
        const QImage still = stillOf(*project, fixtures::clipById(session, "c").value("assetId").toString());
        // A still taken through the preview's store would be 960 wide. The pixel comparison that
        // follows also rules out a proxy picture scaled up.
        QCOMPARE(still.size(), QSize(1280, 720));
        QCOMPARE(still, sourceFrame(hd, 0.5));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // An empty message means the freeze is refused silently: it returns false and the message
        // text stays empty. The two analysis rows are the ones that explain themselves, asking the
        // user to export the clip and import it again first.
        QTest::newRow("no such clip") << "none" << "";
        QTest::newRow("a sound clip") << "audio" << "";
        QTest::newRow("a locked track") << "locked" << "";
        QTest::newRow("its partner's track locked") << "partnerLocked" << "";
        QTest::newRow("the source gone") << "gone" << "";
        const QString analysis = "解析・切り抜き・消去を使用中の映像は、一度書き出して読み込み直してから静止してください";
        QTest::newRow("follow") << "follow" << analysis;
        QTest::newRow("motion tracks") << "tracks" << analysis;
    }
    // Builds a document that differs from a workable one in the single point named by kind, then
    // checks the return value, the message and that the document is untouched.
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({ramp});
        const QString asset = taskfixtures::assetIdOf(session, ramp);
        QJsonObject video = taskfixtures::clipOf(session, kind == "audio" ? "audio" : "video", asset,
                                                 {{"id", "v"}, {"start", 0}, {"duration", 60},
                                                  {"track", kind == "audio" ? 3 : 0}});
        // The key holds null, so its mere presence is enough to refuse, whatever its value.
        if (kind == "follow")
            video["follow"] = QJsonValue::Null;
        if (kind == "tracks")
            video["motionTracks"] = QJsonArray{QJsonObject{{"id", "t"}}};
        QList<QJsonObject> clips{video};
        // The lock goes on the sound's track 3 while the video's own track 0 stays free, so the
        // refusal can come only through the shared link id.
        if (kind == "partnerLocked") {
            video["linkId"] = "L";
            clips = {video, taskfixtures::clipOf(session, "audio", asset,
                                                 {{"id", "a"}, {"start", 0}, {"duration", 60}, {"track", 3},
                                                  {"linkId", "L"}})};
        }
        QJsonObject composition = session.composition();
        QJsonArray list;
        for (const QJsonObject& clip : clips)
            list.append(clip);
        composition["clips"] = list;
        if (kind == "locked" || kind == "partnerLocked") {
            // QJsonArray and QJsonObject hand out copies, so the changed track has to be put back
            // into the array and the array into the composition, or the lock would be lost.
            QJsonArray tracks = composition.value("tracks").toArray();
            QJsonObject track = tracks.at(kind == "locked" ? 0 : 3).toObject();
            track["locked"] = true;
            tracks[kind == "locked" ? 0 : 3] = track;
            composition["tracks"] = tracks;
        }
        fixtures::storeComposition(session, composition);
        // The import above needed a real file, so the path is changed afterwards to one that was
        // not made.
        if (kind == "gone") {
            QJsonObject document = session.document();
            QJsonArray assets = document.value("assets").toArray();
            QJsonObject record = assets.at(0).toObject();
            record["path"] = media.filePath("gone.mkv");
            assets[0] = record;
            document["assets"] = assets;
            fixtures::setDocument(session, document);
        }
        session.notify({});
        const QJsonObject before = session.document();
        // For "none" the clip "v" is there and usable; just the id asked for is unknown.
        QVERIFY(!project->freezeFrame(kind == "none" ? "nobody" : "v"));
        QCOMPARE(project->messageText(), message);
        QCOMPARE(session.document(), before);
    }

    // The counterpart of the "motion tracks" row: a list with one entry refuses, an empty one does
    // not. The frozen clip then drops the key altogether.
    void anEmptyTrackListIsNoAnalysis()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({ramp});
        const QString asset = taskfixtures::assetIdOf(session, ramp);
        QVERIFY(fixtures::addClips(*project, {taskfixtures::clipOf(session, "video", asset,
                                                                   {{"id", "v"}, {"start", 0}, {"duration", 60},
                                                                    {"track", 0}, {"motionTracks", QJsonArray{}}})}));
        QVERIFY(project->freezeFrame("v"));
        QVERIFY(!fixtures::clipById(session, "v").contains("motionTracks"));
    }

private:
    // Removed with its files when the test object is destroyed, after the last test has run.
    QTemporaryDir media;
    QString ramp;
    QString hd;
};

// A main of its own leaves room for setIdentity between creating the application and running the
// tests. The exit code is zero when every test passed.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    FreezeFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_freezeframe.moc"
