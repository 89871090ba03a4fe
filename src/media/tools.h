#pragma once

#include <QString>

class QProcess;

namespace Studio {

// The ffmpeg executable every child process that runs ffmpeg starts: beside the
// program, then in its "tools" folder, then on the search path; empty when none
// is found. Looks again on every call.
QString ffmpegPath();

// Makes the process start its child without a console window; call it before the
// start. Child processes get no window on this platform, so there is nothing to do.
void hideProcessWindow(QProcess* process);

} // namespace Studio
