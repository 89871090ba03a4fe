#include "export/exportqueue.h"

#include "project/pending.h"

#include <QFile>
#include <QProcess>

namespace Studio {

ExportQueue::ExportQueue(EditSession& owner, QObject* processOwner)
    : session(owner)
    , owner(processOwner)
{
    exportPollTimer.setInterval(200);
    QObject::connect(&exportPollTimer, &QTimer::timeout, [this] { pollExportStatus(); });
}

void ExportQueue::setChangedHandler(std::function<void()> handler)
{
    changedHandler = std::move(handler);
}

void ExportQueue::announce()
{
    if (changedHandler)
        changedHandler();
}

bool ExportQueue::exporting() const
{
    return exportProcess && exportProcess->state() != QProcess::NotRunning;
}

void ExportQueue::cancelForShutdown()
{
    if (!exportProcess)
        return;
    QObject::disconnect(exportProcess, nullptr, owner, nullptr);
    if (exportProcess->state() == QProcess::NotRunning)
        return;
    if (!exportJobFolder.isEmpty()) {
        QFile cancel(exportJobFolder + QStringLiteral("/cancel"));
        if (cancel.open(QIODevice::WriteOnly | QIODevice::Truncate))
            cancel.write("cancel");
    }
    exportStatus = QStringLiteral("書き出しを中止しています");
    announce();
    if (!exportProcess->waitForFinished(4000)) {
        exportProcess->kill();
        exportProcess->waitForFinished(1000);
    }
}

bool ExportQueue::queueExport(const QVariantMap& options)
{
    // pending: the export queue and its render workers
    logPendingCall("queueExport", {options});
    return false;
}

void ExportQueue::removeQueuedExport(int index)
{
    // pending: the export queue and its render workers
    logPendingCall("removeQueuedExport", {index});
}

void ExportQueue::clearFinishedExports()
{
    // pending: the export queue and its render workers
    logPendingCall("clearFinishedExports");
}

void ExportQueue::exportVideo(const QString& file, const QString& encoder)
{
    // pending: the export queue and its render workers
    logPendingCall("exportVideo", {file, encoder});
}

void ExportQueue::cancelExport()
{
    // pending: the export queue and its render workers
    logPendingCall("cancelExport");
}


QVariantList ExportQueue::exportQueue() const
{
    // pending: the running job's live status and progress, the loudness report
    QVariantList entries;
    for (const QJsonObject& job : exportJobs)
        entries.append(job.toVariantMap());
    return entries;
}

} // namespace Studio
