/*
 * Gives an empty list, which callers must accept as normal.
 */
#include "platform/gpu.h"

namespace Studio::platform {

QList<GraphicsAdapter> graphicsAdapters()
{
    return {};
}

} // namespace Studio::platform
