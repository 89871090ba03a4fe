/*
 * Decides from names and the file system whether a path may be read as a source or removed. Links
 * are resolved before locations are compared, and a path that can't be resolved is refused. The
 * two removal tests share canonicalFolder to find the allowed parent folders.
 */
#include "tasks/workpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace Studio {
namespace {

// The canonical path of a folder of the work folder; empty when it is missing
// or a link (removals never reach through one).
QString canonicalFolder(const QString& workFolder, const char* name)
{
    if (workFolder.isEmpty())
        return {};
    const QFileInfo folder(workFolder + QLatin1Char('/') + QLatin1String(name));
    return folder.isSymLink() || !folder.isDir() ? QString() : folder.canonicalFilePath();
}

} // namespace

bool isTaskId(const QString& name)
{
    // The length rules out the form with braces, which QUuid would also parse, and the null test
    // rules out text that isn't a UUID.
    return name.size() == 36 && !QUuid::fromString(name).isNull();
}

bool isUsableSourceFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute())
        return false;
    // The canonical path is empty when the file is missing or a link leads nowhere.
    const QString resolved = info.canonicalFilePath();
    return !resolved.isEmpty() && QFileInfo(resolved).isFile();
}

bool isRemovableJobFolder(const QString& folder, const QString& workFolder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || info.isSymLink() || !info.isDir() || !isTaskId(info.fileName()))
        return false;
    const QString root = canonicalFolder(workFolder, "media-work");
    const QString canonical = info.canonicalFilePath();
    // The parent must equal the root, so a folder nested deeper inside it is refused too.
    return !root.isEmpty() && !canonical.isEmpty() && QFileInfo(canonical).path() == root
           && QFileInfo(canonical).fileName() == info.fileName();
}

bool isRemovableTaskFile(const QString& file, const QString& workFolder)
{
    const QFileInfo info(file);
    if (file.isEmpty() || info.isSymLink() || info.isDir())
        return false;
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // canonicalFolder also returns an empty string for a missing folder, so without this test two
    // failures would compare as equal and allow the removal.
    if (folder.isEmpty())
        return false;
    return folder == canonicalFolder(workFolder, "proxies") || folder == canonicalFolder(workFolder, "derived");
}

} // namespace Studio
