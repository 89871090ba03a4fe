// The delivery invokables of the project: the audio delivery, motion blur and
// bus settings as undoable edits that drop the prepared preview mix, and the
// stems, retries and report copies on the export queue (the worker played by
// the stand-in script).

#include "exportfixtures.h"
#include "soundfixtures.h"

#include "common/sessionfixture.h"
#include "export/audiopreview.h"
#include "export/exportqueue.h"
#include "project/projectfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

using namespace Studio;
using exportfixtures::queueEntry;
using exportfixtures::queueStates;

namespace {

// Builds a complete delivery map with the five keys that setAudioDelivery() takes and
// audioDelivery() returns, so one helper serves for both the input and the expected result.
QVariantMap delivery(double integrated, double truePeak, double range, int sampleRate, int bits)
{
    return {{"integrated", integrated}, {"truePeak", truePeak}, {"range", range}, {"sampleRate", sampleRate},
            {"bits", bits}};
}

// Builds a complete motion blur map. The tests use it as input and as expected result, and
// blur(false, 8, 180) stands for the defaults.
QVariantMap blur(bool enabled, int samples, double shutterAngle)
{
    return {{"enabled", enabled}, {"samples", samples}, {"shutterAngle", shutterAngle}};
}

} // namespace

class TestDeliveryTasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void audioDelivery_data();
    void audioDelivery();
    void motionBlur_data();
    void motionBlur();
    void motionBlurTwiceIsOneEntry();
    void trackBus_data();
    void trackBus();
    void trackBusUndo();

    void stemsRefused();
    void stemsTwice();
    void stemsAfterTheyAreDone();

    void retryDestinations_data();
    void retryDestinations();
    void retryRefusals();
    void retryDropsTheReport();

    void saveReport();
    void saveReportRefusals_data();
    void saveReportRefusals();
    void saveReportShortWrite();

private:
    // The mode is the script's second argument and decides how the worker behaves. It has to be
    // set before the call that starts a job: a test that wants a job to fail and its retry to keep
    // running switches modes in between.
    void useStandIn(const QString& mode) { project->exportJobs().setWorkerProgram("/usr/bin/python3", {exportfixtures::standInWorker(), mode}); }
    // Builds a path in the test folder and creates nothing. Names without an ending are passed on
    // purpose where the project is expected to add one.
    QString out(const QString& name) const { return folder.filePath(name); }
    // A project whose dialogue track plays a second of tone, its mix made.
    void prepareMix();
    // Makes the preview mix of the project as it is and waits for it.
    void mix();
    // A job of that format that has failed.
    void failedJob(const QString& file, const QString& format);
    // A failed check returns from settle() alone, so cleanup() still goes on to drop the project
    // and empty the folder.
    void settle();

    // The path is the same for the whole run, while the contents are wiped after each test.
    QTemporaryDir folder;
    // Lies outside the test folder, because cleanup() would otherwise delete it after the first
    // test.
    QString toneFile;
    std::unique_ptr<Project> project;
};

void TestDeliveryTasks::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(folder.isValid());
    // Static, so that the directory outlives this function. A local one would be removed on return
    // and take the sound file with it.
    static QTemporaryDir media;
    toneFile = soundfixtures::makeSound(media.filePath("tone.wav"), soundfixtures::tone(0.3), 1);
    QVERIFY(!toneFile.isEmpty());
}

void TestDeliveryTasks::init()
{
    project = fixtures::newProject();
    // In "wait" mode a started job stays running, which lets tests look at the running and queued
    // states without racing the worker. Tests that need an outcome choose another mode.
    useStandIn("wait");
}

void TestDeliveryTasks::cleanup()
{
    // The order matters: the queue is settled while the project that owns it still exists, the
    // project goes next, and the folder last, when no job is left to write into it.
    settle();
    project.reset();
    // This removes the folder itself as well as its contents, so it is made again under the same
    // path for the next test.
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
}

