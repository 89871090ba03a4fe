#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

bool Timeline::createMulticam(const QString& sync)
{
    // pending: multicam compositions
    logPendingCall("createMulticam", {sync});
    return false;
}

bool Timeline::switchAngle(int angle, bool audioToo)
{
    // pending: multicam compositions
    logPendingCall("switchAngle", {angle, audioToo});
    return false;
}

QVariantMap Timeline::multicamView()
{
    // pending: multicam compositions
    logPendingCall("multicamView");
    return {};
}

} // namespace Studio
