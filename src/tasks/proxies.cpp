#include "tasks/mediatasks.h"

namespace Studio {

void MediaTasks::setProxyEnabled(bool value)
{
    if (proxyEnabled == value)
        return;
    proxyEnabled = value;
    announce();
    if (services.mediaPathsChanged)
        services.mediaPathsChanged();
}

} // namespace Studio
