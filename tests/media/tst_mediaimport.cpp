// Media import through "studio": files as assets, placed clips, cloud files and
// SRT captions, with media made by the ffmpeg command line.

#include "document/limits.h"
#include "media/mediaimport.h"
#include "media/mediastore.h"
#include "media/probe.h"

#include "common/sessionfixture.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Studio;
using namespace MediaFixtures;

namespace {

// Takes the asset list as it is at the moment of the call, so a test has to call this again after
// another import. A document without the key gives an empty array.
QJsonArray assetsOf(Project& p)
{
    return p.editSession().document().value("assets").toArray();
}

// Reads the clips of the composition that the edit session has open, in stored order; the tests
// rely on that order matching the order of the files given.
QJsonArray clipsOf(Project& p)
{
    return p.editSession().composition().value("clips").toArray();
}

// Counts newlines, since a diagnostics record takes one line. The file may already hold records
// from earlier tests, so compare with a count taken beforehand and not with a fixed number.
int diagnosticsLines()
{
    return int(fixtures::readAll(fixtures::diagnosticsFile()).count('\n'));
}

// Wraps plain path strings in the variant list that importFiles and importAndPlace take, keeping
// their order.
QVariantList paths(const QStringList& files)
{
    QVariantList list;
    for (const QString& file : files)
        list.append(file);
    return list;
}

// Swaps the track list of the open composition. composition() is edited as a local object here, so
// the change counts only once it is stored back. Storing leaves the undo stack empty, which
// captionTrackRules and nothingToPlace depend on when they check that a refused import made no
// step.
void setTracks(Project& p, const QJsonArray& tracks)
{
    QJsonObject composition = p.editSession().composition();
    composition["tracks"] = tracks;
    fixtures::storeComposition(p.editSession(), composition);
}

// Builds a visible, unmuted track whose name is simply its type. Only the type and the lock differ
// between the cases that use it.
QJsonObject track(const QString& type, bool locked = false)
{
    return QJsonObject{{"name", type}, {"type", type}, {"visible", true}, {"muted", false}, {"locked", locked}};
}

} // namespace

