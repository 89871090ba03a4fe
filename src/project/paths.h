#pragma once

// Path helpers shared by load, save, recovery and the project lock. Pure.

#include <QString>

namespace Studio {

// The canonical path of an existing file or folder; for one that does not exist
// yet, the canonical path of its folder (or the absolute one when that is missing
// too) joined with its name, so a file about to be created is spelled as it will be.
QString canonicalFilePath(const QString& path);

// A local file URL ("file:///...") becomes its path; any other text is returned
// unchanged. File names handed over by QML pass through this.
QString localFilePath(const QString& urlOrPath);

// The one rule by which two paths count as the same file: compare the results.
// Linux file systems tell letter case apart, so here a path is its own form;
// where the file system ignores case this is where the case would be folded.
QString comparablePath(const QString& path);

// The key under which a file counts as one file however it is spelled: its
// canonical path in comparison form.
QString fileKey(const QString& path);

} // namespace Studio