void TestDeliveryTasks::settle()
{
    QVERIFY(exportfixtures::settleQueue(*project));
}

void TestDeliveryTasks::prepareMix()
{
    QString error;
    QVERIFY2(project->projectFiles().adoptDocument(soundfixtures::soundDocument({{toneFile, 3, 0, 30}}, 30),
                                                   QString(), &error),
             qPrintable(error));
    mix();
}

void TestDeliveryTasks::mix()
{
    AudioPreview& preview = project->previewMix();
    // The first call starts the mix, so its result is not checked. The wait below runs the event
    // loop until the mix is finished, and the second call must then return true. Tests call mix()
    // again after an edit that may have dropped the earlier mix.
    preview.prepareAudioPreview();
    QTRY_VERIFY_WITH_TIMEOUT(!preview.preparing(), 20000);
    QVERIFY(preview.prepareAudioPreview()); // ready, and reused
    QVERIFY(QFileInfo(preview.workFolder()).isDir());
}

void TestDeliveryTasks::failedJob(const QString& file, const QString& format)
{
    useStandIn("exit1");
    // New jobs go to the end of the queue, so the size before queueing is the index of the new
    // job: with two jobs present, the failed one becomes job 2.
    const int index = int(project->exportQueue().size());
    QVERIFY(project->queueExport({{"file", file}, {"format", format}}));
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, index).value("state").toString(), QStringLiteral("failed"), 10000);
}

// --- settings

void TestDeliveryTasks::audioDelivery_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QVariantMap>("stored"); // empty: refused

    const QVariantMap defaults = delivery(-14, -1.5, 11, 48000, 16);
    // Missing keys come from the defaults and not from the settings in force. The test first
    // stores -20, -3, 8, 96000 and 24, yet this row has to end with -1.5, 11, 48000 and 16 beside
    // its own -23.
    QTest::newRow("integrated alone: the rest default") << QVariantMap{{"integrated", -23}}
                                                        << delivery(-23, -1.5, 11, 48000, 16);
    QTest::newRow("empty: the defaults") << QVariantMap{} << defaults;
    QTest::newRow("the default integrated") << QVariantMap{{"integrated", -14}} << defaults;
    // A whole number held as a double is accepted and compares equal to the integer.
    QTest::newRow("48000.0 is 48000") << QVariantMap{{"sampleRate", 48000.0}} << defaults;
    QTest::newRow("all five") << delivery(-24, -2, 20, 44100, 32) << delivery(-24, -2, 20, 44100, 32);
    // From here on the rows are refused. -4 and -71 lie on opposite sides of the accepted -14,
    // while bits and sample rate must be one of certain values: 20 lies between the accepted 16
    // and 32, and 44000 between 44100 and nothing lower that is tried here.
    QTest::newRow("integrated -4") << QVariantMap{{"integrated", -4}} << QVariantMap{};
    QTest::newRow("integrated -71") << QVariantMap{{"integrated", -71}} << QVariantMap{};
    QTest::newRow("true peak 0.5") << QVariantMap{{"truePeak", 0.5}} << QVariantMap{};
    QTest::newRow("range 0") << QVariantMap{{"range", 0}} << QVariantMap{};
    QTest::newRow("20 bits") << QVariantMap{{"bits", 20}} << QVariantMap{};
    QTest::newRow("44000 Hz") << QVariantMap{{"sampleRate", 44000}} << QVariantMap{};
    // QVariant could turn this text into a number, so the row shows that the type is checked
    // before any conversion.
    QTest::newRow("a text number") << QVariantMap{{"integrated", "-23"}} << QVariantMap{};
    // An unknown key refuses the whole map and is not skipped.
    QTest::newRow("another key") << QVariantMap{{"loudness", -14}} << QVariantMap{};
}

