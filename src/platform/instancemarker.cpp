/*
 * Does nothing here, so shared callers need no platform check.
 */
#include "platform/instancemarker.h"

namespace Studio::platform {

void markRunningInstance(const QString&)
{
}

} // namespace Studio::platform
