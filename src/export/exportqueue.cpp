#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::queueExport(QVariantMap options)
{
    // pending: the export queue and its render workers
    logPendingCall("queueExport", {options});
    return false;
}

void Project::removeQueuedExport(int index)
{
    // pending: the export queue and its render workers
    logPendingCall("removeQueuedExport", {index});
}

void Project::clearFinishedExports()
{
    // pending: the export queue and its render workers
    logPendingCall("clearFinishedExports");
}

void Project::exportVideo(QString file, QString encoder)
{
    // pending: the export queue and its render workers
    logPendingCall("exportVideo", {file, encoder});
}

void Project::cancelExport()
{
    // pending: the export queue and its render workers
    logPendingCall("cancelExport");
}


QVariantList Project::exportQueue() const
{
    // pending: the running job's live status and progress, the loudness report
    QVariantList entries;
    for (const QJsonObject& job : exportJobs)
        entries.append(job.toVariantMap());
    return entries;
}

} // namespace Studio
