// HDR to SDR: PQ and HLG files made with x265, the exact ffmpeg run, the copy
// as a new asset its video clips switch to, and when the result is applied.
#include "tasks/taskfixtures.h"

#include "common/sessionfixture.h"
#include "project/projectfixtures.h"
#include "tasks/mediaarguments.h"
#include "tasks/mediatasks.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using taskfixtures::recorded;
using taskfixtures::SearchPath;
using taskfixtures::Variable;

namespace {

// Asks about the first video stream only. csv=p=0 leaves out the section name, so the answer is
// the bare value and can be compared directly.
QString streamEntry(const QString& file, const QString& entry)
{
    return taskfixtures::ffprobe({"-select_streams", "v:0", "-show_entries", "stream=" + entry, "-of", "csv=p=0",
                                  file});
}

} // namespace

// Every test reads the same three small files. Projects are built afresh each time, and tests that
// must catch a conversion halfway hold it back with a gate file.
class HdrTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(media.isValid());
        // Makes one second of 10-bit BT.2020 video with sound. The colour tags are given twice: in
        // -x265-params for the encoder's own stream headers, and as ffmpeg options for the output
        // stream. transfer is the word handed to x265 and tag the one handed to ffmpeg; for both
        // files the two happen to be spelled alike.
        const auto hdr = [&](const QString& name, const QString& transfer, const QString& tag) {
            return taskfixtures::makeMedia(
                {"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=30:duration=1", "-f", "lavfi", "-i",
                 "sine=duration=1", "-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params",
                 "log-level=error:colorprim=bt2020:transfer=" + transfer + ":colormatrix=bt2020nc", "-color_primaries",
                 "bt2020", "-color_trc", tag, "-colorspace", "bt2020nc", "-c:a", "aac", "-shortest",
                 media.filePath(name)});
        };
        QVERIFY(hdr("pq.mkv", "smpte2084", "smpte2084"));
        QVERIFY(hdr("hlg.mkv", "arib-std-b67", "arib-std-b67"));
        // Plain 8-bit video without any HDR tags, the counter-example for refusals().
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=1", "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p", media.filePath("sdr.mp4")}));
    }

    void fixturesAreHdr_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("hdr");
        QTest::addColumn<QString>("transfer");
        QTest::newRow("PQ") << "pq.mkv" << "pq" << "smpte2084";
        QTest::newRow("HLG") << "hlg.mkv" << "hlg" << "arib-std-b67";
    }
    // The other tests need these files to count as HDR, so that is settled here. ffprobe is asked
    // before the import: a failure there points at the encoding, a later one at how the project
    // recognises HDR.
    void fixturesAreHdr()
    {
        QFETCH(QString, file);
        QFETCH(QString, hdr);
        QFETCH(QString, transfer);
        QCOMPARE(streamEntry(media.filePath(file), "color_transfer"), transfer);
        QCOMPARE(streamEntry(media.filePath(file), "color_primaries"), QString("bt2020"));
        auto project = fixtures::newProject();
        project->importFiles({media.filePath(file)});
        QCOMPARE(project->assets().first().toMap().value("hdr").toString(), hdr);
    }

    void convertSwitchesVideoClips_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("PQ") << "pq.mkv";
        // hdrArguments takes just the input and the output, so there is no place where PQ and HLG
        // could get different filters.
        QTest::newRow("HLG, the same chain") << "hlg.mkv";
    }
    // Runs a whole conversion over a document with two compositions, then follows its traces: the
    // status, the recorded run, the copied asset, the clips of each composition, and finally a
    // repeat and an undo.
    void convertSwitchesVideoClips()
    {
        QFETCH(QString, file);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({media.filePath(file)});
        const QString hdr = taskfixtures::assetIdOf(session, media.filePath(file));
        // A transcript and tags travel to the copy.
        QJsonObject document = session.document();
        QJsonArray assets = document.value("assets").toArray();
        QJsonObject record = assets.at(0).toObject();
        const QJsonArray transcript{QJsonObject{{"s", 0.1}, {"e", 0.9}, {"t", "明るい"}}};
        const QJsonArray tags{QJsonObject{{"label", "car"}, {"times", QJsonArray{0.5}}}};
        record["transcript"] = transcript;
        record["tags"] = tags;
        assets[0] = record;
        document["assets"] = assets;
        QJsonObject compositions = document.value("compositions").toObject();
        QJsonObject main = compositions.value("main").toObject();
        const auto clip = [&](const QString& id, const QString& type, int start, int track) {
            return taskfixtures::clipOf(session, type, hdr,
                                        {{"id", id}, {"start", start}, {"duration", 30}, {"track", track}});
        };
        // A video clip whose sound has been separated still shows the HDR picture, so it has to
        // switch like the others.
        QJsonObject separated = clip("v1", "video", 0, 0);
        separated["audioSeparated"] = true;
        // v1, v2 and n1 below are the three video clips that the message counts. a1 uses the same
        // asset but as sound, so it must stay on the original.
        main["clips"] = QJsonArray{separated, clip("v2", "video", 30, 1), clip("a1", "audio", 0, 3)};
        // Copied from main, so it has every field a composition needs; id, name and clips are then
        // replaced.
        QJsonObject inner = main;
        inner["id"] = "inner";
        inner["name"] = "内側";
        inner["clips"] = QJsonArray{clip("n1", "video", 0, 0)};
        compositions["main"] = main;
        compositions["inner"] = inner;
        document["compositions"] = compositions;
        fixtures::setDocument(session, document);

        const QString log = media.filePath(file + ".runs");
        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable record2("FFMPEG_STANDIN_RECORD", log);
        QVERIFY(project->convertHdr(hdr));
        // convertHdr returns as soon as the run has started; the new asset and the switched clips
        // arrive when the task ends.
        QVERIFY(project->mediaBusy());
        QCOMPARE(project->mediaStatusText(), QString("HDR を SDR に変換しています"));
        // The source's duration is what ffmpeg's out_time is measured against to get a progress.
        // It goes back to 0 at the end, so the next task does not inherit it.
        QCOMPARE(project->tasks().runner().jobSeconds(), record.value("duration").toDouble());
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->messageText(), QString("HDR を SDR に変換しました（3 クリップを切り替え）"));
        QCOMPARE(project->tasks().runner().jobSeconds(), 0.0);

        const QJsonArray after = session.document().value("assets").toArray();
        QCOMPARE(after.size(), 2);
        // The copy is appended, so the original stays at index 0.
        const QJsonObject copy = after.at(1).toObject();
        const QString output = copy.value("path").toString();
        QVERIFY(output.startsWith(workflowFolder() + "/derived/") && output.endsWith("-sdr.mkv"));
        const QList<QStringList> runs = recorded(log);
        QCOMPARE(runs.size(), 1);
        // The output's name is not known beforehand, so it is taken from the new asset and put
        // into the expected arguments.
        QCOMPARE(runs.first(), hdrArguments(media.filePath(file), output));
        QCOMPARE(copy.value("name").toString(), record.value("name").toString() + "（SDR）");
        // The copy names the asset it was made from, and unlike that asset it carries no "hdr"
        // mark.
        QCOMPARE(copy.value("hdrSource").toString(), hdr);
        QVERIFY(!copy.contains("hdr"));
        QCOMPARE(copy.value("transcript").toArray(), transcript);
        QCOMPARE(copy.value("tags").toArray(), tags);
        QCOMPARE(copy.value("type").toString(), QString("video"));
        QCOMPARE(streamEntry(output, "codec_name"), QString("mpeg4"));
        QCOMPARE(streamEntry(output, "pix_fmt"), QString("yuv420p"));
        QVERIFY(streamEntry(output, "color_transfer") != "smpte2084");

        // Searches the document instead of the open composition, because n1 lives in "inner". An
        // unknown clip gives an empty string, so the comparison fails.
        const auto assetOfClip = [&](const QString& composition, const QString& id) {
            for (const QJsonValue& value :
                 session.document()["compositions"][composition]["clips"].toArray()) {
                if (value["id"].toString() == id)
                    return value["assetId"].toString();
            }
            return QString();
        };
        const QString sdr = copy.value("id").toString();
        QCOMPARE(assetOfClip("main", "v1"), sdr);
        QCOMPARE(assetOfClip("main", "v2"), sdr);
        QCOMPARE(assetOfClip("inner", "n1"), sdr);
        QCOMPARE(assetOfClip("main", "a1"), hdr);

        // Again: a second copy, and nothing left to switch.
        QVERIFY(project->convertHdr(hdr));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        // The first run moved every video clip to its copy, and a1 is sound, so no clip is left to
        // count. The copy is still added: the original plus two copies make three assets.
        QCOMPARE(project->messageText(), QString("HDR を SDR に変換しました（0 クリップを切り替え）"));
        QCOMPARE(session.document().value("assets").toArray().size(), 3);

        // One undo takes the second copy back.
        project->undo();
        QCOMPARE(session.document().value("assets").toArray().size(), 2);
    }

    void editsDoNotBlockAnotherProjectDoes_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a move and a composition switch") << "edit";
        QTest::newRow("another project") << "load";
    }
    // The gate holds the conversion while the document changes underneath it. Ordinary edits must
    // not stop the result from being applied, but loading a project must.
    void editsDoNotBlockAnotherProjectDoes()
    {
        QFETCH(QString, meanwhile);
        QTemporaryDir run;
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({media.filePath("pq.mkv")});
        const QString hdr = taskfixtures::assetIdOf(session, media.filePath("pq.mkv"));
        QVERIFY(fixtures::addClips(*project, {taskfixtures::clipOf(session, "video", hdr,
                                                                   {{"id", "v"}, {"start", 0}, {"duration", 30},
                                                                    {"track", 0}})}));
        QJsonObject document = session.document();
        QJsonObject compositions = document.value("compositions").toObject();
        // An empty second composition, so there is something to open that does not contain the
        // clip.
        QJsonObject inner = compositions.value("main").toObject();
        inner["id"] = "inner";
        inner["clips"] = QJsonArray{};
        compositions["inner"] = inner;
        document["compositions"] = compositions;
        fixtures::setDocument(session, document);
        const QString other = run.filePath("other.vstudio");
        // Saved before the conversion starts, so the project loaded later holds the original asset
        // and no copy. It has the same content, yet loading it still counts as changing to another
        // project.
        QVERIFY(project->save(other));

        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable gate("FFMPEG_STANDIN_AWAIT", run.filePath("go"));
        QVERIFY(project->convertHdr(hdr));
        if (meanwhile == "edit") {
            // The clip is moved and another composition is opened. Afterwards one clip is still
            // switched, so the result is looked up in the document as it is then, not by the
            // clip's earlier place or in the open composition.
            project->moveClip("v", 40, 1);
            QCOMPARE(fixtures::clipById(session, "v").value("start").toInt(), 40);
            project->openComposition("inner");
            QCOMPARE(session.currentComposition(), QString("inner"));
        } else {
            QVERIFY(project->load(other));
        }
        // Opened in both cases. After a load the run has already been given up, and nothing may
        // come of it even now.
        QVERIFY(fixtures::writeAll(run.filePath("go"), "1"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        if (meanwhile == "edit") {
            QCOMPARE(project->messageText(), QString("HDR を SDR に変換しました（1 クリップを切り替え）"));
            QCOMPARE(session.document().value("assets").toArray().size(), 2);
        } else {
            QCOMPARE(project->mediaStatusText(), QString("処理を中止しました"));
            // One asset: no copy was added to the loaded project.
            QCOMPARE(session.document().value("assets").toArray().size(), 1);
        }
    }

    void refusals()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({media.filePath("sdr.mp4"), media.filePath("pq.mkv")});
        const QString sdr = taskfixtures::assetIdOf(session, media.filePath("sdr.mp4"));
        const QString hdr = taskfixtures::assetIdOf(session, media.filePath("pq.mkv"));
        // An asset without HDR and an id that does not exist get the same answer.
        QVERIFY(!project->convertHdr(sdr));
        QCOMPARE(project->messageText(), QString("HDR の素材ではありません"));
        QVERIFY(!project->convertHdr("nobody"));
        QCOMPARE(project->messageText(), QString("HDR の素材ではありません"));

        // A project from elsewhere may name anything as the file.
        for (const QString& path : {QString("http://127.0.0.1/x.mkv"), QString("/dev/zero"), QString("rel/pq.mkv")}) {
            // Asset 1 is the PQ file, imported second. Its HDR mark stays and just the path
            // changes, so it is the path that gets refused: a network address, a device that
            // exists but would be read without end, and a relative name.
            QJsonObject document = session.document();
            QJsonArray assets = document.value("assets").toArray();
            QJsonObject record = assets.at(1).toObject();
            record["path"] = path;
            assets[1] = record;
            document["assets"] = assets;
            fixtures::setDocument(session, document);
            QVERIFY(!project->convertHdr(hdr));
            // The message shows the last part of the path alone, so "/dev/zero" gives "zero".
            QCOMPARE(project->messageText(), "素材が見つかりません: " + QFileInfo(path).fileName());
            // No run may have been started for such a path.
            QVERIFY(!project->mediaBusy());
        }
    }

    void aRunningTaskRefuses()
    {
        QTemporaryDir run;
        auto project = fixtures::newProject();
        project->importFiles({media.filePath("pq.mkv")});
        const QString hdr = taskfixtures::assetIdOf(project->editSession(), media.filePath("pq.mkv"));
        SearchPath path(taskfixtures::standInBin());
        // The file "go" is not written in this test, so the first conversion cannot finish by
        // itself and is sure to be running when the second is asked for.
        Variable gate("FFMPEG_STANDIN_AWAIT", run.filePath("go"));
        QVERIFY(project->convertHdr(hdr));
        QVERIFY(!project->convertHdr(hdr));
        QCOMPARE(project->messageText(), QString("素材の処理が終わるまでお待ちください"));
        project->cancelMediaTask();
        QCOMPARE(project->tasks().runner().jobSeconds(), 0.0);
    }

private:
    // Holds the fixtures as well as the log files of recorded runs; it goes away with the test
    // object.
    QTemporaryDir media;
};

// setIdentity has to come after the application exists and before the first project is made.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    HdrTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hdr.moc"
