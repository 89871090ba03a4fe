#include "project/project.h"

namespace Studio {

void Project::setProxyEnabled(bool value)
{
    if (proxyEnabled == value)
        return;
    proxyEnabled = value;
    refreshMedia();
    Q_EMIT workflowChanged();
    Q_EMIT changed();
    Q_EMIT frameChanged();
}

} // namespace Studio