// The media files are made once and shared by the tests, while the project is new for each test
// and each data row. A test may therefore change its project freely, but must leave the shared
// files as they are and work on a copy if it needs to delete one.
class TestMediaImport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Filled by init() and emptied by cleanup(), so it can be dereferenced only inside a test
    // function.
    std::unique_ptr<Project> project;

    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Makes the shared media once, before the first test. A failed check here ends the run,
    // because Qt Test skips the test functions when initTestCase() fails.
    void initTestCase()
    {
        fixtures::setIdentity();
        QCoreApplication::setApplicationVersion(QStringLiteral("0.4.17"));
        QVERIFY(dir.isValid());
        const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        // The lengths are picked for whole frame counts at the 30 frames a second the tests reckon
        // with: one.mp4 is 30 frames, two.mp4 60, half.mp4 15 and tone.wav 45. The last command
        // tags its stream with the HLG transfer curve, which hdrAssetsAreCounted looks for.
        // Changing a duration changes the expected starts and durations below.
        const QList<QStringList> commands{
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=1"} + h264 + QStringList{file("one.mp4")},
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2"} + h264 + QStringList{file("two.mp4")},
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=0.5"} + h264 + QStringList{file("half.mp4")},
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=2"} + h264 + QStringList{"-c:a", "aac", "-shortest", file("with sound.mp4")},
            {"-f", "lavfi", "-i", "color=c=blue:s=160x90", "-frames:v", "1", file("still.png")},
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", file("tone.wav")},
            {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264", "-preset", "ultrafast",
             "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace",
             "bt2020nc", file("hlg.mkv")},
        };
        // Stops at the first command that fails and shows its message, so a missing encoder is
        // reported here and not as an odd import failure later.
        for (const QStringList& arguments : commands) {
            const QString e = run(arguments);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
        // Text under a video's file name: the import has to fail on the content, since the
        // extension looks right.
        QVERIFY(fixtures::writeAll(file("broken.mp4"), "This is a shopping list, not a video.\n"));
    }

    // Runs before each test function and again before each data row, so undo counts and asset
    // indexes start from nothing.
    void init()
    {
        project = fixtures::newProject();
        // With separation off, a video with sound gives one clip. separatedSound sets the option
        // itself for both of its cases.
        project->setSeparateAudio(false);
    }
    void cleanup() { project.reset(); }

    // ------------------------------------------------------------ importFiles

    void sameFileTwiceIsOneAsset()
    {
        Project& p = *project;
        // The same file as a URL and as a plain path. Both have to come down to one absolute path
        // before duplicates are looked for, or this would give two assets.
        p.importFiles({QUrl::fromLocalFile(file("one.mp4")), file("one.mp4")});
        QCOMPARE(p.messageText(), QString("1個の素材を読み込みました"));
        const QJsonArray assets = assetsOf(p);
        QCOMPARE(assets.size(), 1);
        const QJsonObject asset = assets.at(0).toObject();
        QCOMPARE(asset.value("path").toString(), QFileInfo(file("one.mp4")).absoluteFilePath());
        QCOMPARE(asset.value("type").toString(), QString("video"));
        QCOMPARE(asset.value("name").toString(), QString("one.mp4"));
        // 36 characters is the length of a UUID written with hyphens and without braces.
        QCOMPARE(asset.value("id").toString().size(), 36);
        // The media store has to know the file under the asset's id, because frames are asked for
        // by id and not by path.
        QCOMPARE(p.mediaStore()->path(asset.value("id").toString()), asset.value("path").toString());
        QCOMPARE(p.editSession().undoStack().size(), 1);
        QVERIFY(p.isDirty());
        QVERIFY(clipsOf(p).isEmpty());

        // Already in the project: nothing is added and no undo step is taken.
        const int revision = p.revisionNumber();
        // A third spelling of the same file: URL text inside a variant that sits inside another
        // variant.
        p.importFiles({QVariant::fromValue(QVariant(QString("file://") + file("one.mp4")))});
        QCOMPARE(p.messageText(), QString("0個の素材を読み込みました"));
        QCOMPARE(assetsOf(p).size(), 1);
        QCOMPARE(p.editSession().undoStack().size(), 1);
        // An unchanged revision shows that the document was not rewritten with equal content
        // either.
        QCOMPARE(p.revisionNumber(), revision);

        p.undo();
        QVERIFY(assetsOf(p).isEmpty());
    }

    // The import tells whether it made an undo step, also when the stack is full.
    void importTellsWhetherItAdded()
    {
        Project& p = *project;
        // The flag alternates so that successive calls change the setting and add a step. The loop
        // watches the stack and not the number of calls, so a first call that changes nothing does
        // no harm.
        for (int i = 0; p.editSession().undoStack().size() < 100; ++i)
            p.setLinearBlending(i % 2 == 0);
        // With 100 steps on the stack its size can no longer show whether one was added, so the
        // return value has to: true for the new asset, then false for the file that is already
        // there.
        QVERIFY(p.importer().importFiles({file("one.mp4")}));
        QVERIFY(!p.importer().importFiles({file("one.mp4")}));
        QCOMPARE(assetsOf(p).size(), 1);
    }

    void brokenFileShowsOnlyTheError()
    {
        Project& p = *project;
        QString probeError;
        // Probing directly first gives the exact text that the import is expected to show.
        QVERIFY(probeMedia(file("broken.mp4"), &probeError).isEmpty());
        const int records = diagnosticsLines();
        p.importFiles(paths({file("two.mp4"), file("broken.mp4")}));
        // two.mp4 is imported all the same, but the error takes the place of the "added" count.
        QCOMPARE(p.messageText(), probeError);
        QCOMPARE(assetsOf(p).size(), 1);
        QCOMPARE(diagnosticsLines(), records + 1);
        // The file ends in a newline, so without trimming the last piece of the split would be
        // empty.
        const QByteArray last = fixtures::readAll(fixtures::diagnosticsFile()).trimmed().split('\n').last();
        QVERIFY2(last.contains("\"code\":\"import\"") && last.contains("\"stage\":\"studio_media\""), last.constData());

        // Nothing usable: no undo step, the errors one a line.
        p.importFiles(paths({file("broken.mp4"), file("missing.mp4")}));
        // Two failures, two lines, in the order of the files. Only missing.mp4 adds a diagnostics
        // record, as broken.mp4 was recorded by the first import: records + 1 + 1.
        QVERIFY(p.messageText().contains('\n'));
        QCOMPARE(p.messageText().split('\n').first(), probeError);
        QCOMPARE(p.editSession().undoStack().size(), 1);
        // The same failure again within 30 s is not recorded twice.
        QCOMPARE(diagnosticsLines(), records + 2);
    }

    void hdrAssetsAreCounted()
    {
        Project& p = *project;
        p.importFiles(paths({file("hlg.mkv"), file("still.png")}));
        // The first number counts both new assets, the second only the HDR video; the still
        // picture does not count there.
        QCOMPARE(p.messageText(), QString("2個の素材を読み込みました。HDR の動画が1本あります（右クリック →「HDR を SDR に変換」で正しい明るさにできます）"));
        QCOMPARE(assetsOf(p).at(0).toObject().value("hdr").toString(), QString("hlg"));
    }

    void assetFileHookHearsEveryNewAsset()
    {
        Project& p = *project;
        // Imported before the hook is set, so this asset sits at index 0 and is not heard.
        p.importFiles(paths({file("one.mp4")}));
        QList<QPair<QString, QString>> heard;
        ProjectHooks hooks;
        // The lambda holds a reference to the local list, while the project lives on until
        // cleanup(). That is why the hooks are cleared at the end of the test.
        hooks.assetFileHook = [&](const QString& id, const QString& path) { heard.append({id, path}); };
        p.setHooks(hooks);
        p.importFiles(paths({file("one.mp4"), file("tone.wav"), file("still.png")}));
        const QJsonArray assets = assetsOf(p);
        QCOMPARE(heard.size(), 2);
        // one.mp4 is named again in the import but is not new, so the two calls heard belong to
        // assets 1 and 2, hence i + 1.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(heard.at(i).first, assets.at(i + 1).toObject().value("id").toString());
            QCOMPARE(heard.at(i).second, assets.at(i + 1).toObject().value("path").toString());
        }
        // Placing is not importing for the hook.
        p.importAndPlace(paths({file("two.mp4")}), 0, 0);
        QCOMPARE(heard.size(), 2);
        p.clearHooks();
    }

    // --------------------------------------------------------- importAndPlace

    void threeFilesLieEndToEnd()
    {
        Project& p = *project;
        p.importAndPlace(paths({file("one.mp4"), file("two.mp4"), file("half.mp4")}), 1, 10);
        QCOMPARE(p.messageText(), QString("3個の素材を配置しました"));
        const QJsonArray clips = clipsOf(p);
        QCOMPARE(clips.size(), 3);
        // Each start is the previous start plus the previous duration: 10 + 30 = 40, then 40 + 60
        // = 100.
        const int starts[] = {10, 40, 100};
        const int durations[] = {30, 60, 15};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject clip = clips.at(i).toObject();
            QCOMPARE(clip.value("track").toInt(), 1);
            QCOMPARE(clip.value("start").toInt(), starts[i]);
            QCOMPARE(clip.value("duration").toInt(), durations[i]);
            QCOMPARE(clip.value("assetId").toString(), assetsOf(p).at(i).toObject().value("id").toString());
            QCOMPARE(clip.value("name").toString(), assetsOf(p).at(i).toObject().value("name").toString());
        }
        // The selection ends on the clip placed last.
        QCOMPARE(p.selectedIdText(), clips.at(2).toObject().value("id").toString());
        // Three assets and three clips share one undo step, so a single undo has to take all of
        // them away.
        QCOMPARE(p.editSession().undoStack().size(), 1);
        p.undo();
        QVERIFY(clipsOf(p).isEmpty());
        QVERIFY(assetsOf(p).isEmpty());
    }

    void kindsGoToTheirTracksFromTheDropFrame()
    {
        Project& p = *project;
        // A sound on a video track goes to the audio track; an image keeps a new clip's length.
        p.importAndPlace(paths({file("tone.wav"), file("still.png"), file("one.mp4")}), 99, -5);
        // Track 99 is brought down to the last track and frame -5 up to 0.
        const QJsonArray clips = clipsOf(p);
        QCOMPARE(clips.size(), 3);
        // 1.5 s of sound is 45 frames, on the audio track.
        QCOMPARE(clips.at(0).toObject().value("track").toInt(), 3);
        QCOMPARE(clips.at(0).toObject().value("start").toInt(), 0);
        QCOMPARE(clips.at(0).toObject().value("duration").toInt(), 45);
        QCOMPARE(clips.at(1).toObject().value("track").toInt(), 2); // the last track, clamped, is audio
        QCOMPARE(clips.at(1).toObject().value("type").toString(), QString("image"));
        // The image starts at 0 although the sound already fills frames 0 to 44: a clip waits only
        // for those placed before it on its own track.
        QCOMPARE(clips.at(1).toObject().value("start").toInt(), 0);
        QCOMPARE(clips.at(1).toObject().value("duration").toInt(), 150);
        QCOMPARE(clips.at(2).toObject().value("track").toInt(), 2);
        // The video follows the image on track 2, so it starts at 0 + 150.
        QCOMPARE(clips.at(2).toObject().value("start").toInt(), 150);
    }

    void presentAssetIsPlacedWithoutANewOne()
    {
        Project& p = *project;
        p.importFiles(paths({file("two.mp4")}));
        const QString id = assetsOf(p).at(0).toObject().value("id").toString();
        p.importAndPlace(paths({file("two.mp4")}), 0, 30);
        QCOMPARE(assetsOf(p).size(), 1);
        QCOMPARE(clipsOf(p).size(), 1);
        QCOMPARE(clipsOf(p).at(0).toObject().value("assetId").toString(), id);
        // One step for the import and one for the placing, which reuses the asset but still adds a
        // clip.
        QCOMPARE(p.editSession().undoStack().size(), 2);
    }

    void separatedSound_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void separatedSound()
    {
        QFETCH(bool, separate);
        Project& p = *project;
        p.setSeparateAudio(separate);
        p.importAndPlace(paths({file("with sound.mp4")}), 0, 12);
        const QJsonArray clips = clipsOf(p);
        // Separation turns one file into two clips, the video first and its sound after it.
        QCOMPARE(clips.size(), separate ? 2 : 1);
        const QJsonObject video = clips.at(0).toObject();
        QCOMPARE(video.value("type").toString(), QString("video"));
        // The video is selected in both cases, even when the sound was added after it.
        QCOMPARE(p.selectedIdText(), video.value("id").toString());
        if (!separate) {
            QVERIFY(!video.contains("linkId"));
            return;
        }
        const QJsonObject audio = clips.at(1).toObject();
        QCOMPARE(audio.value("type").toString(), QString("audio"));
        QVERIFY(video.value("audioSeparated").toBool());
        QVERIFY(!video.value("linkId").toString().isEmpty());
        // The shared link id is what ties the two clips together; without separation the key is
        // absent altogether.
        QCOMPARE(audio.value("linkId"), video.value("linkId"));
        QCOMPARE(audio.value("start").toInt(), 12);
        QCOMPARE(audio.value("duration"), video.value("duration"));
        QCOMPARE(audio.value("track").toInt(), 3);
        // The message counts files and not clips, so it says 1 although two clips were added.
        QCOMPARE(p.messageText(), QString("1個の素材を配置しました"));
    }

    void noTrackAmong64()
    {
        Project& p = *project;
        QJsonArray tracks;
        // The tracks are all locked and the composition is at its limit, so the import can neither
        // use one nor add one.
        for (int i = 0; i < kMaxTracksPerComposition; ++i)
            tracks.append(track("video", true));
        setTracks(p, tracks);
        p.importAndPlace(paths({file("one.mp4")}), 0, 0);
        QCOMPARE(p.messageText(), QString("one.mp4: 配置できるトラックがありません（上限64トラック）"));
        QVERIFY(clipsOf(p).isEmpty());
        // Checks that no 65th track was added on the way to the refusal.
        QCOMPARE(p.editSession().composition().value("tracks").toArray().size(), 64);
    }

    void nothingToPlace()
    {
        Project& p = *project;
        p.importAndPlace(paths({file("broken.mp4")}), 0, 0);
        QVERIFY(!p.messageText().isEmpty());
        QVERIFY(p.editSession().undoStack().isEmpty());
        // Puts a known message up first, so that the next check shows an empty list clearing it.
        p.notify("before");
        p.importAndPlace({}, 0, 0);
        QCOMPARE(p.messageText(), QString());
        QVERIFY(p.editSession().undoStack().isEmpty());

        // Without tracks nothing happens and nothing is said.
        setTracks(p, {});
        // The same trick the other way round: with no tracks the message has to stay untouched.
        p.notify("kept");
        p.importAndPlace(paths({file("one.mp4")}), 0, 0);
        QCOMPARE(p.messageText(), QString("kept"));
        // The file itself is fine, yet it is not added as an asset either, since the call gives up
        // before changing anything.
        QVERIFY(assetsOf(p).isEmpty());
    }

    void placementPastTheLastFrameIsRefusedWhole()
    {
        Project& p = *project;
        const QJsonObject before = p.editSession().document();
        // The clip needs 30 frames and only about 10 are left. The refusal covers the whole call,
        // so the asset that would have come with the clip must be missing too.
        p.importAndPlace(paths({file("one.mp4")}), 0, kLastFrame - 10);
        QCOMPARE(p.messageText(), QString("クリップの時間またはトラックが不正です"));
        QCOMPARE(p.editSession().document(), before);
        QVERIFY(p.editSession().undoStack().isEmpty());
    }

    // -------------------------------------------------------- importCloudFile

    void cloudFiles()
    {
        Project& p = *project;
        const QString id = p.importCloudFile(file("one.mp4"), "cloud-1", "abc123");
        QCOMPARE(id.size(), 36);
        QCOMPARE(p.messageText(), QString("「one.mp4」をクラウドから追加しました（素材をダブルクリックで配置）"));
        QJsonObject asset = assetsOf(p).at(0).toObject();
        QCOMPARE(asset.value("id").toString(), id);
        QCOMPARE(asset.value("cloudId").toString(), QString("cloud-1"));
        QCOMPARE(asset.value("cloudSha").toString(), QString("abc123"));
        QCOMPARE(p.mediaStore()->path(id), asset.value("path").toString());
        QCOMPARE(p.editSession().undoStack().size(), 1);

        // The same cloud file again, even from another file: the same asset.
        QCOMPARE(p.importCloudFile(file("two.mp4"), "cloud-1", ""), id);
        // The message names the asset already in the project, one.mp4, and not the file just
        // passed in.
        QCOMPARE(p.messageText(), QString("「one.mp4」はすでにプロジェクトにあります"));
        QCOMPARE(assetsOf(p).size(), 1);
        // As one.mp4 still exists, the asset keeps its path and two.mp4 is ignored.
        QCOMPARE(assetsOf(p).at(0).toObject().value("path").toString(), QFileInfo(file("one.mp4")).absoluteFilePath());

        // No digest, no "cloudSha"; an empty cloud id matches no asset.
        const QString second = p.importCloudFile(file("two.mp4"), "", "");
        QVERIFY(!second.isEmpty() && second != id);
        QVERIFY(!assetsOf(p).at(1).toObject().contains("cloudSha"));
        // toString() gives an empty string for a missing key as well, so this holds whether an
        // empty id is stored or left out.
        QCOMPARE(assetsOf(p).at(1).toObject().value("cloudId").toString(), QString());
        const QString third = p.importCloudFile(file("half.mp4"), "", "");
        QVERIFY(third != second);
        QCOMPARE(assetsOf(p).size(), 3);
        // One step for each of the three assets; the repeated cloud-1 call made none.
        QCOMPARE(p.editSession().undoStack().size(), 3);

        // A failed import returns an empty id, puts the probe's error in the message and adds no
        // asset.
        QCOMPARE(p.importCloudFile(file("broken.mp4"), "cloud-2", ""), QString());
        QString probeError;
        probeMedia(file("broken.mp4"), &probeError);
        QCOMPARE(p.messageText(), probeError);
        QCOMPARE(assetsOf(p).size(), 3);
    }

    void cloudFileWhoseFileIsGoneIsRelinked()
    {
        Project& p = *project;
        const QString moved = file("moved.mp4");
        // Works on a copy, because the file is deleted below and the other tests still need
        // one.mp4.
        QVERIFY(QFile::copy(file("one.mp4"), moved));
        const QString id = p.importCloudFile(moved, "cloud-9", "");
        QVERIFY(QFile::remove(moved));
        const int revision = p.revisionNumber();
        // The cloud id matches an asset whose file is gone, so the asset keeps its id and takes
        // the new path. Clips that refer to the id would stay valid.
        QCOMPARE(p.importCloudFile(file("two.mp4"), "cloud-9", ""), id);
        const QJsonObject asset = assetsOf(p).at(0).toObject();
        QCOMPARE(asset.value("path").toString(), QFileInfo(file("two.mp4")).absoluteFilePath());
        QCOMPARE(p.mediaStore()->path(id), asset.value("path").toString());
        // Relinking counts as a new revision but adds no undo step; the one on the stack is from
        // the first import.
        QCOMPARE(p.revisionNumber(), revision + 1);
        QCOMPARE(p.editSession().undoStack().size(), 1);
        QCOMPARE(assetsOf(p).size(), 1);
    }

    void relinkAsset()
    {
        Project& p = *project;
        p.importFiles(paths({file("one.mp4")}));
        const QString id = assetsOf(p).at(0).toObject().value("id").toString();
        MediaImport& importer = p.importer();
        const int revision = p.revisionNumber();
        // Three refusals that must change nothing: a file that does not exist, an id that no asset
        // has, and a folder in place of a file.
        QVERIFY(!importer.relinkAsset(id, file("missing.mp4")));
        QVERIFY(!importer.relinkAsset("nobody", file("two.mp4")));
        QVERIFY(!importer.relinkAsset(id, dir.path()));
        QCOMPARE(p.revisionNumber(), revision);

        // URL text is accepted as well as a plain path, and what gets stored is the absolute path.
        QVERIFY(importer.relinkAsset(id, QUrl::fromLocalFile(file("two.mp4")).toString()));
        QCOMPARE(assetsOf(p).at(0).toObject().value("path").toString(), QFileInfo(file("two.mp4")).absoluteFilePath());
        QCOMPARE(p.mediaStore()->path(id), QFileInfo(file("two.mp4")).absoluteFilePath());
        QCOMPARE(p.revisionNumber(), revision + 1);
        QCOMPARE(p.editSession().undoStack().size(), 1);
    }

    void filePathsFromQml_data()
    {
        QTest::addColumn<QVariant>("entry");
        QTest::addColumn<QString>("path");
        // The path comes back with a real space and not in its percent-encoded form.
        QTest::newRow("local URL") << QVariant(QUrl::fromLocalFile("/tmp/a b.mp4")) << "/tmp/a b.mp4";
        // A URL that is not a local file has no path to give, so its full text is kept.
        QTest::newRow("remote URL") << QVariant(QUrl("https://example.com/a.mp4")) << "https://example.com/a.mp4";
        QTest::newRow("URL text") << QVariant("file:///tmp/c.mp4") << "/tmp/c.mp4";
        QTest::newRow("plain text") << QVariant("/tmp/d.mp4") << "/tmp/d.mp4";
        QTest::newRow("nested") << QVariant::fromValue(QVariant(QUrl::fromLocalFile("/tmp/e.mp4"))) << "/tmp/e.mp4";
    }
    void filePathsFromQml()
    {
        QFETCH(QVariant, entry);
        QFETCH(QString, path);
        QCOMPARE(filePathFromVariant(entry), path);
    }

    // -------------------------------------------------------- importSubtitles

    void subtitles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Two numbers per clip in one flat list: clip i has its start at 2 * i and its duration at
        // 2 * i + 1.
        QTest::addColumn<QList<int>>("timing"); // start, duration per clip
        QTest::addColumn<QStringList>("texts");
        // 1.5 s at 30 frames a second is frame 45, and the end at 3.0 s is frame 90, which leaves
        // a duration of 45.
        const QByteArray one = "1\n00:00:01,500 --> 00:00:03,000\nこんにちは\n";
        QTest::newRow("one cue") << one << "字幕を1件追加しました" << QList<int>{45, 45} << QStringList{"こんにちは"};
        // Accepts a point before the milliseconds and a cue without its number line.
        QTest::newRow("point") << QByteArray("00:00:01.500 --> 00:00:03.000\nA\n") << "字幕を1件追加しました"
                               << QList<int>{45, 45} << QStringList{"A"};
        // A cue without length is dropped silently: it is counted neither as added nor as over the
        // limit.
        QTest::newRow("end equals start") << QByteArray("00:00:01,000 --> 00:00:01,000\nA\n") << "字幕を0件追加しました"
                                          << QList<int>{} << QStringList{};
        // 96 hours is 10,368,000 frames. The second cue ends 0.1 s later, 3 frames too far, so it
        // alone is refused and the first is still added.
        QTest::newRow("past the last frame") << QByteArray("00:00:01,000 --> 00:00:02,000\nA\n\n"
                                                           "95:59:59,000 --> 96:00:00,100\nB\n")
                                             << "字幕を1件追加しました（上限を超える1件は追加していません）"
                                             << QList<int>{30, 30} << QStringList{"A"};
        // A cue that ends exactly on the limit is still allowed: it starts at kMaxFrames - 30 and
        // lasts 30.
        QTest::newRow("up to the last frame") << QByteArray("95:59:59,000 --> 96:00:00,000\nB\n") << "字幕を1件追加しました"
                                              << QList<int>{kMaxFrames - 30, 30} << QStringList{"B"};
        // The literal is split because a hex escape takes in all the hex digits that follow, so
        // the 1 would become part of the last byte. 0.02 s is 0.6 frame and rounds to a duration
        // of 1, and the CRLF inside the cue becomes a single newline.
        QTest::newRow("UTF-8 mark and CRLF") << QByteArray("\xef\xbb\xbf" "1\r\n00:00:00,000 --> 00:00:00,020\r\n一行目\r\n二行目\r\n\r\n")
                                             << "字幕を1件追加しました" << QList<int>{0, 1} << QStringList{"一行目\n二行目"};
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QTest::newRow("UTF-16 with mark") << QByteArray(utf16(QString::fromUtf8(one))) << "字幕を1件追加しました"
                                          << QList<int>{45, 45} << QStringList{"こんにちは"};
        // 0.05 s is 1.5 frames and becomes 2; 0.15 s is 4.5 and becomes 5, so the duration is 5 -
        // 2 = 3. Rounding halves to even would end the cue at 4 and give 2.
        QTest::newRow("half frames round away from zero") << QByteArray("00:00:00,050 --> 00:00:00,150\nA\n")
                                                           << "字幕を1件追加しました" << QList<int>{2, 3} << QStringList{"A"};
    }
    void subtitles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(QList<int>, timing);
        QFETCH(QStringList, texts);
        Project& p = *project;
        // The row's name goes into the file name, so the rows do not overwrite one another's file.
        const QString path = file(QStringLiteral("cues-%1.srt").arg(QTest::currentDataTag()));
        QVERIFY(fixtures::writeAll(path, bytes));
        p.importSubtitles(QUrl::fromLocalFile(path).toString());
        QCOMPARE(p.messageText(), message);
        const QJsonArray clips = clipsOf(p);
        QCOMPARE(clips.size(), texts.size());
        // An import that adds no caption must not leave an empty undo step behind.
        QCOMPARE(p.editSession().undoStack().size(), texts.isEmpty() ? 0 : 1);
        for (int i = 0; i < clips.size(); ++i) {
            const QJsonObject clip = clips.at(i).toObject();
            QCOMPARE(clip.value("type").toString(), QString("text"));
            QCOMPARE(clip.value("start").toInt(), timing.at(2 * i));
            QCOMPARE(clip.value("duration").toInt(), timing.at(2 * i + 1));
            QCOMPARE(clip.value("text").toString(), texts.at(i));
            // These texts are short enough for the name to equal the whole text, line break
            // included; longTextsAreCut covers the shortened name.
            QCOMPARE(clip.value("name").toString(), texts.at(i));
            QCOMPARE(clip.value("track").toInt(), 2);
            const QJsonObject params = clip.value("params").toObject();
            QCOMPARE(params.value("y").toDouble(), 0.36 * 1080);
            QCOMPARE(params.value("fontSize").toDouble(), 52.0);
            QCOMPARE(params.value("outline").toDouble(), 2.0);
        }
    }

    void shiftJisWithoutMark()
    {
        const QString utf8 = file("sjis-source.srt");
        const QString sjis = file("sjis.srt");
        // The characters ① and ～ are chosen because Shift JIS variants differ on them; they come
        // back unchanged only if the text is decoded as CP932.
        QVERIFY(fixtures::writeAll(utf8, "00:00:01,000 --> 00:00:02,000\n①番目～です\n"));
        QProcess iconv;
        iconv.setStandardInputFile(utf8);
        iconv.setStandardOutputFile(sjis);
        iconv.start("iconv", {"-f", "UTF-8", "-t", "CP932"});
        QVERIFY(iconv.waitForFinished(10000));
        QCOMPARE(iconv.exitCode(), 0);
        // Makes sure the conversion really changed the bytes. Otherwise the import would be
        // reading UTF-8 and the test would prove nothing.
        QVERIFY(fixtures::readAll(sjis) != fixtures::readAll(utf8));
        project->importSubtitles(sjis);
        QCOMPARE(project->messageText(), QString("字幕を1件追加しました"));
        QCOMPARE(clipsOf(*project).at(0).toObject().value("text").toString(), QString("①番目～です"));
    }

    void longTextsAreCut()
    {
        const QString text = QString(40, QChar(u'あ'));
        // The caption is 40 + 20000 = 20040 characters, past the limits of both the text and the
        // name.
        QVERIFY(fixtures::writeAll(file("long.srt"), "00:00:01,000 --> 00:00:02,000\n" + text.toUtf8()
                                                        + QString(20000, u'x').toUtf8()));
        project->importSubtitles(file("long.srt"));
        const QJsonObject clip = clipsOf(*project).at(0).toObject();
        // The text is cut at 16384 characters and the name at 30, so the name holds only the first
        // 30 of the 40 leading characters.
        QCOMPARE(clip.value("text").toString().size(), 16384);
        QCOMPARE(clip.value("name").toString(), text.left(30));
    }

    void unreadableFiles()
    {
        Project& p = *project;
        // One byte over 4 MiB (4 * 1024 * 1024). The next file is padded with newlines to exactly
        // that size and has to be read, which pins the limit from both sides.
        QVERIFY(fixtures::writeAll(file("huge.srt"), QByteArray(4194304 + 1, '\n')));
        const QByteArray cue = "00:00:01,000 --> 00:00:02,000\nA\n";
        QVERIFY(fixtures::writeAll(file("limit.srt"), cue + QByteArray(4194304 - cue.size(), '\n')));
        QCOMPARE(QFileInfo(file("limit.srt")).size(), 4194304);
        for (const char* name : {"huge.srt", "missing.srt", ""}) {
            // The empty name stands for the folder itself, which exists but cannot be read as a
            // file.
            p.importSubtitles(*name ? file(name) : dir.path());
            QCOMPARE(p.messageText(), QString("字幕ファイルを開けません"));
        }
        QVERIFY(clipsOf(p).isEmpty());
        p.importSubtitles(file("limit.srt"));
        QCOMPARE(p.messageText(), QString("字幕を1件追加しました"));
    }

    void captionTrackRules_data()
    {
        QTest::addColumn<QJsonArray>("tracks");
        QTest::addColumn<QString>("message");
        // -1 means that the import is refused and the document stays as it was.
        QTest::addColumn<int>("track");
        // Captions go to track 2. When that one is locked the import stops and does not look for
        // another track.
        QTest::newRow("locked") << QJsonArray{track("video"), track("video"), track("video", true), track("audio")}
                                << "テロップのトラックがロックされています" << -1;
        // With fewer than three tracks the last one is used: index 1 of two, index 0 of one.
        QTest::newRow("two tracks") << QJsonArray{track("video"), track("video")} << "字幕を1件追加しました" << 1;
        QTest::newRow("one track") << QJsonArray{track("video")} << "字幕を1件追加しました" << 0;
        // Track 2 exists but holds sound, so the import is refused and does not fall back to a
        // video track.
        QTest::newRow("audio there") << QJsonArray{track("video"), track("video"), track("audio")}
                                     << "クリップの時間またはトラックが不正です" << -1;
        QTest::newRow("no tracks") << QJsonArray{} << "クリップの時間またはトラックが不正です" << -1;
    }
    void captionTrackRules()
    {
        QFETCH(QJsonArray, tracks);
        QFETCH(QString, message);
        QFETCH(int, track);
        Project& p = *project;
        setTracks(p, tracks);
        QVERIFY(fixtures::writeAll(file("rule.srt"), "00:00:01,000 --> 00:00:02,000\nA\n"));
        // Taken after the tracks are set, so the comparison shows only what the import did.
        const QJsonObject before = p.editSession().document();
        p.importSubtitles(file("rule.srt"));
        QCOMPARE(p.messageText(), message);
        if (track < 0) {
            QCOMPARE(p.editSession().document(), before);
            QVERIFY(p.editSession().undoStack().isEmpty());
            return;
        }
        QCOMPARE(clipsOf(p).at(0).toObject().value("track").toInt(), track);
        QString error;
        // An accepted import must also leave a document that passes the project's own validation.
        QVERIFY2(Project::validate(p.editSession().document(), &error), qPrintable(error));
    }

    void clipLimitCountsAsRefused()
    {
        Project& p = *project;
        QJsonObject composition = p.editSession().composition();
        QJsonArray clips;
        // Fills the composition to one clip below its limit, so only the first of the two cues
        // finds room.
        for (int i = 0; i < kMaxClipsPerComposition - 1; ++i)
            clips.append(fixtures::textClip(p, QString::number(i), 0, 1));
        composition["clips"] = clips;
        fixtures::storeComposition(p.editSession(), composition);
        QVERIFY(fixtures::writeAll(file("many.srt"), "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\nB\n"));
        p.importSubtitles(file("many.srt"));
        // A cue refused for the clip limit is reported in the same words as one past the last
        // frame, and the cue before it is kept.
        QCOMPARE(p.messageText(), QString("字幕を1件追加しました（上限を超える1件は追加していません）"));
        QCOMPARE(clipsOf(p).size(), kMaxClipsPerComposition);
        QString error;
        QVERIFY2(Project::validate(p.editSession().document(), &error), qPrintable(error));
    }
};

// Supplies main(). The moc file is included below because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TestMediaImport)
#include "tst_mediaimport.moc"
