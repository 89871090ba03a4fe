#include "project/project.h"

#include "tasks/workflowfolder.h"
#include "workspace/jsonfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>

#include <algorithm>

namespace Studio {
namespace {

constexpr qint64 kMaxAutosaveBytes = 33554432;
const QString kRecoverySuffix = QStringLiteral(".vstudio.autosave");

QString recoveryFolder()
{
    return workflowFolder() + QStringLiteral("/recovery");
}

QString recoveryFile(const QString& id)
{
    return recoveryFolder() + QLatin1Char('/') + id + kRecoverySuffix;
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
    // A lock that cannot be taken only leaves this id's autosave unprotected.
    recoveryLock->tryLock(0);
    autosavedRevision = -1;
}

bool Project::saveRecovery()
{
    if (!dirty || autosavedRevision == revision)
        return true;

    // The document never carries the recovery members itself; drop any a caller
    // may have put there, so the project autosave stays a plain document.
    QJsonObject plain = document;
    plain.remove(QStringLiteral("recoveryOriginalPath"));
    plain.remove(QStringLiteral("recoveryUpdated"));

    QJsonObject copy = plain;
    copy["recoveryOriginalPath"] = filePath;
    copy["recoveryUpdated"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // The folder may have been cleaned away since the id was drawn; without it no
    // autosave could be written and every load or new project would be refused.
    QDir().mkpath(recoveryFolder());
    if (!writeJsonFile(recoveryFile(recoveryId), copy, nullptr)) {
        notify(QStringLiteral("自動保存に失敗しました。保存先の空き容量を確認してください"));
        return false;
    }
    if (!filePath.isEmpty() && safety.writable())
        writeJsonFile(filePath + QStringLiteral(".autosave"), plain, nullptr);
    autosavedRevision = revision;
    return true;
}

void Project::removeOwnAutosave()
{
    if (recoveryId.isEmpty())
        return;
    QFile::remove(recoveryFile(recoveryId));
}

QVariantList Project::recoveries()
{
    const QString folder = recoveryFolder();
    const QFileInfoList files =
        QDir(folder).entryInfoList({QLatin1Char('*') + kRecoverySuffix}, QDir::Files, QDir::Time);
    QVariantList entries;
    for (const QFileInfo& info : files) {
        const QString id = info.fileName().chopped(kRecoverySuffix.size());
        if (id == recoveryId)
            continue;
        // A lock we can take belongs to an editor that is gone; a held one to a
        // running editor, whose autosave is not ours to offer. Released (and its
        // file removed) when this entry has been looked at.
        QLockFile lock(folder + QLatin1Char('/') + id + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        if (info.size() > kMaxAutosaveBytes)
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.read(kMaxAutosaveBytes + 1);
        if (bytes.size() > kMaxAutosaveBytes)
            continue;
        const QJsonObject autosave = QJsonDocument::fromJson(bytes).object();
        if (!validate(autosave, nullptr))
            continue;
        entries.append(QVariantMap{
            {"file", info.absoluteFilePath()},
            {"name", autosave.value("name").toString()},
            {"original", autosave.value("recoveryOriginalPath").toString()},
            {"updated", info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"))},
        });
    }
    return entries;
}

bool Project::restoreRecovery(QString file)
{
    // Only what is offered can be restored.
    const QVariantList offered = recoveries();
    const bool listed = std::any_of(offered.begin(), offered.end(), [&](const QVariant& entry) {
        return entry.toMap().value("file").toString() == file;
    });
    if (!listed || !load(file))
        return false;
    restoredAutosavePath = file;
    return true;
}

void Project::discardRecovery(QString file)
{
    const QVariantList offered = recoveries();
    for (const QVariant& entry : offered) {
        if (entry.toMap().value("file").toString() == file) {
            QFile::remove(file);
            return;
        }
    }
}

} // namespace Studio
