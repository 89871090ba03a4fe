/*
 * Appends a fixed relative path as text, without looking at the disk.
 */
#include "platform/runtimeinterpreter.h"

namespace Studio::platform {

QString runtimeInterpreter(const QString& runtimeFolder)
{
    return runtimeFolder + QStringLiteral("/bin/python3");
}

} // namespace Studio::platform
