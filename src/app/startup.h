#pragma once

namespace Studio {

// What must precede the application object: identity, the running-instance
// mark, the Quick Controls style, the scene graph's graphics API and its text
// antialiasing.
void prepareProcess();

// What follows the application object in both modes: display name, font and
// icon, Qt's own Japanese texts, the media back end (before any multimedia
// object exists) and the log.
void prepareApplication();

// Qt's Japanese translations (its standard buttons, the file dialogs' labels,
// Quick's and Multimedia's texts) from Qt's translations folder, whatever the
// system's language: the interface is Japanese throughout. A catalogue that is
// not installed is skipped and its texts stay English.
void installQtTranslations();

// Editor only: turns the previous run's crash note into a diagnostics record,
// then installs crash capture for this run.
void installCrashCapture();

} // namespace Studio
