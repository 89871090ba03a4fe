#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class QLockFile;

namespace Studio {

class EditSession;

// The guard of the project file on disk: its lock, the digest of the content
// last read or written (so a file someone else changed is never overwritten)
// and the save history. The workspace keeps it; loading and saving ask it.
class ProjectFileGuard
{
public:
    virtual ~ProjectFileGuard() = default;
    // Makes path the current file, remembers its content digest and tries its lock.
    virtual void open(const QString& filePath, const QByteArray& knownSha256) = 0;
    // Before an overwrite: lock, outside-change check, history copy. False stops the save.
    virtual bool prepareSave(const QString& target, QString* error) = 0;
    // After a commit: filePath now holds the content whose SHA-256 is writtenSha256.
    virtual void markSaved(const QString& filePath, const QByteArray& writtenSha256) = 0;
    virtual void release(const QString& filePath) = 0;
    virtual void releaseAll() = 0;
    // True with no file yet, or while this process holds the current file's lock.
    virtual bool writable() const = 0;
};

// The open project on disk: a new project, load and save with the integrity
// digest, the demo project, and the recovery autosave with its lock and list.
// Every refusal leaves the open project exactly as it was and tells the user why.
class ProjectFiles
{
public:
    // What loading needs from the floors above; an empty entry is never called.
    struct Services {
        // The probe of a media file (type, size, ...); an image asset's size is read anew on load.
        std::function<QJsonObject(const QString& path)> probe;
        // Background work for the open document ends: its media task and preview mix.
        std::function<void()> endDocumentWork;
        // An asset now reads newPath instead of oldPath.
        std::function<void(const QString& assetId, const QString& oldPath, const QString& newPath)> assetMoved;
    };

    ProjectFiles(EditSession& session, ProjectFileGuard& guard);
    ~ProjectFiles();
    ProjectFiles(const ProjectFiles&) = delete;
    ProjectFiles& operator=(const ProjectFiles&) = delete;

    void setServices(Services services);

    // A fresh default document. The previous one stays reachable by undo; its
    // recovery copy is saved first, and nothing changes when that fails.
    void newProject();
    bool load(const QString& file);
    bool save(const QString& file);
    void loadDemo();
    // Makes a validated document the open one, with its relative paths made
    // absolute inside baseFolder.
    bool adoptDocument(QJsonObject document, const QString& baseFolder, QString* error = nullptr);
    // Points an asset that reads oldPath at newPath, in the document and in every
    // undo and redo entry. False when nothing pointed there or newPath is no file.
    bool replaceAssetPath(const QString& assetId, const QString& oldPath, const QString& newPath);

    // --- the recovery autosave
    void startRecoveryLock();
    bool saveRecovery();
    void removeOwnAutosave();
    QVariantList recoveries();
    bool restoreRecovery(const QString& file);
    void discardRecovery(const QString& file);
    const QString& recoveryId() const { return currentRecoveryId; }
    const QString& restoredAutosavePath() const { return restoredAutosave; }
    const QTimer& autosaveTimer() const { return timer; }

private:
    // Adopts document and runs then inside the same change, so the whole
    // replacement reaches observers at once.
    bool adopt(QJsonObject document, const QString& baseFolder, QString* error, const std::function<void()>& then);
    void removeAbandonedLocks();

    EditSession& session;
    ProjectFileGuard& guard;
    Services services;

    QString currentRecoveryId;
    QString restoredAutosave;
    std::unique_ptr<QLockFile> recoveryLock;
    int autosavedRevision = -1;
    QTimer timer;
};

} // namespace Studio
