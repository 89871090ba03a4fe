#pragma once

#include <QString>

class QQuickWindow;

namespace Studio::platform {

// The driver's device name of the window's scene graph renderer (for OpenGL the
// GL_RENDERER string); empty while the window has no renderer.
QString rendererDeviceName(QQuickWindow* window);

} // namespace Studio::platform
