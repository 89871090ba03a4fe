/*
 * Runs an export job in a separate worker process and follows it through files in the job's own
 * folder. startExportJob writes the request, takes the job lock and launches the worker;
 * pollExportStatus copies the worker's reported state into the members; exportWorkerFinished
 * settles the result, cleans up and moves on to the next job. Cancelling is a request left for the
 * worker, not a kill, except at shutdown when time runs out. The members describe one job at a
 * time, so a job must be settled before the next one starts.
 */
#include "export/exportqueue.h"

#include "export/exportmessages.h"
#include "export/jobfolder.h"
#include "media/tools.h"
#include "platform/childprocess.h"
#include "platform/diagnostics.h"
#include "project/editsession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QUuid>

namespace Studio {
namespace {

void reportExport(const QString& kind, const QString& code, const QString& detail)
{
    platform::reportDiagnostic(QStringLiteral("studio_export"), kind, code, detail, 0);
}

} // namespace

// Returns false so that a caller can set the status, notify and leave in one statement.
bool ExportQueue::refuseStart(const QString& text)
{
    exportStatus = text;
    session.notify(text);
    return false;
}

// Returns true only once the worker process has started; the export's own result arrives later in
// exportWorkerFinished.
bool ExportQueue::startExportJob(const QJsonObject& job)
{
    const QString output = job.value("output").toString();
    if (QFileInfo::exists(output))
        return refuseStart(QString::fromUtf8(exportmessages::kExistingFileKept));

    purgeJobFolders(jobsFolder(), QDateTime::currentDateTime());
    exportJobFolder = jobsFolder() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(exportJobFolder);
    exportOutputFile = output;
    exportPartialOutput = partialOutputPath(output, exportJobFolder, job.value("format").toString());
    // Cleared so that a worker that dies before its first report is not judged by the previous
    // job's flags.
    exportDone = false;
    exportOk = false;
    // Taken before the request exists, so no start-up ever finds this job
    // without its lock and takes it for one whose editor died.
    exportJobLock = std::make_unique<QLockFile>(jobLockPath(exportJobFolder));
    // Zero turns off expiry by age. With QLockFile's default of 30 seconds, a longer export's lock
    // could be taken for a stale one.
    exportJobLock->setStaleLockTime(0);
    exportJobLock->tryLock(0);

    // QSaveFile puts the file in place only on commit, so request.json is either complete or
    // absent.
    QSaveFile request(exportJobFolder + QStringLiteral("/request.json"));
    if (!request.open(QIODevice::WriteOnly)) {
        exportJobLock.reset();
        reportExport(QStringLiteral("operation"), QStringLiteral("job_create"), request.errorString());
        return refuseStart(QStringLiteral("書き出しジョブを作成できません"));
    }
    request.write(QJsonDocument(renderRequestFromJob(job)).toJson(QJsonDocument::Indented));
    if (!request.commit()) {
        exportJobLock.reset();
        reportExport(QStringLiteral("operation"), QStringLiteral("job_save"), request.errorString());
        return refuseStart(QStringLiteral("書き出しジョブを保存できません"));
    }

    // Disconnected before deletion, so a late finished signal from the old process cannot settle
    // the new job.
    if (exportProcess) {
        QObject::disconnect(exportProcess, nullptr, owner, nullptr);
        exportProcess->deleteLater();
        exportProcess = nullptr;
    }
    exportProcess = new QProcess(owner);
    hideProcessWindow(exportProcess);
    // A worker never outlives the editor that started it.
    platform::endChildWithParent(exportProcess);
    exportProcess->setProgram(workerProgram);
    exportProcess->setArguments(workerArguments + QStringList{QStringLiteral("--render-job"), exportJobFolder});
    // Output goes to files, so no pipe has to be drained while the worker runs, and worker.log is
    // there for the failure report.
    exportProcess->setStandardErrorFile(exportJobFolder + QStringLiteral("/worker.log"), QIODevice::Truncate);
    exportProcess->setStandardOutputFile(exportJobFolder + QStringLiteral("/worker.stdout.log"), QIODevice::Truncate);
    // With owner as context the connection ends when owner is destroyed, and the disconnect calls
    // that name owner can remove it.
    QObject::connect(exportProcess, &QProcess::finished, owner,
                     [this](int exitCode, QProcess::ExitStatus exitStatus) { exportWorkerFinished(exitCode, exitStatus); });

    const QString format = job.value("format").toString();
    exportProgress = 0;
    exportStatus = format == QLatin1String("wav") || format == QLatin1String("m4a")
                       ? QStringLiteral("音声を書き出す準備をしています")
                       : QStringLiteral("GPUレンダラーを準備しています");

    exportProcess->start(QIODevice::ReadWrite);
    // Blocks the calling thread for up to four seconds.
    if (exportProcess->waitForStarted(4000)) {
        exportPollTimer.start();
        announce();
        return true;
    }

    exportStatus = QStringLiteral("書き出しプロセスを起動できません");
    reportExport(QStringLiteral("runtime"), QStringLiteral("worker_start"),
                 exportStatus + QStringLiteral("（") + exportProcess->errorString() + QStringLiteral("）"));
    session.notify(exportStatus);
    // Nothing ran, so this path undoes the set-up itself: process, lock and folder all go, and
    // exportWorkerFinished is not involved.
    QObject::disconnect(exportProcess, nullptr, owner, nullptr);
    exportProcess->deleteLater();
    exportProcess = nullptr;
    exportJobLock.reset();
    removeFolderTree(exportJobFolder);
    announce();
    return false;
}

// When no status can be read, the last known values stay and nothing is announced.
void ExportQueue::pollExportStatus()
{
    RenderJobStatus status;
    if (!readJobStatus(exportJobFolder, &status))
        return;
    exportProgress = status.progress;
    exportStatus = status.message;
    exportDone = status.done;
    exportOk = status.ok;
    announce();
}

void ExportQueue::exportWorkerFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    exportPollTimer.stop();
    // One last read after the timer stops: the worker may have written its final status since the
    // previous poll, and the verdict below depends on it.
    pollExportStatus();

