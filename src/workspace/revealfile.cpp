#include "workspace/revealfile.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Studio {

void revealContainingFolder(const QString& file)
{
    const QUrl url(file, QUrl::TolerantMode);
    const QString path = url.isLocalFile() ? url.toLocalFile() : file;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // When the "containing folder" of a made-up path is in fact a file, opening
    // it would launch that file.
    if (!QFileInfo(folder).isDir())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace Studio
