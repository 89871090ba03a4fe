#include "exportfixtures.h"

#include "export/jobfolder.h"
#include "platform/diagnostics.h"
#include "common/sessionfixture.h"
#include "project/projectfixtures.h"
#include "speech/subtitles.h"

#include "common/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/time.h>

using namespace Studio;
using exportfixtures::queueEntry;
using exportfixtures::queueStates;

namespace {

struct Diagnostic {
    QString stage, kind, code, detail;
};
// Filled by recordDiagnostic(), a free function with no object to store into. init() clears the
// list, so outcomes() sees only the reports of its own row.
QList<Diagnostic> diagnostics;

void recordDiagnostic(const QString& stage, const QString& kind, const QString& code, const QString& detail, int)
{
    diagnostics.append({stage, kind, code, detail});
}

// Sets a file's or folder's modification time to noon of the day that many
// calendar days ago (not through a link).
bool age(const QString& path, int days)
{
    // Noon is far from both midnights, so a clock change of an hour cannot move the time to
    // another day.
    const time_t when = QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0)).toSecsSinceEpoch();
    // The first value is the access time, the second the modification time.
    const timeval times[2] = {{when, 0}, {when, 0}};
    return lutimes(QFile::encodeName(path).constData(), times) == 0;
}

} // namespace

class TestExportQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void extensions_data();
    void extensions();
    void refusals_data();
    void refusals();
    void outputInUse();
    void verticalCompanion();
    void motionBlurOption();
    void twoFailingStartsInOneCall();
    void removeAndClear();
    void outcomes_data();
    void outcomes();
    void purge();
    void loudnessReports();
    void brokenStatus();
    void subtitlesHandOver();

private:
    // A project whose worker is the stand-in in that mode.
    void useStandIn(const QString& mode) { project->exportJobs().setWorkerProgram("/usr/bin/python3", {exportfixtures::standInWorker(), mode}); }
    bool queue(const QVariantMap& options) { return project->queueExport(options); }
    QString out(const QString& name) const { return folder.filePath(name); }
    // Cancels what runs and waits until nothing does.
    void settle();
    QString newestJobFolder() const;

    QTemporaryDir folder;
    std::unique_ptr<Project> project;
};

void TestExportQueue::initTestCase()
{
    fixtures::setIdentity();
    platform::setDiagnosticsSink(&recordDiagnostic);
    QVERIFY(folder.isValid());
}

void TestExportQueue::init()
{
    // Folders left by earlier tests could otherwise be picked up by newestJobFolder().
    QDir(jobsFolder()).removeRecursively();
    diagnostics.clear();
    project = fixtures::newProject();
    useStandIn("wait");
}

void TestExportQueue::cleanup()
{
    // The order matters: the jobs must have ended and the project be gone before the outputs are
    // deleted. removeRecursively() takes the folder itself away too, so it is made again for the
    // next test.
    settle();
    project.reset();
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
}

void TestExportQueue::settle()
{
    // QVERIFY returns from settle() only. A queue that does not come to rest is recorded as a
    // failure, but the caller goes on.
    QVERIFY(exportfixtures::settleQueue(*project));
}

QString TestExportQueue::newestJobFolder() const
{
    // QDir::Time puts the latest change first. To get the folder of the job just queued, call this
    // right after queue(), since a later change in another job's folder can alter the order.
    const QFileInfoList folders = QDir(jobsFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    return folders.isEmpty() ? QString() : folders.first().filePath();
}

void TestExportQueue::extensions_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("output");
    // A matching ending stays as typed, whatever its letter case. A foreign one becomes part of
    // the name, so clip.mp4 as wav turns into clip.mp4.wav. For png the output is a folder, so its
    // ending is dropped.
    QTest::newRow("no ending gains .mp4") << "clip" << "" << "clip.mp4";
    QTest::newRow(".MP4 stays") << "clip.MP4" << "mp4" << "clip.MP4";
    QTest::newRow("mp4 file as wav") << "clip.mp4" << "wav" << "clip.mp4.wav";
    QTest::newRow("m4a") << "mix" << "m4a" << "mix.m4a";
    QTest::newRow("prores keeps .mov") << "a.mov" << "prores" << "a.mov";
    QTest::newRow("prores 4444") << "b" << "prores4444" << "b.mov";
    QTest::newRow("dnxhr after .mp4") << "a.mp4" << "dnxhr" << "a.mp4.mov";
    QTest::newRow("png loses .PNG") << "frames.PNG" << "png" << "frames";
    QTest::newRow("png folder") << "stills" << "png" << "stills";
}