    const bool crashed = exitStatus != QProcess::NormalExit;
    // Exit code 0 alone is not enough. A worker that exits with 0 without reporting done counts as
    // failed, with the code "exit_0".
    const bool success = !crashed && exitCode == 0 && exportDone && exportOk;
    // Read now, because the job folder may be removed further down.
    const bool cancelled = isJobCancelled(exportJobFolder);
    if (!success) {
        const bool reportedFailure = exportDone && !exportOk;
        // A worker that reported its failure has dealt with its partial output
        // (it keeps one whose final rename failed, for the user); one that died
        // before that leaves it behind.
        if (!reportedFailure) {
            exportStatus = crashed ? QString::fromUtf8(exportmessages::kWorkerCrashed)
                                   : QStringLiteral("書き出しに失敗しました。ジョブログを確認してください");
            removePartialOutput(exportPartialOutput);
        }
        // A cancelled job is no fault to diagnose, so only other failures are reported.
        if (!cancelled) {
            const QString tail =
                QString::fromUtf8(fileTail(exportJobFolder + QStringLiteral("/worker.log"), 1200)).trimmed();
            const QString code = crashed            ? QStringLiteral("worker_crash")
                                 : reportedFailure ? QStringLiteral("render_failed")
                                                   : QStringLiteral("exit_") + QString::number(exitCode);
            reportExport(QStringLiteral("operation"), code,
                         tail.isEmpty() ? exportStatus : exportStatus + QLatin1Char('\n') + tail);
        }
    }

    // This too must be read before the folder goes. The loudness remark is added only on success,
    // so a failure keeps its own message.
    QJsonObject report = readLoudnessFile(exportJobFolder);
    if (!report.isEmpty()) {
        report["outputFile"] = exportOutputFile;
        report["exportSucceeded"] = success;
        if (success
            && report.value("assessment").toObject().value("state").toString() != QLatin1String("withinTolerance"))
            exportStatus += QStringLiteral(" · 音量測定の注意事項があります");
    }
    // The index is checked because it is -1 when no queue entry is running.
    const bool runningJob = runningExportIndex >= 0 && runningExportIndex < exportJobs.size();
    if (runningJob)
        exportJobs[runningExportIndex]["loudnessReport"] = report;

    exportJobLock.reset();
    if (success) {
        removeFolderTree(exportJobFolder);
    } else {
        // A failed or cancelled job keeps its request and logs for inspection; only the two sound
        // files are dropped.
        QFile::remove(exportJobFolder + QStringLiteral("/audio.wav"));
        QFile::remove(exportJobFolder + QStringLiteral("/audio-source.wav"));
    }

    if (exportProcess) {
        // deleteLater, not delete, because this code runs inside that process's own finished
        // signal.
        exportProcess->deleteLater();
        exportProcess = nullptr;
    }

    if (runningJob) {
        QJsonObject& job = exportJobs[runningExportIndex];
        // Success is tested first: a cancel request that came too late to stop a good export still
        // ends as "done".
        job["state"] = success ? QStringLiteral("done") : cancelled ? QStringLiteral("cancelled") : QStringLiteral("failed");
        job["message"] = exportStatus;
    }
    // The index is cleared and the result announced before runNextExport, because startExportJob
    // overwrites the folder, status and flags used above.
    runningExportIndex = -1;
    session.notify(exportStatus);
    announce();
    runNextExport();
}

// Only leaves the request and returns. The worker ends in its own time, and exportWorkerFinished
// then sets the final state.
void ExportQueue::cancelExport()
{
    if (exportJobFolder.isEmpty() || !exporting())
        return;
    requestJobCancel(exportJobFolder);
    exportStatus = QString::fromUtf8(exportmessages::kCancellingExport);
    announce();
}

void ExportQueue::cancelForShutdown()
{
    if (!exportProcess)
        return;
    // Without this, the worker's end would run exportWorkerFinished and start the next queued job
    // during shutdown.
    QObject::disconnect(exportProcess, nullptr, owner, nullptr);
    if (exportProcess->state() == QProcess::NotRunning)
        return;
    if (!exportJobFolder.isEmpty())
        requestJobCancel(exportJobFolder);
    exportStatus = QString::fromUtf8(exportmessages::kCancellingExport);
    announce();
    // Waits up to four seconds for the worker to stop by itself, then kills it and waits one more,
    // so shutdown is held up for about five seconds at most.
    if (!exportProcess->waitForFinished(4000)) {
        exportProcess->kill();
        exportProcess->waitForFinished(1000);
    }
    // The finished handler is disconnected, so the final status is read here. The partial output
    // is removed only if the worker never reported done; otherwise it has already dealt with that
    // file.
    pollExportStatus();
    if (!exportDone)
        removePartialOutput(exportPartialOutput);
    exportJobLock.reset();
}

} // namespace Studio
