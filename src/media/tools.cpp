/*
 * Locates the ffmpeg executable, preferring a copy shipped with the program to one on the search
 * path.
 */
#include "media/tools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Studio {

namespace {

bool isProgram(const QString& path)
{
    // Folders usually carry the execute bit too, so isFile is what turns down a folder called
    // ffmpeg.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString ffmpegPath()
{
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {folder + QStringLiteral("/ffmpeg"), folder + QStringLiteral("/tools/ffmpeg")}) {
        if (isProgram(candidate))
            return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

void hideProcessWindow(QProcess* process)
{
    Q_UNUSED(process);
}

} // namespace Studio
