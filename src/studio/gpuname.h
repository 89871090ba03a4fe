#pragma once

#include "platform/gpu.h"

#include <QString>

namespace Studio {

// The hardware adapter with the most dedicated memory (on equal memory the later
// one), or "GPU を確認中" when there is none.
QString pickGpuName(const QList<platform::GraphicsAdapter>& adapters);

} // namespace Studio
