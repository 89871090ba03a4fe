/*
 * Finds the image editor by trying places in a fixed order, where the first usable one wins.
 * Nothing is cached, so a changed setting counts at the next call.
 */
#include "platform/imageeditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace Studio::platform {
namespace {

const QString kProgramName = QStringLiteral("tavimor-canvas");

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString imageEditorExecutable()
{
    const QString fromEnvironment = qEnvironmentVariable("STUDIO_CANVAS_EXE");
    // An override naming no file ends the search, so a mistyped path is not hidden by another
    // installed copy.
    if (!fromEnvironment.isEmpty())
        return QFileInfo(fromEnvironment).isFile() ? fromEnvironment : QString();

    const QString installFolder = QSettings().value(QLatin1String(kImageEditorFolderKey)).toString();
    if (!installFolder.isEmpty()) {
        const QString candidate = QDir::cleanPath(installFolder + u'/' + kProgramName);
        // A stale install folder only falls through to the next place.
        if (isProgram(candidate))
            return candidate;
    }

    const QString beside = QCoreApplication::applicationDirPath() + u'/' + kProgramName;
    if (isProgram(beside))
        return QDir::cleanPath(beside);
    return QStandardPaths::findExecutable(kProgramName);
}

} // namespace Studio::platform