void TestExportQueue::extensions()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, output);
    // The file goes in as a URL here, while other tests pass plain paths; the output has to be the
    // local path in both cases.
    QVariantMap options{{"file", QUrl::fromLocalFile(out(file)).toString()}};
    // An empty format leaves the key out, which has to act like mp4.
    if (!format.isEmpty())
        options.insert("format", format);
    QVERIFY(queue(options));
    QCOMPARE(queueEntry(*project, 0).value("output").toString(), out(output));
    QCOMPARE(queueEntry(*project, 0).value("label").toString(), output);
}

void TestExportQueue::refusals_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("message");
    const QString file = QStringLiteral("refused");
    // Rows with two bad options pin the order of the checks through the message: a missing file is
    // reported before the format, the format before the encoder, an existing output before the
    // encoder, and the encoder before the size. Reordering the checks would change which text the
    // user sees.
    QTest::newRow("no file") << QVariantMap{} << "書き出し先を選択してください";
    QTest::newRow("no file before a bad format") << QVariantMap{{"format", "avi"}} << "書き出し先を選択してください";
    QTest::newRow("format in capitals") << QVariantMap{{"file", file}, {"format", "MP4"}} << "書き出し形式が不正です";
    QTest::newRow("bad format before a bad encoder")
        << QVariantMap{{"file", file}, {"format", "avi"}, {"encoder", "x"}} << "書き出し形式が不正です";
    QTest::newRow("range word") << QVariantMap{{"file", file}, {"range", "All"}} << "書き出し範囲が不正です";
    QTest::newRow("range frames") << QVariantMap{{"file", file}, {"range", "custom"}, {"start", 0}}
                                  << "書き出しの開始・終了位置を確認してください";
    QTest::newRow("motion blur not a map") << QVariantMap{{"file", file}, {"motionBlur", "yes"}}
                                           << "モーションブラーの設定が不正です";
    QTest::newRow("motion blur samples") << QVariantMap{{"file", file}, {"motionBlur", QVariantMap{{"samples", 1}}}}
                                         << "モーションブラーの設定が不正です";
    // No format is given, so this is an mp4 export, and a stem is refused there. The next row has
    // the format right but a stem name that is not known.
    QTest::newRow("stem with mp4") << QVariantMap{{"file", file}, {"stem", "music"}} << "ステムの設定が不正です";
    QTest::newRow("unknown stem") << QVariantMap{{"file", file}, {"format", "wav"}, {"stem", "voice"}}
                                  << "ステムの設定が不正です";
    QTest::newRow("existing output before a bad encoder")
        << QVariantMap{{"file", "existing.mp4"}, {"encoder", "x"}} << "既存ファイルを保護しました。別の保存名を指定してください";
    QTest::newRow("encoder in capitals") << QVariantMap{{"file", file}, {"encoder", "H264_NVENC"}}
                                         << "書き出しの設定が不正です";
    QTest::newRow("quality") << QVariantMap{{"file", file}, {"quality", "best"}} << "書き出しの設定が不正です";
    QTest::newRow("bad encoder before a bad size") << QVariantMap{{"file", file}, {"encoder", "x"}, {"width", 3}}
                                                   << "書き出しの設定が不正です";
    QTest::newRow("width without height") << QVariantMap{{"file", file}, {"width", 1920}} << "書き出しの解像度が不正です";
    QTest::newRow("height without width") << QVariantMap{{"file", file}, {"height", 1080}}
                                          << "書き出しの解像度が不正です";
    QTest::newRow("odd width") << QVariantMap{{"file", file}, {"width", 1921}, {"height", 1080}}
                               << "書き出しの解像度が不正です";
    // 4098 is even, so it is the upper limit that refuses it. The last check in refusals() shows
    // that 64 by 4096 still passes.
    QTest::newRow("too tall") << QVariantMap{{"file", file}, {"width", 64}, {"height", 4098}}
                              << "書き出しの解像度が不正です";
}

