/*
 * Copies the job folder's status.json into the queue's progress, message and result flags, then
 * announces the change. Without a folder or a file that opens, the earlier values stay and nothing
 * is announced.
 */
#include "export/exportqueue.h"

#include <QFile>
#include <QJsonDocument>

namespace Studio {

void ExportQueue::pollExportStatus()
{
    QFile file(exportJobFolder + QStringLiteral("/status.json"));
    if (exportJobFolder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject status = QJsonDocument::fromJson(file.readAll()).object();
    exportProgress = status.value("progress").toDouble(0);
    exportStatus = status.value("message").toString();
    exportDone = status.value("done").toBool(false);
    exportOk = status.value("ok").toBool(false);
    announce();
}

} // namespace Studio
