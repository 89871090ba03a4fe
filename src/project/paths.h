#pragma once

// Path helpers shared by load, save, recovery and the project lock. Pure.

#include <QString>

namespace Studio {

// The canonical path of an existing file or folder; for one that does not exist
// yet, the canonical path of its folder (or the absolute one when that is missing
// too) joined with its name, so a file about to be created is spelled as it will be.
QString canonicalFilePath(const QString& path);

} // namespace Studio
