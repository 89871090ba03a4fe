#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class QFileSystemWatcher;

namespace Studio {

class EditSession;

// The external image editor: opening an image asset in it, watching the file
// it saves back to, and reloading the asset when it changed.
class CanvasBridge
{
public:
    explicit CanvasBridge(EditSession& session);
    CanvasBridge(const CanvasBridge&) = delete;
    CanvasBridge& operator=(const CanvasBridge&) = delete;

    bool editInCanvas(const QString& assetId);
    bool canvasAvailable();
    bool reloadAsset(const QString& assetId);

private:
    EditSession& session;
    // files open in the image editor, and those changed since the last debounce
    QFileSystemWatcher* canvasWatcher = nullptr;
    QSet<QString> canvasChangedFiles;
};

} // namespace Studio
