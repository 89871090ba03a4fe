#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QLockFile;
class QObject;

namespace Studio {

class EditSession;

// The output of an export of format to file: the container's ending added
// unless it is there (letter case aside); a "png" output names a folder and
// loses ".png".
QString exportOutputPath(QString file, const QString& format);

// The export queue: queued jobs with their job folders, the one render worker
// that runs at a time, its status while it runs, stems, retries and the
// vertical short versions that are queued beside a video.
class ExportQueue
{
public:
    // owner becomes the parent of the worker process.
    ExportQueue(EditSession& session, QObject* owner);
    ~ExportQueue();
    ExportQueue(const ExportQueue&) = delete;
    ExportQueue& operator=(const ExportQueue&) = delete;

    // Told whenever the queue, the running job or its status changes.
    void setChangedHandler(std::function<void()> handler);

    bool exporting() const;
    double progress() const { return exportProgress; }
    const QString& status() const { return exportStatus; }
    QVariantList exportQueue() const;
    // One job as queued (its "snapshot" and request fields); empty when none.
    QJsonObject job(int index) const { return exportJobs.value(index); }
    const QTimer& statusTimer() const { return exportPollTimer; }

    // Cancels a running worker through its job's cancel file and waits for it
    // (4 s, then kills it and waits 1 s more). For the project's shutdown.
    void cancelForShutdown();
    // Reads the running job's "status.json".
    void pollExportStatus();

    // The render document of the current composition for the options' range;
    // empty with the reason in *error. Changes nothing.
    QJsonObject exportDocument(const QVariantMap& options, QString* error) const;
    // The vertical short version of the current composition as a document;
    // empty with the reason in *error. Changes nothing.
    QJsonObject shortDocument(const QVariantMap& options, QString* error) const;

    bool queueExport(const QVariantMap& options);
    // Starts the first waiting job unless one runs; a job that cannot start is
    // marked failed and the next one is tried.
    void runNextExport();
    void removeQueuedExport(int index);
    void clearFinishedExports();
    void exportVideo(const QString& file, const QString& encoder);
    void cancelExport();
    QVariantMap shortPlan(const QVariantMap& options);
    bool createShort(const QVariantMap& options);
    bool queueShortExport(const QVariantMap& options, const QString& name);
    bool queueStems(const QUrl& folder);
    bool saveLoudnessReport(const QVariantMap& report, const QString& destination);
    bool retryExport(int index, const QString& destination);

    // The program started as the render worker, with arguments before
    // "--render-job" and the job folder: this executable unless set. Tests
    // start the editor's executable or a stand-in through it.
    void setWorkerProgram(const QString& program, const QStringList& leadingArguments = {});

private:
    void announce();
    bool outputInUse(const QString& output) const;
    // A job other than except is queued or running with this output.
    bool outputPending(const QString& output, int except = -1) const;
    bool startExportJob(const QJsonObject& job);
    void exportWorkerFinished(int exitCode, QProcess::ExitStatus exitStatus);
    bool refuseStart(const QString& text);

    EditSession& session;
    QObject* owner;
    std::function<void()> changedHandler;

    QString exportStatus;
    QString exportJobFolder;
    QString exportOutputFile;
    QString exportPartialOutput;
    // Held while the worker runs: tells other editors' start-up the job lives.
    std::unique_ptr<QLockFile> exportJobLock;
    bool exportDone = false;
    bool exportOk = false;
    double exportProgress = 0;
    QTimer exportPollTimer;
    QProcess* exportProcess = nullptr;
    QList<QJsonObject> exportJobs;
    int runningExportIndex = -1;
    QString workerProgram;
    QStringList workerArguments;
};

} // namespace Studio
