// Colour match on pictures made by the test and LUT import of ".cube" files
// into the project's table.

#include "exportfixtures.h"

#include "common/sessionfixture.h"
#include "document/params.h"
#include "common/testfiles.h"
#include "project/projectfixtures.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Studio;

namespace {

// The refusal texts are compared in full, so rewording the message in the application means
// changing it here too. This one covers every row of the wrong-clip test; the next covers both a
// picture with too little visible and a path that does not exist.
const QString kSelection = QStringLiteral("色を合わせる動画・画像クリップと、基準のクリップを選んでください");
const QString kUnreadable = QStringLiteral("映像を読み込めませんでした");

// A picture whose three channels all vary across it.
QImage gradient()
{
    // Four times 63 and twice 126 both give 252, so no channel wraps or clips. Each channel
    // averages 126, about 0.494 on a 0 to 1 scale, and the offset checks below depend on that
    // mean.
    QImage image(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, QColor(x * 4, y * 4, (x + y) * 2, 255));
    }
    return image;
}

// One colour everywhere means zero spread in each channel, the case where a gain taken as a ratio
// of spreads has no finite value.
QImage flat(const QColor& colour)
{
    QImage image(64, 64, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// The id doubles as the name. The declared 64 by 64 matches the pictures that gradient() and
// flat() make, so keep them in step when a size changes.
QJsonObject imageAsset(const QString& id, const QString& path)
{
    return QJsonObject{{"id", id}, {"type", "image"}, {"name", id}, {"path", path}, {"width", 64}, {"height", 64}};
}

// Size 2 needs 2 × 2 × 2 = 8 rows, with red changing fastest. Each corner maps to itself, so this
// is the smallest identity table. The import tests look at ids, names and paths, not at the
// colours.
QByteArray cube3d()
{
    return "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
}

} // namespace

// Drives colour match and LUT import through the public calls of Project, then reads the result
// back from the edit session: the clip's "colorMatch" array, the message, the undo depth or the
// whole document. The media files are made once for the run, while init() replaces the project
// before each test function and each data row, so undo depth and the LUT table never carry over.
// Tests that expect a refusal also check what must stay untouched.
class TestColorMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void identicalFramesMatchExactly();
    void flatTargetGetsTheLargestGain();
    void transparentPictureIsUnreadable();
    void wrongClipsGiveTheSelectionMessage_data();
    void wrongClipsGiveTheSelectionMessage();
    void lockedTargetIsRefused();
    void playheadPicksTheFrame_data();
    void playheadPicksTheFrame();
    void clearColorMatchUndoes();

    void sameFileGivesOneId();
    void linkAddsSecondEntry();
    void oneDimensionalFileIsRefused();
    void fullTableRefusesNewButFindsKnown();
    void lutPathOfUnknownIds();

private:
    // Adopts a document over these clips and assets, with the media registered.
    bool adopt(const QJsonArray& clips, const QJsonArray& assets);
    // Despite the name it also builds the audio and text clips. It asks the current project's
    // session for the clip, so it can be called only after init() has run.
    QJsonObject pictureClip(const QString& id, const QString& type, const QString& asset, int track = 0,
                            int start = 0, int duration = 60) const;

    // One folder serves the whole run, so LUT files from earlier tests are still there; each test
    // uses its own file names, and QFile::link would fail on a name already taken. Being declared
    // before the project, the folder is destroyed after it.
    QTemporaryDir dir;
    QString gradientFile, flatFile, transparentFile, blackWhiteVideo;
    std::unique_ptr<Project> project;
};

// A failed check here makes Qt Test skip all the test functions, so none of them has to check that
// its media exists.
void TestColorMatch::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    gradientFile = dir.filePath("gradient.png");
    flatFile = dir.filePath("flat.png");
    transparentFile = dir.filePath("transparent.png");
    QVERIFY(gradient().save(gradientFile));
    QVERIFY(flat(QColor(128, 128, 128)).save(flatFile));
    // Fifteen visible pixels: one short of a measurement.
    QImage transparent(64, 64, QImage::Format_RGBA8888);
    // A new QImage holds uninitialised memory. Without this fill the other pixels could have any
    // alpha, and the count of visible ones would be unknown.
    transparent.fill(Qt::transparent);
    for (int i = 0; i < 15; ++i)
        transparent.setPixelColor(i, 0, QColor(200, 100, 50, 255));
    QVERIFY(transparent.save(transparentFile));

    // Black for the first 1.5 s, white after.
    blackWhiteVideo = dir.filePath("blackwhite.mp4");
    QProcess ffmpeg;
    // At 30 frames a second the switch at 1.5 s falls on frame 45: frames 0 to 44 are black, 45 to
    // 89 white. Luma 16 and 235 are black and white in limited-range video, and chroma 128 is
    // neutral, so all three channels agree. If ffmpeg is not on the path, the program name is
    // empty and the wait below fails.
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                 {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                  "color=black:s=64x36:r=30:d=3,format=yuv420p,geq=lum='if(lt(T,1.5),16,235)':cb=128:cr=128",
                  "-c:v", "libx264", "-pix_fmt", "yuv420p", blackWhiteVideo});
    QVERIFY(ffmpeg.waitForFinished(60000));
    // waitForFinished also returns true when the program ends with an error, so the exit code
    // needs its own check.
    QCOMPARE(ffmpeg.exitCode(), 0);
}

