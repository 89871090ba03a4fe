#include "workspace/projectsafety.h"

#include "project/paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace Vornhelm {
namespace {

const QString kLockSuffix = QStringLiteral(".tavimor-lock");

} // namespace

QString ProjectSafety::lockKey(const QString& filePath)
{
    return Studio::fileKey(filePath);
}

QByteArray ProjectSafety::fileSha256(const QString& filePath, QString* error)
{
    QFile file(filePath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return hash.result().toHex();
}

bool ProjectSafety::readContent(const QString& filePath, QByteArray* content, QString* error)
{
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
        *content = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

bool ProjectSafety::fail(const QString& text, QString* error)
{
    lastError = text;
    if (error)
        *error = text;
    Q_EMIT changed();
    return false;
}

void ProjectSafety::refresh()
{
    Q_EMIT changed();
}

bool ProjectSafety::acquireLock(const QString& filePath)
{
    const QString key = lockKey(filePath);
    if (heldLocks.count(key) > 0)
        return true;
    auto lock = std::make_unique<QLockFile>(filePath + kLockSuffix);
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    heldLocks.emplace(key, std::move(lock));
    return true;
}

void ProjectSafety::open(const QString& filePath, const QByteArray& knownSha256)
{
    path = filePath.isEmpty() ? QString() : Studio::canonicalFilePath(filePath);
    if (!path.isEmpty()) {
        const QString key = lockKey(path);
        if (!knownSha256.isEmpty())
            knownHashes.insert(key, knownSha256);
        else if (!knownHashes.contains(key))
            knownHashes.insert(key, QFileInfo::exists(path) ? fileSha256(path, nullptr) : QByteArray());
        // A lock held elsewhere just leaves the file read-only.
        acquireLock(path);
    }
    lastError.clear();
    Q_EMIT changed();
}

bool ProjectSafety::prepareSave(const QString& target, QString* error)
{
    const QString file = Studio::canonicalFilePath(target);
    const QString key = lockKey(file);
    if (!acquireLock(file))
        return fail(QStringLiteral("別の編集者が使用中か、保存先に書き込めません。別名で保存してください。"), error);

    // The file is read once: the bytes checked against the known digest are the
    // bytes the history keeps, so nothing can change between the check and the copy.
    const bool exists = QFileInfo::exists(file);
    QByteArray content;
    QByteArray current;
    if (exists) {
        QString readError;
        if (!readContent(file, &content, &readError))
            return fail(readError, error);
        current = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    }

    const auto known = knownHashes.constFind(key);
    if (known != knownHashes.constEnd() && *known != current)
        return fail(QStringLiteral("開いた後にファイルが外部で変更されました。上書きせず別名で保存してください。"), error);
    if (known == knownHashes.constEnd())
        knownHashes.insert(key, current);

    return exists ? keepHistoryCopy(file, content, current, error) : true;
}

void ProjectSafety::markSaved(const QString& filePath)
{
    path = Studio::canonicalFilePath(filePath);
    knownHashes.insert(lockKey(path), fileSha256(path, nullptr));
    lastError.clear();
    Q_EMIT changed();
}

void ProjectSafety::release(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    const QString key = lockKey(filePath);
    heldLocks.erase(key);
    knownHashes.remove(key);
    if (!path.isEmpty() && lockKey(path) == key)
        path.clear();
    Q_EMIT changed();
}

void ProjectSafety::releaseAll()
{
    heldLocks.clear();
    knownHashes.clear();
    path.clear();
    Q_EMIT changed();
}

bool ProjectSafety::writable() const
{
    return path.isEmpty() || heldLocks.count(lockKey(path)) > 0;
}

QString ProjectSafety::lockOwner() const
{
    if (writable())
        return {};
    QLockFile lock(path + kLockSuffix);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return QStringLiteral("別の編集者、または書き込み権限のない場所");
    return application + QStringLiteral(" @ ") + host + QStringLiteral(" (") + QString::number(pid)
           + QLatin1Char(')');
}

} // namespace Vornhelm