void TestExportQueue::refusals()
{
    QFETCH(QVariantMap, options);
    QFETCH(QString, message);
    QVERIFY(fixtures::writeAll(out("existing.mp4"), "x"));
    // The rows hold bare names, which are placed in the temporary folder here. Rows without a file
    // key stay as they are, since the missing file is what they test.
    for (auto it = options.begin(); it != options.end(); ++it) {
        if (it.key() == QLatin1String("file"))
            it.value() = out(it.value().toString());
    }
    QVERIFY(!queue(options));
    QCOMPARE(project->messageText(), message);
    QVERIFY(project->exportQueue().isEmpty());

    // The accepted edges of the same rules.
    QVERIFY(queue({{"file", out("edge")}, {"width", 64}, {"height", 4096}, {"encoder", "libx264"}, {"format", "mp4"}}));
}

void TestExportQueue::outputInUse()
{
    const QString refusal = QStringLiteral("既存ファイルを保護しました。別の保存名を指定してください");
    QVERIFY(queue({{"file", out("first.mp4")}}));
    QCOMPARE(queueStates(*project), QStringList{"running"});
    QVERIFY(!queue({{"file", out("first.mp4")}}));
    QCOMPARE(project->messageText(), refusal);
    QVERIFY(queue({{"file", out("second.mp4")}}));
    QVERIFY(!queue({{"file", out("second.mp4")}})); // queued
    // Letter case counts: another file on this system.
    QVERIFY(queue({{"file", out("SECOND.mp4")}}));
    // The first is cancelled and leaves no file; the others run after it.
    useStandIn("ok");
    // The worker mode is taken when a job starts, not when it is queued: both waiting jobs were
    // queued under "wait" and still finish as "ok".
    project->cancelExport();
    QTRY_COMPARE_WITH_TIMEOUT(queueStates(*project), (QStringList{"cancelled", "done", "done"}), 10000);
    QVERIFY(!queue({{"file", out("second.mp4")}})); // done: the file is there now
    QVERIFY(queue({{"file", out("first.mp4")}}));
    // Refused requests add no row and finished rows stay, so this job is row 3 after first, second
    // and SECOND.
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 3).value("state").toString(), QStringLiteral("done"), 10000);
    QVERIFY(QFileInfo::exists(out("first.mp4")));
    QCOMPARE(queueEntry(*project, 3).value("progress").toDouble(), 1.0);
    QVERIFY(!queue({{"file", out("first.mp4")}})); // done: the file is there now

    // A failed job that left no file holds nothing.
    useStandIn("exit1");
    QVERIFY(queue({{"file", out("third.mp4")}}));
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 4).value("state").toString(), QStringLiteral("failed"), 10000);
    QVERIFY(queue({{"file", out("third.mp4")}}));
}

void TestExportQueue::verticalCompanion()
{
    // The vertical flag adds no second job to an audio export and raises no message. The three
    // states below are therefore this job, the film and the film's companion.
    QVERIFY(queue({{"file", out("mix.wav")}, {"format", "wav"}, {"vertical", true}}));
    QCOMPARE(project->messageText(), QString());
    QVERIFY(queue({{"file", out("film.final.mp4")}, {"vertical", true}}));
    QCOMPARE(project->messageText(), QString());
    QCOMPARE(queueStates(*project), (QStringList{"running", "queued", "queued"}));
    // The suffix goes in before the last dot only, so "film.final" stays whole.
    QCOMPARE(project->exportQueue().at(2).toMap().value("output").toString(), out("film.final_縦型.mp4"));
}

void TestExportQueue::motionBlurOption()
{
    // Only enabled is given, so the request must carry the defaults of 8 samples and a shutter
    // angle of 180. It is read straight after queueing, so request.json has to be written by the
    // time queueExport() returns.
    QVERIFY(queue({{"file", out("blur.mp4")}, {"motionBlur", QVariantMap{{"enabled", true}}}}));
    const QJsonObject request =
        QJsonDocument::fromJson(fixtures::readAll(newestJobFolder() + "/request.json")).object();
    QCOMPARE(request.value("project").toObject().value("motionBlur").toObject(),
             (QJsonObject{{"enabled", true}, {"samples", 8}, {"shutterAngle", 180.0}}));
    QCOMPARE(request.value("encoder").toString(), QStringLiteral("auto"));
}