void TestColorMatch::init()
{
    project = fixtures::newProject();
}

bool TestColorMatch::adopt(const QJsonArray& clips, const QJsonArray& assets)
{
    return exportfixtures::adopt(*project, exportfixtures::documentWith(clips, assets));
}

QJsonObject TestColorMatch::pictureClip(const QString& id, const QString& type, const QString& asset, int track,
                                        int start, int duration) const
{
    // The session supplies the defaults for the type; the fixed id then lets tests name the clip
    // directly.
    QJsonObject clip = project->editSession().newClip(type);
    clip["id"] = id;
    clip["track"] = track;
    clip["start"] = start;
    clip["duration"] = duration;
    // Text clips pass an empty asset, and for them no assetId is written here.
    if (!asset.isEmpty())
        clip["assetId"] = asset;
    return clip;
}

void TestColorMatch::identicalFramesMatchExactly()
{
    // Two assets share one file, so the clips differ in id and track but measure the same. The
    // stored array is three gains followed by three offsets: equal spreads give 1, equal means
    // give 0. The comparison is exact, so rounding noise would fail it.
    QVERIFY(adopt({pictureClip("t", "image", "g1"), pictureClip("r", "image", "g2", 1)},
                  {imageAsset("g1", gradientFile), imageAsset("g2", gradientFile)}));
    // Taken after adopting, so that only the step added by the match is counted.
    const int undoDepth = project->editSession().undoStack().size();
    QVERIFY(project->colorMatch("t", "r"));
    QCOMPARE(fixtures::clipById(project->editSession(), "t").value("colorMatch").toArray(),
             (QJsonArray{1, 1, 1, 0, 0, 0}));
    QCOMPARE(project->editSession().message(),
             QStringLiteral("基準のクリップに色を合わせました（インスペクターの「カラー」で解除できます）"));
    QCOMPARE(project->editSession().undoStack().size(), undoDepth + 1);
}

void TestColorMatch::flatTargetGetsTheLargestGain()
{
    QVERIFY(adopt({pictureClip("t", "image", "f"), pictureClip("r", "image", "g", 1)},
                  {imageAsset("f", flatFile), imageAsset("g", gradientFile)}));
    QVERIFY(project->colorMatch("t", "r"));
    const QJsonArray match = fixtures::clipById(project->editSession(), "t").value("colorMatch").toArray();
    QCOMPARE(match.size(), 6);
    // The reference mean is 126 / 255, about 0.494. With the gain held at 2.5 the offset would be
    // 0.494 - 1.255 = -0.761, which is raised to -0.6.
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(match.at(c).toDouble(), 2.5);
        // mean - 2.5 × 0.502 lies below the bound for every channel.
        QCOMPARE(match.at(3 + c).toDouble(), -0.6);
    }
}

void TestColorMatch::transparentPictureIsUnreadable()
{
    QVERIFY(adopt({pictureClip("t", "image", "x"), pictureClip("r", "image", "g", 1)},
                  {imageAsset("x", transparentFile), imageAsset("g", gradientFile)}));
    // The whole document is kept for comparison, so a partial write anywhere in it would show, not
    // just one on the clip.
    const QJsonObject before = project->editSession().document();
    QVERIFY(!project->colorMatch("t", "r"));
    QCOMPARE(project->editSession().message(), kUnreadable);
    QCOMPARE(project->editSession().document(), before);

    // A file that is not there reads as no picture either.
    QVERIFY(adopt({pictureClip("t", "image", "m"), pictureClip("r", "image", "g", 1)},
                  {imageAsset("m", dir.filePath("missing.png")), imageAsset("g", gradientFile)}));
    QVERIFY(!project->colorMatch("t", "r"));
    QCOMPARE(project->editSession().message(), kUnreadable);
}

