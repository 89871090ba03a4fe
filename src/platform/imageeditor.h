#pragma once

#include <QString>

namespace Studio::platform {

// The image editor's program on this system, or an empty text when it is not
// found. Looks again on every call:
// 1. STUDIO_CANVAS_EXE when it is set and not empty: that file when it is a
//    regular file, otherwise nothing; no other place is searched.
// 2. The install folder named by the setting "media/canvasFolder", with the
//    program "tavimor-canvas" in it.
// 3. "tavimor-canvas" beside this program, then on the search path.
QString imageEditorExecutable();

// The settings key naming the image editor's install folder.
inline constexpr const char* kImageEditorFolderKey = "media/canvasFolder";

} // namespace Studio::platform
