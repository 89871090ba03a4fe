#include "project/project.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace Studio {

void Project::cancelMediaTask()
{
    if (!mediaProcess)
        return;
    QProcess* process = mediaProcess;
    mediaProcess = nullptr;
    disconnect(process, nullptr, this, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(2000);
        if (!mediaOutputPath.isEmpty())
            QFile::remove(mediaOutputPath);
    }
    process->deleteLater();
    // An empty name would be the current directory: never remove that.
    if (!mediaWorkFolder.isEmpty())
        QDir(mediaWorkFolder).removeRecursively();
    mediaWorkFolder.clear();
    mediaStatus = QStringLiteral("処理を中止しました");
    Q_EMIT workflowChanged();
}

QString Project::effectiveMediaPath(const QJsonObject& asset) const
{
    const QString source = QFileInfo(asset.value("path").toString()).absoluteFilePath();
    const QString proxy = asset.value("proxyPath").toString();
    if (proxyEnabled && !proxy.isEmpty()) {
        const QFileInfo proxyInfo(proxy);
        const QFileInfo sourceInfo(source);
        if (proxyInfo.isFile() && sourceInfo.isFile()
            && sourceInfo.size() == qint64(asset.value("proxySourceSize").toDouble(-1))
            && sourceInfo.lastModified().toMSecsSinceEpoch() == qint64(asset.value("proxySourceTime").toDouble(-1)))
            return proxyInfo.absoluteFilePath();
    }
    return source;
}

} // namespace Studio