void TestColorMatch::wrongClipsGiveTheSelectionMessage_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reference");
    // Each row has one thing wrong: a clip matched to itself, a reference without a picture, a
    // target that is text, and an id that is not in the document.
    QTest::newRow("itself") << "t" << "t";
    QTest::newRow("audio reference") << "t" << "a";
    QTest::newRow("text target") << "x" << "t";
    QTest::newRow("no such clip") << "t" << "nothing";
}

void TestColorMatch::wrongClipsGiveTheSelectionMessage()
{
    QFETCH(QString, target);
    QFETCH(QString, reference);
    QJsonObject text = pictureClip("x", "text", QString(), 2);
    QVERIFY(adopt({pictureClip("t", "image", "g"), pictureClip("a", "audio", "s", 3), text},
                  {imageAsset("g", gradientFile),
                   QJsonObject{{"id", "s"}, {"type", "audio"}, {"name", "s"}, {"path", "/media/s.wav"},
                               {"duration", 10}, {"hasAudio", true}}}));
    const QJsonObject before = project->editSession().document();
    QVERIFY(!project->colorMatch(target, reference));
    QCOMPARE(project->editSession().message(), kSelection);
    QCOMPARE(project->editSession().document(), before);
}

void TestColorMatch::lockedTargetIsRefused()
{
    QVERIFY(adopt({pictureClip("t", "image", "g1"), pictureClip("r", "image", "g2", 1)},
                  {imageAsset("g1", gradientFile), imageAsset("g2", gradientFile)}));
    QJsonObject comp = project->editSession().composition();
    QJsonArray tracks = comp.value("tracks").toArray();
    // Qt's JSON values are copies, so the changed track has to be put back into the array, the
    // array into the composition, and the composition into the session. Leaving out one step would
    // leave the track unlocked. Index 0 is the target's track; the reference on track 1 stays
    // unlocked.
    QJsonObject track = tracks.at(0).toObject();
    track["locked"] = true;
    tracks[0] = track;
    comp["tracks"] = tracks;
    fixtures::storeComposition(project->editSession(), comp);
    QVERIFY(!project->colorMatch("t", "r"));
    QCOMPARE(project->editSession().message(), QStringLiteral("トラックがロックされています"));
    QVERIFY(!fixtures::clipById(project->editSession(), "t").contains("colorMatch"));
}

void TestColorMatch::playheadPicksTheFrame_data()
{
    QTest::addColumn<int>("playhead");
    QTest::addColumn<bool>("white");
    // The clip runs frames 0..80: its middle, frame 40, is 1.33 s in (black).
    QTest::newRow("outside: the middle frame") << 100 << false;
    // Frame 70 is 2.33 s in, past the switch to white.
    QTest::newRow("inside: the frame under the playhead") << 70 << true;
}

void TestColorMatch::playheadPicksTheFrame()
{
    QFETCH(int, playhead);
    QFETCH(bool, white);
    // Starting at 0 with sourceIn 0 and speed 1, timeline frames and source frames coincide, so
    // the playhead can be read directly as a position in the video. The reference lasts 120
    // frames, so playhead 100 is outside the target but still inside the reference: it is the
    // target's range that decides.
    QJsonObject video = pictureClip("t", "video", "v", 0, 0, 80);
    video["sourceIn"] = 0;
    video["speed"] = 1;
    QVERIFY(adopt({video, pictureClip("r", "image", "g", 1, 0, 120)},
                  {QJsonObject{{"id", "v"},
                               {"type", "video"},
                               {"name", "v"},
                               {"path", blackWhiteVideo},
                               {"width", 64},
                               {"height", 36},
                               {"duration", 3},
                               {"fps", 30},
                               {"codec", "h264"},
                               {"hasAudio", false}},
                   imageAsset("g", gradientFile)}));
    project->setFrame(playhead);
    QVERIFY(project->colorMatch("t", "r"));
    const QJsonArray match = fixtures::clipById(project->editSession(), "t").value("colorMatch").toArray();
    // A flat target: the largest gain; black keeps the reference's mean as the
    // offset, white pushes it to the lower bound.
    QCOMPARE(match.at(0).toDouble(), 2.5);
    // Index 3 is the offset of the first channel. Black gives 0.494 - 2.5 × 0 = 0.494, and the 0.3
    // limit leaves room for decoding differences. White gives 0.494 - 2.5 = -2.006, far below the
    // bound.
    if (white)
        QCOMPARE(match.at(3).toDouble(), -0.6);
    else
        QVERIFY2(match.at(3).toDouble() > 0.3, qPrintable(QString::number(match.at(3).toDouble())));
}

