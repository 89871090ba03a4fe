#pragma once

#include <QByteArray>
#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace Vornhelm {

// Guards the project file on disk: an exclusive lock file beside it and the
// digest of the content this process last loaded or wrote.
class ProjectSafety : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ currentPath NOTIFY changed)
    Q_PROPERTY(bool writable READ writable NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)

public:
    using QObject::QObject;

    // Whether the current file may be written: no file yet, or this process
    // holds its lock.
    bool writable() const;
    void releaseAll();

    QString currentPath() const { return path; }
    QString lastErrorText() const { return lastError; }

    // The lock key of a path: its canonical path, case-folded.
    static QString lockKey(const QString& path);

    QString path;
    QString lastError;
    std::map<QString, std::unique_ptr<QLockFile>> heldLocks;
    QHash<QString, QByteArray> knownHashes;
    // pending: open, prepareSave, markSaved, release, acquireLock, save history and review

Q_SIGNALS:
    void changed();
};

} // namespace Vornhelm
