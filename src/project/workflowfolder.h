#pragma once

#include <QString>

namespace Studio {

// The per-user work folder for generated media, recovery files, audio previews
// and export jobs, made on demand. VORNHELM_DEVELOPMENT_ROOT moves it under
// that root (tests and development runs keep their files apart).
QString workflowFolder();

// The folder of the media tasks' Python runtime and worker scripts:
// STUDIO_TRACKING_RUNTIME as given, else "tracking" beside the program. Neither
// made nor tested.
QString trackingRuntimeFolder();

} // namespace Studio
