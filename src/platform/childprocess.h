#pragma once

class QProcess;

namespace Studio::platform {

// Makes the child that process starts end with this process: when the thread
// that started it ends (the whole process, for the main thread), the kernel
// kills the child. Call before the start; it replaces any earlier child
// modifier of that process.
void endChildWithParent(QProcess* process);

} // namespace Studio::platform
