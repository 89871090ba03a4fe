#pragma once

#include <QString>

namespace Studio {

// Opens the folder of a file (or the folder itself) in the desktop's file
// manager. A file URL or a path; only an existing folder is ever handed over,
// so a made-up path can never launch a file.
void revealContainingFolder(const QString& file);

} // namespace Studio
