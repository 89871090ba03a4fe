/*
 * Turns file paths and local file URLs into spellings that can be compared. canonicalFilePath
 * resolves links and dots, comparablePath folds letter case on Windows and macOS only, and fileKey
 * chains the two.
 */
#include "project/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Studio {

QString canonicalFilePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = info.absolutePath();
    // QFileInfo gives an empty canonical path for a missing folder.
    QString folder = QFileInfo(parent).canonicalFilePath();
    if (folder.isEmpty())
        folder = parent;
    return QDir(folder).filePath(info.fileName());
}

QString localFilePath(const QString& urlOrPath)
{
    const QUrl url(urlOrPath, QUrl::TolerantMode);
    return url.isLocalFile() ? url.toLocalFile() : urlOrPath;
}

QString comparablePath(const QString& path)
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return path.toCaseFolded();
#else
    return path;
#endif
}

QString fileKey(const QString& path)
{
    return comparablePath(canonicalFilePath(path));
}

} // namespace Studio
