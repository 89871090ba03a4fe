/*
 * Picks the folder a file dialog starts in and works out which folder to keep after a choice. The
 * functions share no state, and reading or writing the setting under the key is left to the
 * caller.
 */
#include "project/dialogfolders.h"

#include "project/paths.h"

#include <QFileInfo>
#include <QHash>

namespace Studio {

QString dialogFolderKey(const QString& kind)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("media"), QStringLiteral("dialogs/mediaFolder")},
        {QStringLiteral("project"), QStringLiteral("dialogs/projectFolder")},
        {QStringLiteral("lut"), QStringLiteral("dialogs/lutFolder")},
        {QStringLiteral("subtitles"), QStringLiteral("dialogs/subtitlesFolder")},
        {QStringLiteral("interchange"), QStringLiteral("dialogs/interchangeFolder")},
        {QStringLiteral("export"), QStringLiteral("dialogs/exportFolder")},
        {QStringLiteral("templates"), QStringLiteral("dialogs/templatesFolder")},
    };
    return keys.value(kind);
}

QString dialogStartFolder(const QString& preferred, const QString& remembered, const QString& projectFile,
                          const QString& videos, const QString& home)
{
    const QString projectFolder = projectFile.isEmpty() ? QString() : QFileInfo(projectFile).absolutePath();
    // A relative path is passed over, as it would be resolved against the working folder. Home is
    // the last resort and is returned unchecked.
    for (const QString& folder : {preferred, remembered, projectFolder, videos}) {
        if (!folder.isEmpty() && QFileInfo(folder).isAbsolute() && QFileInfo(folder).isDir())
            return folder;
    }
    return home;
}

QString chosenFolder(const QString& choice, bool isFolder)
{
    const QString path = localFilePath(choice);
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return {};
    // A file "/a/b.mov" gives "/a". Only the path's text is used, so a file about to be saved need
    // not exist.
    return isFolder ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath();
}

} // namespace Studio
