#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QObject;
class QProcess;

namespace Studio {

class EditSession;

// The export queue: queued jobs with their job folders, the one render worker
// that runs at a time, its status while it runs, stems, retries and the
// vertical short versions that are queued beside a video.
class ExportQueue
{
public:
    // owner becomes the parent of the worker process.
    ExportQueue(EditSession& session, QObject* owner);
    ExportQueue(const ExportQueue&) = delete;
    ExportQueue& operator=(const ExportQueue&) = delete;

    // Told whenever the queue, the running job or its status changes.
    void setChangedHandler(std::function<void()> handler);

    bool exporting() const;
    double progress() const { return exportProgress; }
    const QString& status() const { return exportStatus; }
    QVariantList exportQueue() const;
    const QTimer& statusTimer() const { return exportPollTimer; }

    // Cancels a running worker through its job's cancel file and waits for it
    // (4 s, then kills it and waits 1 s more). For the project's shutdown.
    void cancelForShutdown();
    // Reads the running job's "status.json".
    void pollExportStatus();

    bool queueExport(const QVariantMap& options);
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

private:
    void announce();

    EditSession& session;
    QObject* owner;
    std::function<void()> changedHandler;

    QString exportStatus;
    QString exportJobFolder;
    QString exportOutputFile;
    bool exportDone = false;
    bool exportOk = false;
    double exportProgress = 0;
    QTimer exportPollTimer;
    QProcess* exportProcess = nullptr;
    QList<QJsonObject> exportJobs;
    int runningExportIndex = -1;
};

} // namespace Studio
