#pragma once

#include <QString>

namespace Studio {

// The export worker: renders the job in jobFolder offscreen and delivers its
// output. Returns 0 when the output was delivered, 1 otherwise.
int renderJob(const QString& jobFolder);

} // namespace Studio