void TestDeliveryTasks::audioDelivery()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QVariantMap, stored);
    prepareMix();
    // Starts from values that differ from the defaults in all five places. An accepted row is then
    // a real change with an undo entry, even when it asks for the defaults, and a value left over
    // from before would show.
    QVERIFY(project->setAudioDelivery(delivery(-20, -3, 8, 96000, 24)));
    QCOMPARE(project->audioDelivery(), delivery(-20, -3, 8, 96000, 24));
    QVERIFY(project->previewMix().workFolder().isEmpty());
    // The edit above dropped the first mix, so a new one is made. Without it the checks below
    // could not tell a dropped mix from one that was not there.
    mix();
    const QString mixFolder = project->previewMix().workFolder();
    const qsizetype undo = project->editSession().undoStack().size();

    // An empty expected map marks a refused row; accepted rows expect all five values, even where
    // the input is empty.
    const bool accepted = !stored.isEmpty();
    QCOMPARE(project->setAudioDelivery(settings), accepted);
    if (accepted) {
        QCOMPARE(project->audioDelivery(), stored);
        // The document holds the complete set, even when a row gave one key or none.
        QCOMPARE(project->editSession().document().value("audioDelivery").toObject().size(), 5);
        QCOMPARE(project->editSession().undoStack().size(), undo + 1);
        QVERIFY(project->previewMix().workFolder().isEmpty());
        // Dropping the mix also deletes its folder from the disk; the project does not merely
        // forget the path.
        QVERIFY(!QFileInfo::exists(mixFolder));
        project->undo();
        QCOMPARE(project->audioDelivery(), delivery(-20, -3, 8, 96000, 24));
    } else {
        QCOMPARE(project->messageText(), QStringLiteral("音声の納品設定が範囲外です。"));
        QCOMPARE(project->audioDelivery(), delivery(-20, -3, 8, 96000, 24));
        QCOMPARE(project->editSession().undoStack().size(), undo);
        // A refused edit keeps the mix: the folder is the same, and asking for the preview returns
        // true at once without mixing again.
        QCOMPARE(project->previewMix().workFolder(), mixFolder);
        QVERIFY(project->previewMix().prepareAudioPreview());
    }
}

void TestDeliveryTasks::motionBlur_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QVariantMap>("stored"); // empty: refused
    // The missing values are filled in from the defaults: blur off, 8 samples, 180 degrees.
    QTest::newRow("enabled alone") << QVariantMap{{"enabled", true}} << blur(true, 8, 180);
    QTest::newRow("all three") << blur(true, 16, 90) << blur(true, 16, 90);
    // The largest accepted values in this table. The rows below go past them with 33 samples and
    // 400 degrees, and below the range with a single sample.
    QTest::newRow("32 samples, 360 degrees") << QVariantMap{{"samples", 32}, {"shutterAngle", 360}}
                                             << blur(false, 32, 360);
    QTest::newRow("8.5 samples") << QVariantMap{{"samples", 8.5}} << QVariantMap{};
    QTest::newRow("33 samples") << QVariantMap{{"samples", 33}} << QVariantMap{};
    QTest::newRow("1 sample") << QVariantMap{{"samples", 1}} << QVariantMap{};
    QTest::newRow("400 degrees") << QVariantMap{{"shutterAngle", 400}} << QVariantMap{};
    // The switch has to be a real boolean. The number 1 is refused although QVariant would convert
    // it to true.
    QTest::newRow("enabled 1") << QVariantMap{{"enabled", 1}} << QVariantMap{};
    QTest::newRow("another key") << QVariantMap{{"blur", true}} << QVariantMap{};
}

void TestDeliveryTasks::motionBlur()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QVariantMap, stored);
    prepareMix();
    const QString mixFolder = project->previewMix().workFolder();
    // The project has no blur settings of its own yet, and each accepted row differs from the
    // defaults, so success adds exactly one undo entry.
    const qsizetype undo = project->editSession().undoStack().size();
    const bool accepted = !stored.isEmpty();
    QCOMPARE(project->setMotionBlur(settings), accepted);
    if (accepted) {
        QCOMPARE(project->motionBlur(), stored);
        QCOMPARE(project->editSession().undoStack().size(), undo + 1);
    } else {
        QCOMPARE(project->messageText(), QStringLiteral("モーションブラーの設定が不正です"));
        // The getter answers with the defaults although the document has no "motionBlur" key, as
        // the check two lines below confirms.
        QCOMPARE(project->motionBlur(), blur(false, 8, 180));
        QCOMPARE(project->editSession().undoStack().size(), undo);
        QVERIFY(!project->editSession().document().contains("motionBlur"));
    }
    // Pictures only: the sound's mix stays.
    QCOMPARE(project->previewMix().workFolder(), mixFolder);
}

