#include "project/paths.h"

#include <QDir>
#include <QFileInfo>

namespace Studio {

QString canonicalFilePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = info.absolutePath();
    QString folder = QFileInfo(parent).canonicalFilePath();
    if (folder.isEmpty())
        folder = parent;
    return QDir(folder).filePath(info.fileName());
}

} // namespace Studio
