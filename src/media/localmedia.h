#pragma once

#include <QFuture>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <memory>

namespace Studio {

class EditSession;
class ProjectFiles;

// Local working copies of media on network, removable or optical drives, so
// that preview does not read over a slow link. Files are copied one at a time
// on Qt's thread pool into a work folder on a local drive; when a copy is
// complete its asset switches to it, while editing goes on meanwhile.
//
// All members live on the GUI thread; the copy task touches only its own
// arguments, its two files and its cancel flag, and reports through calls
// queued to this object.
class LocalMedia : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(QString defaultFolder READ defaultFolder CONSTANT)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
public:
    LocalMedia(EditSession* session, ProjectFiles* files, QObject* parent = nullptr);
    // Cancels, then waits for the running copy to end.
    ~LocalMedia() override;

    // A work folder as a path or a local-file URL; empty for the default one.
    // False, with a message, for a remote folder or one that cannot be made or written.
    Q_INVOKABLE bool setFolder(QString folder);
    // The space the copies take, as text.
    Q_INVOKABLE QString usage();
    Q_INVOKABLE void openFolder();
    // Empties the queue and asks the running copy to stop.
    Q_INVOKABLE void cancel();

    // Considers one imported or opened asset for a local copy.
    void enqueue(const QString& assetId, const QString& path);
    bool shouldCopy(const QString& path) const;
    // Where the copy of a file lies in the work folder: twelve hex digits of a
    // digest of its path, size and time, "-" and its file name.
    QString copyPath(const QString& path) const;

    QString folder() const;
    QString defaultFolder() const;
    QString mode() const { return copyMode; }
    // "remote", "all" or "off"; anything else, or the current mode, is ignored.
    void setMode(const QString& value);
    bool busy() const { return copying || !queue.isEmpty(); }
    double progress() const { return copyProgress; }
    QString status() const { return statusText; }

Q_SIGNALS:
    void changed();

private:
    void startNext();
    void finishCopy(const QString& assetId, const QString& source, const QString& copy, const QString& error);
    static void copyTask(LocalMedia* owner, QString assetId, QString source, QString copy, qint64 size,
                         std::shared_ptr<std::atomic_bool> cancelled);

    EditSession* session;
    ProjectFiles* files;
    QString copyMode = QStringLiteral("remote");
    QString statusText;
    QString folderSetting;
    QList<QPair<QString, QString>> queue;
    QString currentAssetId;
    QString currentPath;
    QFuture<void> copyFuture;
    bool copying = false;
    double copyProgress = 0;
    int copiedCount = 0;
    int queuedCount = 0;
    std::shared_ptr<std::atomic_bool> cancelFlag;
};

// A size for the user: "1.5 GB" from 1 GiB up, "12.3 MB" from 1 MiB, else whole "KB".
QString formatByteSize(qint64 bytes);

} // namespace Studio
