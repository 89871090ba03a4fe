/*
 * Scans the adapters once, passing over software ones, and keeps the description of the largest so
 * far.
 */
#include "studio/gpuname.h"

namespace Studio {

QString pickGpuName(const QList<platform::GraphicsAdapter>& adapters)
{
    QString name;
    quint64 largest = 0;
    for (const platform::GraphicsAdapter& adapter : adapters) {
        if (adapter.software)
            continue;
        // Starting from 0, >= also admits hardware that reports no dedicated memory.
        if (adapter.dedicatedVideoMemory >= largest) {
            name = adapter.description;
            largest = adapter.dedicatedVideoMemory;
        }
    }
    return name.isEmpty() ? QStringLiteral("GPU を確認中") : name;
}

} // namespace Studio
