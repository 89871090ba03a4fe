#pragma once

#include <QString>

namespace Studio {

// Installs the process-wide crash handler: a crash leaves the one-line note
// "exception 0x<signal> at <module>+0x<offset>" at notePath. A path of 1024
// characters or more installs nothing.
void installCrashHandler(const QString& notePath);

// Leaves the note of a fatal message: the first 2000 characters of text,
// replacing any older note. From then on a crash leaves this note as it is.
void writeCrashMessage(const QString& notePath, const QString& text);

} // namespace Studio