void TestExportQueue::twoFailingStartsInOneCall()
{
    QVERIFY(queue({{"file", out("running.mp4")}}));
    QVERIFY(queue({{"file", out("b.mp4")}}));
    QVERIFY(queue({{"file", out("c.mp4")}}));
    // Both outputs appear while they wait: neither can start.
    QVERIFY(fixtures::writeAll(out("b.mp4"), "x"));
    QVERIFY(fixtures::writeAll(out("c.mp4"), "x"));
    // Cancelling makes room for b.mp4, which is refused at its start because the file exists by
    // now. The queue has to go on to c.mp4 instead of stopping at the first failed start, and must
    // be idle at the end.
    project->cancelExport();
    QTRY_COMPARE_WITH_TIMEOUT(queueStates(*project), (QStringList{"cancelled", "failed", "failed"}), 10000);
    QCOMPARE(queueEntry(*project, 1).value("message").toString(),
             QStringLiteral("既存ファイルを保護しました。別の保存名を指定してください"));
    QCOMPARE(queueEntry(*project, 2).value("message").toString(), queueEntry(*project, 1).value("message").toString());
    QVERIFY(!project->exporting());
}

void TestExportQueue::removeAndClear()
{
    useStandIn("ok");
    QVERIFY(queue({{"file", out("done.mp4")}}));
    QTRY_COMPARE_WITH_TIMEOUT(queueStates(*project), QStringList{"done"}, 10000);
    useStandIn("wait");
    QVERIFY(queue({{"file", out("running.mp4")}}));
    QVERIFY(queue({{"file", out("waiting.mp4")}}));
    QCOMPARE(queueStates(*project), (QStringList{"done", "running", "queued"}));

    project->removeQueuedExport(1); // the running one stays
    // Row 7 is past the end, and such a call must change nothing.
    project->removeQueuedExport(7);
    QCOMPARE(queueStates(*project), (QStringList{"done", "running", "queued"}));
    project->removeQueuedExport(0); // before the running job: its index follows
    QCOMPARE(queueStates(*project), (QStringList{"running", "queued"}));
    // The running job moved from row 1 to row 0. The worker's message and its progress of 0.25
    // must follow it there; written to the old index, they would land in the queued job.
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 0).value("message").toString(), QStringLiteral("作業中"), 10000);
    QCOMPARE(queueEntry(*project, 0).value("progress").toDouble(), 0.25);
    project->removeQueuedExport(1);
    QCOMPARE(queueStates(*project), QStringList{"running"});

    // Finished jobs on both sides of the running one's past: clearing them
    // leaves the running job first, still the running one.
    settle();
    useStandIn("ok");
    // settle() left one cancelled row, so this job becomes row 1.
    QVERIFY(queue({{"file", out("done2.mp4")}}));
    QTRY_COMPARE_WITH_TIMEOUT(queueStates(*project), (QStringList{"cancelled", "done"}), 10000);
    useStandIn("wait");
    QVERIFY(queue({{"file", out("cancelled.mp4")}}));
    QVERIFY(queue({{"file", out("fails.mp4")}}));
    QVERIFY(queue({{"file", out("running2.mp4")}}));
    QVERIFY(queue({{"file", out("waiting2.mp4")}}));
    // The file appears while its job waits in row 3. That start is refused, and the queue moves on
    // to row 4.
    QVERIFY(fixtures::writeAll(out("fails.mp4"), "x"));
    project->cancelExport();
    QTRY_COMPARE_WITH_TIMEOUT(queueStates(*project),
                              (QStringList{"cancelled", "done", "cancelled", "failed", "running", "queued"}), 10000);
    // Four finished rows go, so the running job moves from row 4 to row 0 and the queued one from
    // row 5 to row 1. The empty message in row 1 shows that the worker's updates do not reach the
    // wrong row.
    project->clearFinishedExports();
    QCOMPARE(queueStates(*project), (QStringList{"running", "queued"}));
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 0).value("message").toString(), QStringLiteral("作業中"), 10000);
    QCOMPARE(queueEntry(*project, 1).value("message").toString(), QString());
}