void TestDeliveryTasks::motionBlurTwiceIsOneEntry()
{
    const qsizetype undo = project->editSession().undoStack().size();
    QVERIFY(project->setMotionBlur(blur(true, 12, 270)));
    // Setting the values already in force succeeds but adds no undo entry, so three calls leave
    // one. setTrackBus() differs here: trackBusUndo() expects an entry for a repeated bus.
    QVERIFY(project->setMotionBlur(blur(true, 12, 270)));
    QVERIFY(project->setMotionBlur({{"enabled", true}, {"samples", 12}, {"shutterAngle", 270.0}}));
    QCOMPARE(project->editSession().undoStack().size(), undo + 1);
    // The defaults, unstored, equal the defaults given.
    auto fresh = fixtures::newProject();
    // An empty map stands for the defaults, which a new project already has, so the call succeeds
    // and leaves nothing to undo.
    QVERIFY(fresh->setMotionBlur({}));
    QVERIFY(!fresh->editSession().canUndo());
}

void TestDeliveryTasks::trackBus_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("bus");
    QTest::addColumn<bool>("lockFirst");
    QTest::addColumn<bool>("stored");
    // Bus names are matched exactly, capitals included. The tracks of the test document have the
    // indexes 0 to 5, so -1 and 6 are the nearest values outside on either side. A video track may
    // be given a bus too.
    QTest::newRow("dialogue track to effects") << 3 << "effects" << false << true;
    QTest::newRow("music track to music") << 4 << "music" << false << true;
    QTest::newRow("an unlocked video track") << 0 << "music" << false << true;
    QTest::newRow("a capital letter") << 3 << "Effects" << false << false;
    QTest::newRow("another name") << 3 << "voice" << false << false;
    QTest::newRow("index -1") << -1 << "music" << false << false;
    QTest::newRow("past the last track") << 6 << "music" << false << false;
    QTest::newRow("a locked track") << 3 << "music" << true << false;
}

void TestDeliveryTasks::trackBus()
{
    QFETCH(int, index);
    QFETCH(QString, bus);
    QFETCH(bool, lockFirst);
    QFETCH(bool, stored);
    prepareMix();
    if (lockFirst) {
        // The lock is an edit of its own, so it has to come before the document, the undo size and
        // the mix folder are recorded. mix() then makes sure a prepared mix exists for the
        // comparison.
        project->setTrackFlag(index, QStringLiteral("locked"), true);
        QVERIFY(project->editSession().composition().value("tracks").toArray().at(index).toObject().value("locked").toBool());
        mix();
    }
    const QString mixFolder = project->previewMix().workFolder();
    const QJsonObject before = project->editSession().document();
    const qsizetype undo = project->editSession().undoStack().size();
    // Leaves a known message behind. A refused bus is silent, and finding this text unchanged
    // afterwards is how the test sees that.
    project->editSession().notify(QStringLiteral("前の知らせ"));

    QCOMPARE(project->setTrackBus(index, bus), stored);
    if (stored) {
        QCOMPARE(project->editSession().composition().value("tracks").toArray().at(index).toObject().value("bus").toString(),
                 bus);
        QCOMPARE(project->editSession().undoStack().size(), undo + 1);
        QVERIFY(project->previewMix().workFolder().isEmpty());
        QVERIFY(!QFileInfo::exists(mixFolder));
    } else {
        // Comparing the whole document also catches a change to another track or another setting.
        QCOMPARE(project->editSession().document(), before);
        QCOMPARE(project->editSession().undoStack().size(), undo);
        QCOMPARE(project->messageText(), QStringLiteral("前の知らせ"));
        QCOMPARE(project->previewMix().workFolder(), mixFolder);
    }
}

