#pragma once

// Where the editor's file dialogs open. Pure, apart from asking whether a
// folder exists.

#include <QString>

namespace Studio {

// The settings key that keeps the folder last used for a kind of file:
// "media", "project", "lut", "subtitles", "interchange", "export" (export
// destinations) or "templates". Empty for any other kind.
QString dialogFolderKey(const QString& kind);

// The folder a file dialog opens in: the one its owner prefers (the current
// value of a folder setting), else the one last used for its kind, else the
// folder of the open project's file, else the user's videos folder, else the
// home folder, the first of them that exists. Never the working folder: started
// from a launcher that is the program's own.
QString dialogStartFolder(const QString& preferred, const QString& remembered, const QString& projectFile,
                          const QString& videos, const QString& home);

// The folder remembered after a choice: a chosen folder itself, or the folder
// holding a chosen file. Accepts a local file URL or a path; empty for neither.
QString chosenFolder(const QString& choice, bool isFolder);

} // namespace Studio
