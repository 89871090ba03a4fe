#pragma once

#include <QString>

namespace Studio::platform {

// Marks this process as a running instance under name for as long as it lives.
// Nothing in the program tests the mark and a second instance starts normally.
// On this platform there is no system-wide object that ends with the process
// (a named semaphore would outlive a crash), so the mark is nothing.
void markRunningInstance(const QString& name);

} // namespace Studio::platform
