#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace Studio {

class EditSession;
class MediaStore;

// The file suffixes the image editor opens, lower case.
const QStringList& canvasImageSuffixes();

// The image editor's program, or an empty text when it is not installed.
QString canvasExecutable();

// The external image editor: opening an image asset in it, watching the file
// it saves back to, and reloading the asset when it changed. The watcher and
// its debounce timer appear with the first file handed to the editor.
class CanvasBridge
{
public:
    CanvasBridge(EditSession& session, MediaStore& media);
    ~CanvasBridge();
    CanvasBridge(const CanvasBridge&) = delete;
    CanvasBridge& operator=(const CanvasBridge&) = delete;

    bool editInCanvas(const QString& assetId);
    bool canvasAvailable();
    // Reads one asset's file again: its pictures are decoded afresh, and a new
    // size is written into the asset (also in its undo and redo entries).
    bool reloadAsset(const QString& assetId);

private:
    void watchCanvasFile(const QString& path);
    // 400 ms after the last change of a watched file: reloads every asset on it.
    void reloadChangedFiles();

    EditSession& session;
    MediaStore& media;
    // files open in the image editor, and those changed since the last debounce
    std::unique_ptr<QFileSystemWatcher> canvasWatcher;
    std::unique_ptr<QTimer> canvasTimer;
    QSet<QString> canvasChangedFiles;
};

} // namespace Studio
