#pragma once

#include "project/projectfiles.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>

namespace Vornhelm {

// Guards the project file on disk while the editor has it open: an exclusive lock
// file beside it, the SHA-256 of the content this process last loaded or wrote (so
// a file changed by someone else is never overwritten), and a verified copy of
// every version about to be replaced (the save history). Knows files, paths and
// digests only, never the document's content.
//
// Paths are compared by their lock key, so two spellings of one file share one
// lock and one known hash. Every failure sets lastError and emits changed.
class ProjectSafety : public QObject, public Studio::ProjectFileGuard
{
    Q_OBJECT
    Q_PROPERTY(QString path READ currentPath NOTIFY changed)
    Q_PROPERTY(bool writable READ writable NOTIFY changed)
    Q_PROPERTY(QString lockOwner READ lockOwner NOTIFY changed)
    Q_PROPERTY(QVariantList versions READ versions NOTIFY changed)
    Q_PROPERTY(QVariantList comments READ comments NOTIFY changed)
    Q_PROPERTY(QString approval READ approval NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)

public:
    using QObject::QObject;

    // Only emits changed, so QML re-reads every property from disk.
    Q_INVOKABLE void refresh();
    // Copies a history version into a new file; never overwrites anything.
    Q_INVOKABLE bool restoreCopy(QString version, QString inputDestination);
    Q_INVOKABLE bool addComment(QString text, QString author, double time, double x, double y, QString context);
    Q_INVOKABLE bool addComment(QString text, QString author, double time, double x, double y);
    Q_INVOKABLE bool resolveComment(QString id, bool resolved);
    Q_INVOKABLE bool setApproval(QString state, QString author);

    // --- called by the project's load and save
    // Makes path the current file, remembers its content digest and tries its lock.
    void open(const QString& filePath, const QByteArray& knownSha256) override;
    // Before an overwrite: lock, outside-change check, history copy, in one read
    // of the old file. False stops the save.
    bool prepareSave(const QString& target, QString* error) override;
    // After a save: the file holds writtenSha256's content (the save hashed what
    // it wrote); without a digest the file is read and hashed.
    void markSaved(const QString& filePath, const QByteArray& writtenSha256) override;
    void markSaved(const QString& filePath) { markSaved(filePath, {}); }
    void release(const QString& filePath) override;
    void releaseAll() override;
    bool acquireLock(const QString& filePath);
    // Lower-case hex SHA-256 of a file's content; empty when it cannot be read.
    static QByteArray fileSha256(const QString& filePath, QString* error);

    // --- save history
    // Copies the file into the history if it still holds the content of that digest.
    bool snapshotToHistory(const QString& filePath, const QByteArray& expectedSha256, QString* error);
    QVariantList versions() const;
    bool verifyVersion(const QString& versionPath);

    // --- review
    // The review file's object; empty without a file path or a readable review file.
    QJsonObject loadReview() const;
    // One locked read-modify-write of the review file; mutation reports whether it
    // applied. The file is replaced only by a committed save.
    bool updateReview(const std::function<bool(QJsonObject&)>& mutation);

    // --- property readers
    QString currentPath() const { return path; }
    // True with no file yet, or while this process holds the current file's lock.
    bool writable() const override;
    QString lockOwner() const;
    QVariantList comments() const;
    QString approval() const;
    QString lastErrorText() const { return lastError; }

    // The lock key of a path: its canonical path in the platform's comparison form.
    static QString lockKey(const QString& filePath);

    // How many project files this process holds a lock of, and knows a digest of.
    std::size_t lockCount() const { return heldLocks.size(); }
    qsizetype knownHashCount() const { return knownHashes.size(); }
    // The digest this process last read or wrote for a file; empty when none.
    QByteArray knownHash(const QString& filePath) const { return knownHashes.value(lockKey(filePath)); }

Q_SIGNALS:
    void changed();

private:
    bool fail(const QString& text, QString* error);
    static QString changedOutsideText();
    // The history copy of filePath, made in the same read that checks its
    // content against expectedSha256. beforeSave: the check of prepareSave,
    // whose faults (an unreadable file, other content) come before the history's.
    bool copyToHistory(const QString& filePath, const QByteArray& expectedSha256, bool beforeSave, QString* error);

    QString path;
    QString lastError;
    std::map<QString, std::unique_ptr<QLockFile>> heldLocks;
    QHash<QString, QByteArray> knownHashes;
};

} // namespace Vornhelm