void TestDeliveryTasks::trackBusUndo()
{
    prepareMix();
    // Reads the document anew on each call, so the same lambda shows the bus before the edits and
    // after the undos.
    auto bus = [&] {
        return project->editSession().composition().value("tracks").toArray().at(5).toObject().value("bus");
    };
    QCOMPARE(bus(), QJsonValue("effects"));
    const qsizetype undo = project->editSession().undoStack().size();
    QVERIFY(project->setTrackBus(5, "dialogue"));
    QVERIFY(project->setTrackBus(5, "dialogue")); // the same bus again: still an entry
    QCOMPARE(project->editSession().undoStack().size(), undo + 2);
    // Two undos, since the repeated bus made an entry of its own. The first goes from "dialogue"
    // to "dialogue", and the second brings "effects" back.
    project->undo();
    project->undo();
    QCOMPARE(bus(), QJsonValue("effects"));
    // The next preview is mixed afresh, with the bus that came back.
    QVERIFY(!project->previewMix().prepareAudioPreview());
    QVERIFY(project->previewMix().preparing());
}

// --- stems

void TestDeliveryTasks::stemsRefused()
{
    QVERIFY(!project->queueStems(QUrl::fromLocalFile(out("missing"))));
    QCOMPARE(project->messageText(), QStringLiteral("ステムの保存フォルダーを選んでください。"));
    QVERIFY(!project->queueStems(QUrl()));
    QCOMPARE(project->messageText(), QStringLiteral("ステムの保存フォルダーを選んでください。"));
    // The path exists but is no folder, so a check for existence alone would let it through.
    QVERIFY(fixtures::writeAll(out("stems.wav"), "a file, not a folder"));
    QVERIFY(!project->queueStems(QUrl::fromLocalFile(out("stems.wav"))));

    // One stem's name taken: none is queued, not even dialogue.wav.
    QVERIFY(fixtures::writeAll(out("music.wav"), "taken"));
    // music.wav is the second of the three names. Queueing the stems one by one would have left
    // dialogue.wav in the queue before the clash was found, so the names have to be checked
    // together first.
    QVERIFY(!project->queueStems(QUrl::fromLocalFile(folder.path())));
    QCOMPARE(project->messageText(), QStringLiteral("同名のWAVがあるため、ステムを追加していません。"));
    QVERIFY(project->exportQueue().isEmpty());
    QCOMPARE(fixtures::readAll(out("music.wav")), QByteArray("taken"));
}

void TestDeliveryTasks::stemsTwice()
{
    // A folder given as plain text works as a file URL does.
    QVERIFY(project->queueStems(QUrl(folder.path())));
    QCOMPARE(project->messageText(),
             QStringLiteral("声・BGM・効果音のステムを追加しました。音声のない分類は書き出し時に通知します。"));
    QCOMPARE(project->exportQueue().size(), 3);
    QStringList outputs;
    // The outputs are gathered in queue order, which the comparison below fixes as dialogue,
    // music, effects.
    for (const QVariant& job : project->exportQueue())
        outputs << job.toMap().value("output").toString();
    QCOMPARE(outputs, (QStringList{out("dialogue.wav"), out("music.wav"), out("effects.wav")}));
    // Jobs run one at a time: the first stays running in "wait" mode and holds the other two back.
    QCOMPARE(queueStates(*project), (QStringList{"running", "queued", "queued"}));

    // The clash here is with the outputs of pending jobs, which has its own message. In
    // stemsAfterTheyAreDone() the same call meets finished files and gives the message about
    // existing WAVs.
    QVERIFY(!project->queueStems(QUrl::fromLocalFile(folder.path())));
    QCOMPARE(project->messageText(), QStringLiteral("同じ保存先の書き出しが待機中です。"));
    QCOMPARE(project->exportQueue().size(), 3);
}

