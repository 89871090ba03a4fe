// Reverse, speed ramp and speed curve: real renders of generated media, the
// speed curve's exact ffmpeg run through the stand-in, the refusals, and when
// the result is applied.
#include "tasks/taskfixtures.h"

#include "common/sessionfixture.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"
#include "tasks/mediatasks.h"
#include "tasks/retimeplans.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Studio;
using taskfixtures::recorded;
using taskfixtures::SearchPath;
using taskfixtures::Variable;

namespace {

// The mean grey level of a frame of file at seconds.
double brightness(const QString& file, double seconds)
{
    // A store made for this one call cannot hand back a frame kept from an earlier file or
    // position.
    const auto store = std::make_shared<MediaStore>();
    store->setPath("f", file);
    const QImage image = store->frame("f", seconds, 64).convertToFormat(QImage::Format_Grayscale8);
    // Converting a null image gives another null image, so one check covers both steps. It also
    // keeps the division below from being by zero, and -1 lies outside the grey range of 0 to 255.
    if (image.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return sum / (image.width() * image.height());
}

// The length the container states. Text that is not a number turns into 0, which fails the length
// checks that use it.
double probedSeconds(const QString& file)
{
    return taskfixtures::ffprobe({"-show_entries", "format=duration", "-of", "csv=p=0", file}).toDouble();
}

// Wrapping each point in a QVariant keeps it as one element. Appending a QVariantList directly
// would join the lists, and {0, 1}, {1, 2} would arrive as the four numbers 0, 1, 1, 2.
QVariantList points(const QList<QVariantList>& list)
{
    QVariantList result;
    for (const QVariantList& point : list)
        result.append(QVariant(point));
    return result;
}

// Used as a count before and after a run, so folders left by something else do not matter. A
// folder that does not exist yet counts as 0.
int mediaWorkEntries()
{
    return QDir(workflowFolder() + "/media-work").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// Most tests place one source as a linked video and audio pair, start a job on one clip and look
// at what became of both. Because the generated picture brightens steadily, its grey level tells
// which moment of the source a frame came from.
class RetimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The fades last exactly as long as their files, 60 frames for 2 s and 90 for 3 s. There is no
    // flat stretch in which reversed and forward playback would look alike.
    void initTestCase()
    {
        QVERIFY(media.isValid());
        // Brightening from black over two seconds, with a tone.
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "color=c=white:s=160x90:r=30:d=2,fade=in:0:60", "-f",
                                         "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "libx264",
                                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                                         media.filePath("bright.mp4")}));
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "pcm_s16le",
                                         media.filePath("tone.wav")}));
        // The same brightening over three seconds at 720p: segments of 36 frames.
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "color=c=white:s=1280x720:r=30:d=3,fade=in:0:90", "-f",
                                         "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264",
                                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                                         media.filePath("bright720.mp4")}));
    }

    // The job names just v1, yet the linked a1 must move to the new file too. The original asset
    // stays in the list, which lets undo return to it.
    void reverseRendersBackwards()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QString asset = place(*project, "bright.mp4", 60);
        // Counted before the run, so the equal count at the end shows that the job cleared away
        // its working folder.
        const int work = mediaWorkEntries();
        QVERIFY(project->retimeMedia("v1", "reverse"));
        QCOMPARE(project->mediaStatusText(), QString("逆再生の素材を作成しています"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 120000);
        QCOMPARE(project->mediaStatusText(), QString("素材の処理が完了しました"));

        const QJsonArray assets = session.document().value("assets").toArray();
        QCOMPARE(assets.size(), 2);
        const QJsonObject copy = assets.at(1).toObject();
        const QString output = copy.value("path").toString();
        QVERIFY(output.startsWith(workflowFolder() + "/derived/") && output.endsWith(".mkv"));
        QVERIFY(copy.value("hasAudio").toBool());
        QVERIFY(qAbs(probedSeconds(output) - 2.0) < 0.1);
        // Both clips now play the new file from its start at normal speed, because the reversal is
        // already in the rendered frames. The length and the link between them are kept.
        for (const char* id : {"v1", "a1"}) {
            const QJsonObject clip = fixtures::clipById(session, id);
            QCOMPARE(clip.value("assetId").toString(), copy.value("id").toString());
            QCOMPARE(clip.value("sourceIn").toDouble(), 0.0);
            QCOMPARE(clip.value("speed").toDouble(), 1.0);
            QCOMPARE(clip.value("duration").toInt(), 60);
            QCOMPARE(clip.value("linkId").toString(), QString("L"));
        }
        // The copy starts bright where the source ended.
        const double sourceLast = brightness(media.filePath("bright.mp4"), 1.95);
        const double copyFirst = brightness(output, 0);
        // A difference under 20 allows for encoding loss between source and copy. The gap of more
        // than 100 to the copy's end shows that it really runs from bright to dark and was not
        // merely copied.
        QVERIFY2(qAbs(copyFirst - sourceLast) < 20 && copyFirst > brightness(output, 1.9) + 100,
                 qPrintable(QString("%1 %2").arg(copyFirst).arg(sourceLast)));
        QCOMPARE(mediaWorkEntries(), work);
        // One undo step.
        project->undo();
        QCOMPARE(fixtures::clipById(session, "v1").value("assetId").toString(), asset);
    }

    // Three segments (36, 36 and 18 frames) rendered by one process and joined:
    // every frame once, darkening throughout, the sound as long as the picture.
    void reverseJoinsItsSegments()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, "bright720.mp4", 90);
        QVERIFY(project->retimeMedia("v1", "reverse"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 120000);
        QCOMPARE(project->mediaStatusText(), QString("素材の処理が完了しました"));
        const QJsonArray assets = session.document().value("assets").toArray();
        QCOMPARE(assets.size(), 2);
        const QString output = assets.at(1).toObject().value("path").toString();
        // Counts the frames by decoding them, not by reading a header. A frame lost or doubled
        // where segments meet would change the 90.
        QCOMPARE(taskfixtures::ffprobe({"-select_streams", "v:0", "-count_frames", "-show_entries",
                                        "stream=nb_read_frames", "-of", "csv=p=0", output}),
                 QString("90"));
        // The last packet line starts with that packet's time. In a track as long as the 3-second
        // picture the last packet begins shortly before 3.0; a track cut short at a join would end
        // well before 2.9.
        const double sound = taskfixtures::ffprobe({"-select_streams", "a:0", "-show_entries", "packet=pts_time,duration_time",
                                                    "-of", "csv=p=0", output})
                                 .split('\n')
                                 .last()
                                 .split(',')
                                 .first()
                                 .toDouble();
        QVERIFY2(sound > 2.9 && sound < 3.0, qPrintable(QString::number(sound)));
        // Above the highest grey level of 255, so the first sample passes whatever its value.
        double previous = 256;
        // The pairs 1.15 and 1.25, then 2.3 and 2.5, lie on either side of 1.2 s and 2.4 s, which
        // are 36 and 72 frames. Segments joined in the wrong order would make the picture brighten
        // there.
        for (double at : {0.0, 0.6, 1.15, 1.25, 2.3, 2.5, 2.95}) {
            const double level = brightness(output, at);
            QVERIFY2(level < previous, qPrintable(QString("%1 s: %2 after %3").arg(at).arg(level).arg(previous)));
            previous = level;
        }
    }

    // Going from speed 1 to speed 3 averages 2, so the 2 seconds of source last 1 second and the
    // 60 frames become 30, for the linked sound as well as for the picture.
    void rampLastsItsLength()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, "bright.mp4", 60);
        QVERIFY(project->retimeMedia("v1", "ramp", 1, 3));
        QCOMPARE(project->mediaStatusText(), QString("速度を徐々に変える素材を作成しています"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 120000);
        const QJsonArray assets = session.document().value("assets").toArray();
        QCOMPARE(assets.size(), 2);
        const QString output = assets.at(1).toObject().value("path").toString();
        QVERIFY2(qAbs(probedSeconds(output) - 1.0) < 0.1, qPrintable(QString::number(probedSeconds(output))));
        // The filter description is passed to ffmpeg in a file beside the output and has to be
        // gone once the job is done.
        QVERIFY(!QFileInfo::exists(output + ".filter"));
        QCOMPARE(fixtures::clipById(session, "v1").value("duration").toInt(), 30);
        QCOMPARE(fixtures::clipById(session, "a1").value("duration").toInt(), 30);
    }

    // An empty message means that the request is refused in silence. That applies to arguments
    // outside the allowed values, while a clip in an unsuitable state gets an explanation.
    void refusals_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("from");
        QTest::addColumn<QJsonObject>("members");
        QTest::addColumn<QString>("message");
        QTest::newRow("another mode") << "fast" << 1.0 << QJsonObject() << "";
        QTest::newRow("speed 9") << "ramp" << 9.0 << QJsonObject() << "";
        QTest::newRow("speed 0.05") << "ramp" << 0.05 << QJsonObject() << "";
        // NaN makes ordered comparisons false, so a check written as "below the lowest or above
        // the highest" would let it through. Reverse is used here to show that the speed is
        // checked in that mode too.
        QTest::newRow("NaN") << "reverse" << qQNaN() << QJsonObject() << "";
        // The array is empty, so it is the presence of timeRemap that blocks the job and not its
        // content.
        QTest::newRow("time remap") << "reverse" << 1.0 << QJsonObject{{"timeRemap", QJsonArray{}}}
                                    << "この操作の前に時間カーブを解除してください";
        QTest::newRow("analysis") << "ramp" << 1.0 << QJsonObject{{"matteId", "m"}}
                                  << "解析・切り抜き・消去を使用中の映像は、一度書き出して読み込み直してから時間を変更してください";
        // Starting at 1.5 s, the clip's 60 frames would need the source up to 3.5 s, but it has
        // only 2.
        QTest::newRow("past the end") << "reverse" << 1.0 << QJsonObject{{"sourceIn", 1.5}}
                                      << "素材の範囲内にクリップをトリミングしてください";
    }
    void refusals()
    {
        QFETCH(QString, mode);
        QFETCH(double, from);
        QFETCH(QJsonObject, members);
        QFETCH(QString, message);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, "bright.mp4", 60, members);
        // Placing the clip may leave a message from the import. It must be cleared, or the rows
        // that expect silence would find that one.
        session.clearMessage();
        const int revision = session.revision();
        QVERIFY(!project->retimeMedia("v1", mode, from, 1));
        QVERIFY(!project->mediaBusy());
        QCOMPARE(session.message(), message);
        // An unchanged revision is a stricter test than an equal document: it also rules out an
        // edit that was made and taken back.
        QCOMPARE(session.revision(), revision);
    }

    // Retiming the video would change its linked audio as well, so a lock on the audio's track has
    // to stop the whole job before it starts.
    void lockedPartnerRefuses()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, "bright.mp4", 60);
        QJsonObject composition = session.composition();
        QJsonArray tracks = composition.value("tracks").toArray();
        // Track 3 is where place puts a1. The Qt JSON types are copied by value, so the changed
        // track has to be written back into the array, the array into the composition, and that
        // into the session.
        QJsonObject track = tracks.at(3).toObject();
        track["locked"] = true;
        tracks[3] = track;
        composition["tracks"] = tracks;
        fixtures::storeComposition(session, composition);
        QVERIFY(!project->retimeMedia("v1", "reverse"));
        QCOMPARE(session.message(), QString("連動するトラックがロックされています"));
        // Without linked editing the partner is not consulted.
        session.setLinkedEditing(false);
        QVERIFY(project->retimeMedia("v1", "reverse"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 120000);
        QCOMPARE(fixtures::clipById(session, "a1").value("assetId").toString(),
                 session.document()["assets"][0]["id"].toString());
    }

    void curveWorkedExample()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        // Six frames are 0.2 s of source, and with sourceIn at 1.5 they give the -ss and -t values
        // checked below.
        place(*project, "bright.mp4", 6, {{"sourceIn", 1.5}});
        const QString log = media.filePath("curve.runs");
        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable record("FFMPEG_STANDIN_RECORD", log);
        // A curve needs more than one point. This refused call must not start a process either, as
        // the recorded runs would then number two.
        QVERIFY(!project->retimeCurve("v1", points({{0, 1}})));
        // The points are passed in reverse order on purpose. The slices and the clip's stored
        // curve are both expected in rising order, so the sorting has to happen before either is
        // made.
        QVERIFY(project->retimeCurve("v1", points({{1, 2}, {0, 1}})));
        QCOMPARE(project->mediaStatusText(), QString("速度の曲線に合わせた素材を作成しています"));
        // The job's length is that of the output, not of the 0.2 s read from the source. It must
        // be checked before the wait, since it falls back to 0 when the job ends.
        QCOMPARE(project->tasks().runner().jobSeconds(), curveSlices({{0, 1}, {1, 2}}, 0.2).length());
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), QString("速度の曲線を適用しました"));
        QCOMPARE(project->tasks().runner().jobSeconds(), 0.0);

        const QJsonObject copy = session.document()["assets"][1].toObject();
        const QString output = copy.value("path").toString();
        QVERIFY(output.endsWith("-curve.mkv"));
        QCOMPARE(copy.value("name").toString(), session.document()["assets"][0]["name"].toString() + "（速度の曲線）");
        const CurveSlices slices = curveSlices({{0, 1}, {1, 2}}, 0.2);
        RetimeSource source;
        source.path = media.filePath("bright.mp4");
        source.start = 1.5;
        source.span = 0.2;
        source.picture = true;
        source.audio = true;
        const QList<QStringList> runs = recorded(log);
        QCOMPARE(runs.size(), 1);
        // Compares the whole argument list with the one built from the same source and slices, so
        // an option added or moved in the call itself shows up here.
        QCOMPARE(runs.first(), curveArguments(source, slices, output + ".filter", output));
        QCOMPARE(runs.first().mid(7, 4), QStringList({"-ss", "1.500000", "-t", "0.200000"}));
        QCOMPARE(QJsonDocument::fromJson("[" + fixtures::readAll(log + ".scripts").trimmed() + "]")[0].toString(),
                 curveScript(slices, 30, true, true));
        QVERIFY(!QFileInfo::exists(output + ".filter"));
        for (const char* id : {"v1", "a1"}) {
            const QJsonObject clip = fixtures::clipById(session, id);
            // Six frames played at about 1.5 times the speed on average come to four.
            QCOMPARE(clip.value("duration").toInt(), 4);
            QCOMPARE(clip.value("speed").toDouble(), 1.0);
            QCOMPARE(clip.value("assetId").toString(), copy.value("id").toString());
            // The speeds are already rendered into the new file, so the clip's speed is 1. The
            // curve stays on the clip as a record, in rising order.
            QCOMPARE(clip.value("speedCurve").toArray(), QJsonArray({QJsonArray{0, 1}, QJsonArray{1, 2}}));
        }
    }

    void curveStreamsFollowTheAsset_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("picture");
        QTest::newRow("a separated audio clip renders picture") << "bright.mp4" << "a1" << true;
        QTest::newRow("an audio asset") << "tone.wav" << "a1" << false;
    }
    // Which streams are rendered depends on the asset and not on the clip that was named. The
    // sound clip a1 of a video still gets a file with a picture, while a plain audio file gets
    // none.
    void curveStreamsFollowTheAsset()
    {
        QFETCH(QString, file);
        QFETCH(QString, clip);
        QFETCH(bool, picture);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, file, 30);
        // The log name carries the file and the clip, so the rows do not read each other's
        // recorded runs.
        const QString log = media.filePath(file + clip + ".curve");
        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable record("FFMPEG_STANDIN_RECORD", log);
        // A flat curve at speed 1 changes no timing and is still accepted, so the run is about the
        // streams alone.
        QVERIFY(project->retimeCurve(clip, points({{0, 1}, {1, 1}})));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), QString("速度の曲線を適用しました"));
        // Checked twice: here in the options that were passed, and below in the streams that
        // ffprobe finds in the finished file.
        QCOMPARE(recorded(log).first().contains("-c:v"), picture);
        const QString output = session.document()["assets"][1]["path"].toString();
        QCOMPARE(taskfixtures::ffprobe({"-select_streams", "v", "-show_entries", "stream=codec_type", "-of",
                                        "csv=p=0", output})
                     .isEmpty(),
                 !picture);
    }

    void editDuringTheRunChangesNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("reverse") << "reverse";
        QTest::newRow("ramp") << "ramp";
        QTest::newRow("curve") << "curve";
    }
    // If the project is edited while the job runs, the result is not applied, because the clip it
    // was made for may have changed. The rendered file is kept and named in the message, so the
    // work is not lost.
    void editDuringTheRunChangesNothing()
    {
        QFETCH(QString, mode);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, "bright.mp4", 30);
        QTemporaryDir run;
        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable gate("FFMPEG_STANDIN_AWAIT", run.filePath("go"));
        QVERIFY(mode == "curve" ? project->retimeCurve("v1", points({{0, 1}, {1, 2}}))
                                : project->retimeMedia("v1", mode, 1, 2));
        // Comes after the job has started and before the gate opens, so the edit surely falls
        // within the run. The document is copied after it, which leaves the job as the only
        // possible cause of a difference.
        fixtures::markChanged(session);
        const QJsonObject document = session.document();
        QVERIFY(fixtures::writeAll(run.filePath("go"), "go"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QVERIFY2(session.message().startsWith("編集中に内容が変わったため加工結果は適用していません。素材ファイル: "
                                              + workflowFolder() + "/derived/"),
                 qPrintable(session.message()));
        // Takes what follows the first colon and space, which is the file path. The message
        // therefore must not gain an earlier one.
        const QString output = session.message().section(": ", 1);
        QVERIFY(QFileInfo(output).size() > 0);
        QCOMPARE(session.document(), document);
    }

    // Borrows the rows of the test above, so a mode added there is covered here as well.
    void unreadableCopyIsTold_data()
    {
        editDuringTheRunChangesNothing_data();
    }
    void unreadableCopyIsTold()
    {
        QFETCH(QString, mode);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        place(*project, "bright.mp4", 30);
        const int revision = session.revision();
        SearchPath path(taskfixtures::standInBin());
        Variable garbage("FFMPEG_STANDIN_GARBAGE", "1");
        QVERIFY(mode == "curve" ? project->retimeCurve("v1", points({{0, 1}, {1, 2}}))
                                : project->retimeMedia("v1", mode, 1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), QString("加工した動画を読み込めませんでした"));
        QCOMPARE(project->mediaStatusText(), QString("加工した動画を読み込めませんでした"));
        // Neither an asset nor a clip change was recorded, so the failed result leaves no undo
        // step behind.
        QCOMPARE(session.revision(), revision);
    }

private:
    // file as the first asset, shown by the linked pair v1 (video) and a1
    // (audio) of frames frames from the start.
    QString place(Project& project, const QString& file, int frames, const QJsonObject& members = {})
    {
        // The clips are stored straight into the composition and replace those already there.
        // Import comes first because the clips need the id of the new asset.
        EditSession& session = project.editSession();
        project.importFiles({media.filePath(file)});
        const QString asset = taskfixtures::assetIdOf(session, media.filePath(file));
        QJsonObject common{{"start", 0}, {"duration", frames}, {"linkId", "L"}};
        // The members passed in replace the defaults for start, length and link. The ids and
        // tracks are set later on purpose, so a caller cannot change those and the tests can rely
        // on v1 and a1.
        for (auto it = members.begin(); it != members.end(); ++it)
            common[it.key()] = it.value();
        QJsonObject video = common;
        video["id"] = "v1";
        video["track"] = 0;
        QJsonObject audio = common;
        audio["id"] = "a1";
        audio["track"] = 3;
        // These two belong to the picture. With them on v1 alone, the refusals show that the video
        // clip itself is examined.
        audio.remove("timeRemap");
        audio.remove("matteId");
        QJsonObject composition = session.composition();
        QJsonArray clips;
        // An audio file such as tone.wav gets no video clip, so tests that use one must name a1.
        if (file.endsWith(".mp4"))
            clips.append(taskfixtures::clipOf(session, "video", asset, video));
        clips.append(taskfixtures::clipOf(session, "audio", asset, audio));
        composition["clips"] = clips;
        fixtures::storeComposition(session, composition);
        return asset;
    }

    // Also receives the logs recorded by the curve tests, which is why those choose names that
    // differ from the media files.
    QTemporaryDir media;
};

// The application must outlive the test object, whose jobs report back through the event loop. A
// failed test makes the exit code non-zero.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    RetimeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_retime.moc"
