#include "workspace/projectsafety.h"

#include "platform/sha256.h"
#include "project/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Vornhelm {
namespace {

const QString kLockSuffix = QStringLiteral(".tavimor-lock");

// Where the file system has no unnamed temporary files, QSaveFile writes to
// "<target>.XXXXXX" (six letters) beside its target and renames it at the
// commit, so a save that was killed leaves that file behind. Only the holder
// of a project's lock writes the project, its autosave and its history, so
// while this process holds it every such file is a leftover of a dead save.
void removeSaveLeftovers(const QString& projectFile)
{
    const QFileInfo info(projectFile);
    const QString name = QRegularExpression::escape(info.fileName());
    const auto sweep = [](const QDir& folder, const QString& nameFilter, const QString& pattern) {
        const QRegularExpression leftover(QRegularExpression::anchoredPattern(pattern));
        const QStringList names = folder.entryList({nameFilter}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& candidate : names) {
            if (leftover.match(candidate).hasMatch())
                QFile::remove(folder.filePath(candidate));
        }
    };
    sweep(info.dir(), info.fileName() + QStringLiteral(".*"), name + QStringLiteral("(?:\\.autosave)?\\.[A-Za-z]{6}"));
    sweep(QDir(projectFile + QStringLiteral(".tavimor-history")), QStringLiteral("*"),
          QStringLiteral("[0-9a-f]{64}\\.") + QRegularExpression::escape(info.suffix())
              + QStringLiteral("(?:\\.json)?\\.[A-Za-z]{6}"));
}

} // namespace

QString ProjectSafety::lockKey(const QString& filePath)
{
    return Studio::fileKey(filePath);
}

QByteArray ProjectSafety::fileSha256(const QString& filePath, QString* error)
{
    return Studio::platform::Sha256::ofFile(filePath, error);
}

QString ProjectSafety::changedOutsideText()
{
    return QStringLiteral("開いた後にファイルが外部で変更されました。上書きせず別名で保存してください。");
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
        if (acquireLock(path))
            removeSaveLeftovers(path);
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
    removeSaveLeftovers(file);

    const auto known = knownHashes.constFind(key);
    const bool knownContent = known != knownHashes.constEnd() && !known->isEmpty();
    if (!QFileInfo::exists(file)) {
        // A file that was there when it was opened and has gone counts as changed.
        if (knownContent)
            return fail(changedOutsideText(), error);
        knownHashes.insert(key, QByteArray());
        return true;
    }
    // The usual case: the content is known, and one read of the file checks it
    // and keeps it in the history under the digest it must have.
    if (knownContent)
        return copyToHistory(file, *known, true, error);

    // Not seen before, or known to be missing: its content becomes known first.
    QString readError;
    const QByteArray current = fileSha256(file, &readError);
    if (current.isEmpty())
        return fail(readError, error);
    if (known != knownHashes.constEnd())
        return fail(changedOutsideText(), error);
    knownHashes.insert(key, current);
    return snapshotToHistory(file, current, error);
}

void ProjectSafety::markSaved(const QString& filePath, const QByteArray& writtenSha256)
{
    path = Studio::canonicalFilePath(filePath);
    knownHashes.insert(lockKey(path), writtenSha256.isEmpty() ? fileSha256(path, nullptr) : writtenSha256);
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
