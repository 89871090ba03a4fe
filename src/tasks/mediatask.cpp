/*
 * Tracks one media process with its status and progress, and picks the file an asset is read from.
 * The setters announce only real changes, while a cancel detaches the process, ends it, removes
 * its files and then announces once.
 */
#include "tasks/mediatasks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace Studio {

MediaTasks::MediaTasks(EditSession& owningSession, Timeline& placing, QObject* processOwner)
    : session(owningSession)
    , timeline(placing)
    , owner(processOwner)
{
}

void MediaTasks::setServices(Services given)
{
    services = std::move(given);
}

void MediaTasks::announce()
{
    if (services.workflowChanged)
        services.workflowChanged();
}

bool MediaTasks::busy() const
{
    return mediaProcess && mediaProcess->state() != QProcess::NotRunning;
}

void MediaTasks::setStatus(const QString& value)
{
    if (mediaStatus == value)
        return;
    mediaStatus = value;
    announce();
}

void MediaTasks::setProgress(double value)
{
    // A NaN on either side compares unequal, so it always counts as a change.
    if (value == mediaProgress)
        return;
    mediaProgress = value;
    announce();
}

void MediaTasks::cancelMediaTask()
{
    if (!mediaProcess)
        return;
    QProcess* process = mediaProcess;
    // The slot is emptied and the connections to owner are cut before the kill, because
    // waitForFinished can emit finished from inside this call and a handler would then treat the
    // cancelled task as ended.
    mediaProcess = nullptr;
    QObject::disconnect(process, nullptr, owner, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Blocks the caller for up to two seconds, giving the child time to exit and let go of the
        // output file before it is removed.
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
    announce();
}

QString MediaTasks::effectiveMediaPath(const QJsonObject& asset) const
{
    const QString source = QFileInfo(asset.value("path").toString()).absoluteFilePath();
    const QString proxy = asset.value("proxyPath").toString();
    if (proxyEnabled && !proxy.isEmpty()) {
        const QFileInfo proxyInfo(proxy);
        const QFileInfo sourceInfo(source);
        // A proxy counts only while the source still has the size and modification time recorded
        // with it. A source that grew from 1000 to 1200 bytes is read directly, and so is one with
        // no recorded size, since -1 equals no file size.
        if (proxyInfo.isFile() && sourceInfo.isFile()
            && sourceInfo.size() == qint64(asset.value("proxySourceSize").toDouble(-1))
            && sourceInfo.lastModified().toMSecsSinceEpoch() == qint64(asset.value("proxySourceTime").toDouble(-1)))
            return proxyInfo.absoluteFilePath();
    }
    return source;
}

} // namespace Studio