void TestDeliveryTasks::stemsAfterTheyAreDone()
{
    useStandIn("ok");
    QVERIFY(project->queueStems(QUrl::fromLocalFile(folder.path())));
    // Once the jobs are done they no longer count as pending, so the second request has to be
    // stopped by the files on the disk.
    QTRY_COMPARE_WITH_TIMEOUT(queueStates(*project), (QStringList{"done", "done", "done"}), 20000);
    QVERIFY(!project->queueStems(QUrl::fromLocalFile(folder.path())));
    QCOMPARE(project->messageText(), QStringLiteral("同名のWAVがあるため、ステムを追加していません。"));
    QCOMPARE(project->exportQueue().size(), 3);
}

// --- retries

void TestDeliveryTasks::retryDestinations_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("destination"); // under the test folder; "url:" asks for a file URL
    QTest::addColumn<QString>("output");
    // The format of the failed job decides the ending. A fitting one is kept in whatever case it
    // was typed, and a foreign one is added to, not replaced: take2.mp4 becomes take2.mp4.mov for
    // dnxhr. A png export loses its ending, as its output is a folder of images.
    QTest::newRow("prores gains .mov") << "prores" << "take2" << "take2.mov";
    QTest::newRow("prores .MOV stays") << "prores" << "take2.MOV" << "take2.MOV";
    QTest::newRow("dnxhr after .mp4") << "dnxhr" << "take2.mp4" << "take2.mp4.mov";
    QTest::newRow("png loses .png") << "png" << "frames.png" << "frames";
    QTest::newRow("png loses .PNG") << "png" << "frames.PNG" << "frames";
    QTest::newRow("wav") << "wav" << "mix" << "mix.wav";
    QTest::newRow("a file URL") << "mp4" << "url:take3" << "take3.mp4";
    QTest::newRow("no destination keeps the name") << "m4a" << "" << "first.m4a";
}

void TestDeliveryTasks::retryDestinations()
{
    QFETCH(QString, format);
    QFETCH(QString, destination);
    QFETCH(QString, output);
    failedJob(out("first"), format);
    // Stays a null string when the row names no destination, and the retry then keeps the job's
    // first output.
    QString given;
    // Cuts off the four characters of the marker: "url:take3" becomes take3 in the test folder,
    // passed as the text of a file URL.
    if (destination.startsWith(QLatin1String("url:")))
        given = QUrl::fromLocalFile(out(destination.mid(4))).toString();
    else if (!destination.isEmpty())
        given = out(destination);
    useStandIn("wait");
    QVERIFY(project->retryExport(0, given));
    QCOMPARE(queueEntry(*project, 0).value("output").toString(), out(output));
    // The label is the bare file name, so it has to follow the new destination along with the
    // output.
    QCOMPARE(queueEntry(*project, 0).value("label").toString(), output);
    // It runs again at once, from its start.
    QCOMPARE(queueEntry(*project, 0).value("state").toString(), QStringLiteral("running"));
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 0).value("message").toString(), QStringLiteral("作業中"), 10000);
}

