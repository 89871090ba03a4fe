#pragma once

namespace Studio {

// What must precede the application object: identity, the running-instance
// mark, the Quick Controls style, the scene graph's graphics API and its text
// antialiasing.
void prepareProcess();

// What follows the application object in both modes: display name, font and
// icon, the media back end (before any multimedia object exists) and the log.
void prepareApplication();

// Editor only: turns the previous run's crash note into a diagnostics record,
// then installs crash capture for this run.
void installCrashCapture();

} // namespace Studio
