#pragma once

#include <QString>

namespace Studio {

// The per-user work folder for generated media, recovery files, audio previews
// and export jobs, made on demand. VORNHELM_DEVELOPMENT_ROOT moves it under
// that root (tests and development runs keep their files apart).
QString workflowFolder();

} // namespace Studio