void TestDeliveryTasks::retryRefusals()
{
    project->editSession().notify(QStringLiteral("前の知らせ"));
    // The queue is still empty, so even index 0, the first one a job could have, is out of range.
    QVERIFY(!project->retryExport(0));
    QVERIFY(!project->retryExport(-1));

    // 0 done, 1 cancelled, 2 failed, then 3 running and 4 queued.
    useStandIn("ok");
    QVERIFY(project->queueExport({{"file", out("done.mp4")}}));
    // Each job has to reach its end before the mode changes, or it could start under the next
    // job's mode.
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 0).value("state").toString(), QStringLiteral("done"), 10000);
    useStandIn("wait");
    QVERIFY(project->queueExport({{"file", out("cancelled.mp4")}}));
    // Waits for the worker's first message, so that the cancel meets a job that is really at work
    // and not one that is just starting.
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 1).value("message").toString(), QStringLiteral("作業中"), 10000);
    project->cancelExport();
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 1).value("state").toString(), QStringLiteral("cancelled"), 10000);
    failedJob(out("failed.mp4"), "mp4");
    useStandIn("wait");
    QVERIFY(project->queueExport({{"file", out("running.mp4")}}));
    QVERIFY(project->queueExport({{"file", out("queued.mp4")}}));
    QCOMPARE(queueStates(*project), (QStringList{"done", "cancelled", "failed", "running", "queued"}));
    // Queueing may have replaced the message, so a known one is set again. The four refusals that
    // follow must leave it alone.
    project->editSession().notify(QStringLiteral("前の知らせ"));

    QVERIFY(!project->retryExport(0));    // done
    QVERIFY(!project->retryExport(3));    // running
    QVERIFY(!project->retryExport(4));    // queued
    QVERIFY(!project->retryExport(5));    // no such job
    QCOMPARE(project->messageText(), QStringLiteral("前の知らせ"));

    // Another pending job writes there.
    QVERIFY(!project->retryExport(2, out("queued.mp4")));
    QCOMPARE(project->messageText(), QStringLiteral("同じ出力先の処理が待機中です。"));
    QCOMPARE(queueEntry(*project, 2).value("output").toString(), out("failed.mp4"));
    QCOMPARE(queueEntry(*project, 2).value("state").toString(), QStringLiteral("failed"));

    // The output of the cancelled job has appeared meanwhile.
    QVERIFY(fixtures::writeAll(out("cancelled.mp4"), "appeared"));
    QVERIFY(!project->retryExport(1));
    QCOMPARE(project->messageText(), QStringLiteral("再試行先に既存のファイルがあります。別の保存名を指定してください。"));
    QCOMPARE(queueEntry(*project, 1).value("state").toString(), QStringLiteral("cancelled"));
    // A folder in the way counts as well.
    QVERIFY(QDir().mkpath(out("folder.mp4")));
    // The path given has no ending; it gains .mp4 first and is then found to be taken by the
    // folder.
    QVERIFY(!project->retryExport(1, out("folder")));
    QCOMPARE(queueEntry(*project, 1).value("output").toString(), out("cancelled.mp4"));

    // Under a new name it is queued behind the running job, in its own place.
    QVERIFY(project->retryExport(1, out("cancelled-2")));
    QCOMPARE(queueStates(*project), (QStringList{"done", "queued", "failed", "running", "queued"}));
    QCOMPARE(queueEntry(*project, 1).value("progress").toDouble(), 0.0);
    QCOMPARE(queueEntry(*project, 1).value("message").toString(), QString());
}

void TestDeliveryTasks::retryDropsTheReport()
{
    // In this mode the job fails but leaves a loudness report in its queue entry.
    useStandIn("loudness-fail");
    QVERIFY(project->queueExport({{"file", out("report.mp4")}}));
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 0).value("state").toString(), QStringLiteral("failed"), 10000);
    const QVariantMap report = queueEntry(*project, 0).value("loudnessReport").toMap();
    QCOMPARE(report.value("scope").toString(), QStringLiteral("pending-delivery"));
    QCOMPARE(report.value("exportSucceeded").toBool(), false);

    useStandIn("wait");
    QVERIFY(project->retryExport(0));
    // The report described the failed run, so the retry clears it at once, before the new run has
    // brought one of its own.
    QCOMPARE(queueEntry(*project, 0).value("loudnessReport").toMap(), QVariantMap());
}

// --- report copies