void TestColorMatch::clearColorMatchUndoes()
{
    QVERIFY(adopt({pictureClip("t", "image", "g1"), pictureClip("r", "image", "g2", 1)},
                  {imageAsset("g1", gradientFile), imageAsset("g2", gradientFile)}));
    QVERIFY(project->colorMatch("t", "r"));
    const int depth = project->editSession().undoStack().size();
    project->clearColorMatch("t");
    QVERIFY(!fixtures::clipById(project->editSession(), "t").contains("colorMatch"));
    QCOMPARE(project->editSession().undoStack().size(), depth + 1);
    // Clearing a clip that has no match must add no undo step. If it did, the single undo below
    // would take back that empty step and the match would stay gone.
    project->clearColorMatch("t");
    QCOMPARE(project->editSession().undoStack().size(), depth + 1);
    project->undo();
    QVERIFY(fixtures::clipById(project->editSession(), "t").contains("colorMatch"));
}

void TestColorMatch::sameFileGivesOneId()
{
    const QString file = dir.filePath("look.cube");
    QVERIFY(fixtures::writeAll(file, cube3d()));
    // The first import passes a file URL and the later one a plain path. Both must lead to the
    // same entry, which stores the local path.
    const QString id = project->importLut(QUrl::fromLocalFile(file).toString());
    QVERIFY(!id.isEmpty());
    QCOMPARE(project->editSession().message(), QStringLiteral("LUT「look」を読み込みました"));
    QCOMPARE(project->luts().size(), 1);
    QCOMPARE(project->luts().at(0).toMap(),
             (QVariantMap{{"id", id}, {"name", "look"}, {"path", file}}));
    QVERIFY(project->canUndo());
    // An unchanged revision shows that importing a known file only looks up its id and does not
    // edit the document.
    const int revision = project->revisionNumber();
    QCOMPARE(project->importLut(file), id);
    QCOMPARE(project->luts().size(), 1);
    QCOMPARE(project->revisionNumber(), revision);
    QCOMPARE(project->lutPath(id), file);
}

void TestColorMatch::linkAddsSecondEntry()
{
    const QString file = dir.filePath("linked.cube");
    const QString link = dir.filePath("link.cube");
    QVERIFY(fixtures::writeAll(file, cube3d()));
    // The link has its own path but leads to the same file. Getting two ids shows that entries are
    // told apart by the path given, not by the file it resolves to.
    QVERIFY(QFile::link(file, link));
    const QString first = project->importLut(file);
    const QString second = project->importLut(link);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(project->luts().size(), 2);
}

void TestColorMatch::oneDimensionalFileIsRefused()
{
    const QString file = dir.filePath("curve.cube");
    QVERIFY(fixtures::writeAll(file, "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"));
    QVERIFY(project->importLut(file).isEmpty());
    QCOMPARE(project->editSession().message(),
             QStringLiteral("1D LUTには対応していません（3D LUTの .cube を選んでください）"));
    QVERIFY(project->luts().isEmpty());
    // The project is new, so an available undo could only come from the refused import.
    QVERIFY(!project->canUndo());
}

void TestColorMatch::fullTableRefusesNewButFindsKnown()
{
    const QString known = dir.filePath("known.cube");
    const QString fresh = dir.filePath("fresh.cube");
    QVERIFY(fixtures::writeAll(known, cube3d()));
    QVERIFY(fixtures::writeAll(fresh, cube3d()));
    QJsonArray luts;
    // The table is filled directly with 199 entries whose files need not exist, leaving room for
    // exactly one import: known.cube becomes number 200.
    for (int i = 0; i < 199; ++i)
        luts.append(QJsonObject{{"id", QStringLiteral("l%1").arg(i)}, {"name", "x"},
                                {"path", QStringLiteral("/luts/%1.cube").arg(i)}});
    fixtures::setDocumentKey(project->editSession(), "luts", luts);
    const QString id = project->importLut(known);
    QVERIFY(!id.isEmpty());
    QCOMPARE(project->luts().size(), 200);

    // Both files have the same contents, yet the new path is refused while the known one still
    // returns its id. The search for an existing entry therefore has to come before the limit
    // check.
    QVERIFY(project->importLut(fresh).isEmpty());
    QCOMPARE(project->editSession().message(), QStringLiteral("LUTは200個までです"));
    QCOMPARE(project->luts().size(), 200);
    QCOMPARE(project->importLut(known), id);
}

void TestColorMatch::lutPathOfUnknownIds()
{
    const QString file = dir.filePath("path.cube");
    QVERIFY(fixtures::writeAll(file, cube3d()));
    // With one entry in the table, an unknown or empty id must still give an empty path and not
    // fall back to that entry.
    QVERIFY(!project->importLut(file).isEmpty());
    QCOMPARE(project->lutPath(QString()), QString());
    QCOMPARE(project->lutPath("nothing"), QString());
}

QTEST_MAIN(TestColorMatch)
#include "tst_colormatch.moc"