void TestExportQueue::outcomes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("code"); // diagnostics code, empty for none
    QTest::addColumn<bool>("folderKept");

    const QString failed = QStringLiteral("書き出しに失敗しました。ジョブログを確認してください");
    QTest::newRow("success") << "ok" << false << "done" << "書き出し完了" << "" << false;
    // An exit code of 0 is not enough: without a status that reports success the job counts as
    // failed.
    QTest::newRow("exit 0 without a status") << "exit0" << false << "failed" << failed << "exit_0" << true;
    // The worker's own message is shown here in place of the general failure text.
    QTest::newRow("done without ok") << "done-not-ok" << false << "failed" << "描画シーンが不正です" << "render_failed"
                                     << true;
    QTest::newRow("exit 1") << "exit1" << false << "failed" << failed << "exit_1" << true;
    QTest::newRow("crash") << "crash" << false << "failed"
                           << "書き出しプロセスが異常終了しました。ジョブログを確認してください" << "worker_crash"
                           << true;
    // A cancel is not an error, so no diagnostic is recorded, yet the job folder is kept as it is
    // after a failure.
    QTest::newRow("cancel") << "wait" << true << "cancelled" << "書き出しを中止しました" << "" << true;
}

void TestExportQueue::outcomes()
{
    QFETCH(QString, mode);
    QFETCH(bool, cancel);
    QFETCH(QString, state);
    QFETCH(QString, status);
    QFETCH(QString, code);
    QFETCH(bool, folderKept);

    useStandIn(mode);
    QVERIFY(queue({{"file", out("outcome.mp4")}}));
    // Taken before the test waits for the job, because the folder of a successful one is deleted
    // and could not be found afterwards.
    const QString job = newestJobFolder();
    if (cancel) {
        // Once status.json exists the job is under way, so the cancel has something to stop and
        // the text for a cancel in progress can be observed.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(job + "/status.json"), 10000);
        project->cancelExport();
        QCOMPARE(project->exportStatusText(), QStringLiteral("書き出しを中止しています"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 0).value("state").toString(), state, 10000);
    QVERIFY(!project->exporting());
    QCOMPARE(queueEntry(*project, 0).value("message").toString(), status);
    QCOMPARE(project->exportStatusText(), status);
    QCOMPARE(project->messageText(), status);

    QStringList codes;
    for (const Diagnostic& d : std::as_const(diagnostics)) {
        QCOMPARE(d.stage, QStringLiteral("studio_export"));
        QCOMPARE(d.kind, QStringLiteral("operation"));
        codes.append(d.code);
        // The worker's log tail follows the status.
        QVERIFY2(d.detail.startsWith(status + "\nstand-in worker " + mode), qPrintable(d.detail));
    }
    // A failed job reports exactly once and the others not at all, so a repeated report also fails
    // here.
    QCOMPARE(codes, code.isEmpty() ? QStringList() : QStringList{code});

    QCOMPARE(QFileInfo::exists(job), folderKept);
    if (folderKept) {
        // Files whose names start with "audio" are removed even from a kept folder. The request
        // and both logs stay, as the failure text sends the user to the job log.
        QCOMPARE(QDir(job).entryList(QDir::Files, QDir::Name).filter(QRegularExpression("^audio")), QStringList());
        QVERIFY(QFileInfo::exists(job + "/request.json"));
        QVERIFY(QFileInfo::exists(job + "/worker.log"));
        QVERIFY(QFileInfo::exists(job + "/worker.stdout.log"));
    }
    // Nothing more to cancel.
    project->cancelExport();
    QCOMPARE(project->exportStatusText(), status);
    // A cancel request leaves a file named "cancel" in the job folder. The call above comes after
    // the job has ended and must not create one, so the file exists only in the row that cancelled
    // a running job.
    QCOMPARE(QFileInfo::exists(job + "/cancel"), cancel);
}

void TestExportQueue::purge()
{
    const QString jobs = jobsFolder();
    for (const char* name : {"old8", "old7", "target"})
        QVERIFY(QDir().mkpath(jobs + "/" + name));
    QVERIFY(fixtures::writeAll(jobs + "/target/keep", "x"));
    QVERIFY(QFile::link(jobs + "/target", jobs + "/link8"));
    // The age limit lies between these two folders. old7 has to survive at any hour of the run: at
    // 15:00 it is 7 days and 3 hours old, so part of a day must not count.
    QVERIFY(age(jobs + "/old8", 8));
    QVERIFY(age(jobs + "/old7", 7));
    // The link is old while its target is fresh. A purge that followed the link would delete
    // target/keep, so both the link and the file behind it are checked below.
    QVERIFY(age(jobs + "/link8", 8));
    useStandIn("ok");
    QVERIFY(queue({{"file", out("purge.mp4")}}));
    // Checked without waiting, so the purge has to be finished when queueExport() returns.
    QVERIFY(!QFileInfo::exists(jobs + "/old8"));
    QVERIFY(QFileInfo::exists(jobs + "/old7"));
    QVERIFY(QFileInfo::exists(jobs + "/target/keep"));
    QVERIFY(QFileInfo(jobs + "/link8").isSymLink());
}

void TestExportQueue::loudnessReports()
{
    useStandIn("loudness-big");
    QVERIFY(queue({{"file", out("big.mp4")}}));
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 0).value("state").toString(), QStringLiteral("done"), 10000);
    // A report that is not taken over leaves the row's map empty, and the export still counts as
    // done with its plain message.
    QCOMPARE(queueEntry(*project, 0).value("loudnessReport").toMap(), QVariantMap());
    QCOMPARE(queueEntry(*project, 0).value("message").toString(), QStringLiteral("書き出し完了"));

    useStandIn("loudness");
    QVERIFY(queue({{"file", out("warned.mp4")}}));
    QTRY_COMPARE_WITH_TIMEOUT(queueEntry(*project, 1).value("state").toString(), QStringLiteral("done"), 10000);
    const QVariantMap report = queueEntry(*project, 1).value("loudnessReport").toMap();
    QCOMPARE(report.value("schema").toString(), QStringLiteral("tavimor-loudness/1"));
    QCOMPARE(report.value("outputFile").toString(), out("warned.mp4"));
    QCOMPARE(report.value("exportSucceeded").toBool(), true);
    // A warning about the measurement is added to the usual text and does not turn the job into a
    // failure.
    QCOMPARE(queueEntry(*project, 1).value("message").toString(),
             QStringLiteral("書き出し完了 · 音量測定の注意事項があります"));
}

