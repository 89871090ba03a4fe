#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::createMulticam(QString sync)
{
    // pending: multicam compositions
    logPendingCall("createMulticam", {sync});
    return false;
}

bool Project::switchAngle(int angle, bool audioToo)
{
    // pending: multicam compositions
    logPendingCall("switchAngle", {angle, audioToo});
    return false;
}

QVariantMap Project::multicamView()
{
    // pending: multicam compositions
    logPendingCall("multicamView");
    return {};
}

} // namespace Studio