void TestDeliveryTasks::saveReport()
{
    const QVariantMap report{{"schema", "tavimor-loudness/1"}, {"scope", "encoded-delivery"},
                             {"target", QVariantMap{{"integrated", -23}}}};
    // The destination may be the text of a file URL or a plain path, as the calls below use. It
    // gains .json when it has no such ending.
    QVERIFY(project->saveLoudnessReport(report, QUrl::fromLocalFile(out("report")).toString()));
    QCOMPARE(project->messageText(), QStringLiteral("ラウドネス測定レポートを保存しました"));
    const QByteArray text = fixtures::readAll(out("report.json"));
    QCOMPARE(QJsonDocument::fromJson(text).object(), QJsonObject::fromVariantMap(report));
    // Four spaces before the key show that the file is written as indented JSON.
    QVERIFY(text.contains("\n    \"schema\""));

    // Never over an existing file.
    QVERIFY(!project->saveLoudnessReport(report, out("report")));
    QCOMPARE(project->messageText(), QStringLiteral("レポートを保存できません。新しい名前と保存先を確認してください"));
    QCOMPARE(fixtures::readAll(out("report.json")), text);
    // A missing folder is not created for the report; the save fails with the same message as for
    // a name already taken.
    QVERIFY(!project->saveLoudnessReport(report, out("missing/report.json")));
    QCOMPARE(project->messageText(), QStringLiteral("レポートを保存できません。新しい名前と保存先を確認してください"));

    // An ending in capitals is kept.
    QVERIFY(project->saveLoudnessReport(report, out("second.JSON")));
    QVERIFY(QFileInfo::exists(out("second.JSON")));
    QVERIFY(!QFileInfo::exists(out("second.JSON.json")));
}

void TestDeliveryTasks::saveReportRefusals_data()
{
    QTest::addColumn<QVariantMap>("report");
    QTest::addColumn<QString>("destination");
    // The schema alone makes a report acceptable, so the empty path is the one thing wrong in the
    // row that uses it.
    const QVariantMap good{{"schema", "tavimor-loudness/1"}};
    QTest::newRow("another schema") << QVariantMap{{"schema", "tavimor-loudness/2"}} << "a";
    QTest::newRow("no schema") << QVariantMap{{"scope", "encoded-delivery"}} << "a";
    QTest::newRow("empty path") << good << "";
    // In compact form the pad and the 40 bytes around it make 65496 + 40 = 65536, exactly the
    // limit. Indentation and line breaks add 14, and the 65550 bytes of the indented text are over
    // it.
    QTest::newRow("over 65536 bytes")
        << QVariantMap{{"schema", "tavimor-loudness/1"}, {"pad", QString(65536 - 40, 'x')}} << "a";
}

void TestDeliveryTasks::saveReportRefusals()
{
    QFETCH(QVariantMap, report);
    QFETCH(QString, destination);
    project->editSession().notify(QStringLiteral("前の知らせ"));
    // An empty destination is passed as it is, because out() would turn it into the path of the
    // test folder.
    QVERIFY(!project->saveLoudnessReport(report, destination.isEmpty() ? destination : out(destination)));
    // These refusals leave the message alone, unlike a failed write, which reports itself. The
    // folder must stay empty too, without even a temporary file.
    QCOMPARE(project->messageText(), QStringLiteral("前の知らせ"));
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestDeliveryTasks::saveReportShortWrite()
{
    // A file-size limit below the text's size: the write stops short.
    const QVariantMap report{{"schema", "tavimor-loudness/1"}, {"pad", QString(4000, 'x')}};
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and the save can report it.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The soft limit alone is lowered, so it can be raised again afterwards. 1024 bytes are far
    // less than the pad of 4000 characters.
    small.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = project->saveLoudnessReport(report, out("full"));
    // Both are restored before the result is checked. The limit holds for the whole process, and a
    // failed check returns at once, which would leave it in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QVERIFY(!saved1);
    QCOMPARE(project->messageText(), QStringLiteral("レポートを保存できません（空き容量を確認してください）"));
    // No cut-off report may remain under the final name, where it could be taken for a complete
    // one.
    QVERIFY(!QFileInfo::exists(out("full.json")));
}

QTEST_MAIN(TestDeliveryTasks)
#include "tst_deliverytasks.moc"
