#include "project/project.h"

#include "tasks/workflowfolder.h"
#include "workspace/jsonfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>

namespace Studio {
namespace {

QString recoveryFolder()
{
    return workflowFolder() + QStringLiteral("/recovery");
}

} // namespace

void Project::startRecoveryLock()
{
    recoveryLock.reset();
    restoredAutosavePath.clear();
    recoveryId = newId();
    const QString folder = recoveryFolder();
    QDir().mkpath(folder);
    recoveryLock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + recoveryId + QStringLiteral(".lock"));
    recoveryLock->setStaleLockTime(0);
    recoveryLock->tryLock(0);
    autosavedRevision = -1;
}

bool Project::saveRecovery()
{
    if (!dirty || autosavedRevision == revision)
        return true;

    QJsonObject copy = document;
    copy["recoveryOriginalPath"] = filePath;
    copy["recoveryUpdated"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QString target = recoveryFolder() + QLatin1Char('/') + recoveryId + QStringLiteral(".vstudio.autosave");
    if (!writeJsonFile(target, copy, nullptr)) {
        notify(QStringLiteral("自動保存に失敗しました。保存先の空き容量を確認してください"));
        return false;
    }
    if (!filePath.isEmpty() && safety.writable())
        writeJsonFile(filePath + QStringLiteral(".autosave"), document, nullptr);
    autosavedRevision = revision;
    return true;
}

void Project::removeOwnAutosave()
{
    if (recoveryId.isEmpty())
        return;
    QFile::remove(recoveryFolder() + QLatin1Char('/') + recoveryId + QStringLiteral(".vstudio.autosave"));
}

} // namespace Studio