void TestExportQueue::brokenStatus()
{
    useStandIn("broken-status");
    QVERIFY(queue({{"file", out("broken.mp4")}}));
    QCOMPARE(project->exportStatusText(), QStringLiteral("GPUレンダラーを準備しています"));
    // A broken status clears the text and leaves the progress at 0, but the job goes on running
    // until cleanup() cancels it.
    QTRY_COMPARE_WITH_TIMEOUT(project->exportStatusText(), QString(), 10000);
    QCOMPARE(project->exportProgressValue(), 0.0);
    QVERIFY(project->exporting());
}

void TestExportQueue::subtitlesHandOver()
{
    // The caption writer gets the whole composition, in the document's
    // caption language, when no frames are given.
    fixtures::setDocumentKey(project->editSession(), "captionLanguage", "ja");
    // The clip is made 30 frames longer than the project lasts at this point. The expected end
    // below comes from the duration read after the clip is added, so the cue has to stop with the
    // composition.
    QJsonObject title = fixtures::textClip(*project, "own", 0, project->duration() + 30);
    title["translations"] = QJsonObject{{"ja", QStringLiteral("日本語")}};
    QVERIFY(fixtures::addClips(*project, {title}));
    const QString file = out("subs.srt");
    // The file is read right after this call, so it has to be complete when exportSubtitles()
    // returns; no queued job is waited for.
    QVERIFY(project->exportSubtitles(QUrl::fromLocalFile(file).toString()));
    QCOMPARE(project->messageText(), QStringLiteral("字幕をSRTで保存しました。"));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()),
             QStringLiteral("1\n00:00:00,000 --> %1\n日本語\n\n")
                 .arg(subtitleTimestamp("srt", project->duration() / project->editSession().fps())));
}

QTEST_MAIN(TestExportQueue)
#include "tst_exportqueue.moc"
