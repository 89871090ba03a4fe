#pragma once

#include <QString>

namespace Studio::platform {

// The Python interpreter of a worker runtime folder (the tracking runtime, an
// engine folder): "bin/python3" inside it on Linux, where the shipped runtime
// links Debian's interpreter and a package may put its own. Every check for a
// runtime and every launch of one of its scripts goes through here.
QString runtimeInterpreter(const QString& runtimeFolder);

} // namespace Studio::platform
