#pragma once

#include <QList>
#include <QString>

namespace Studio::platform {

// One graphics adapter as the operating system lists it.
struct GraphicsAdapter {
    QString description;
    quint64 dedicatedVideoMemory = 0;
    bool software = false;
    // The adapter's position in the system's enumeration (0..63).
    int index = 0;
    // Whether it can run the analysis workers' compute work.
    bool computeUsable = false;
};

// The adapters in enumeration order. This platform has no adapter list of its
// own: the name comes from the scene graph's renderer once a window exists,
// and the analysis workers run on the CPU.
QList<GraphicsAdapter> graphicsAdapters();

} // namespace Studio::platform
