#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::setAudioDelivery(QVariantMap settings)
{
    // pending: audio delivery and bus settings
    logPendingCall("setAudioDelivery", {settings});
    return false;
}

bool Project::setTrackBus(int index, QString bus)
{
    // pending: audio delivery and bus settings
    logPendingCall("setTrackBus", {index, bus});
    return false;
}

bool Project::setMotionBlur(QVariantMap settings)
{
    // pending: motion blur settings
    logPendingCall("setMotionBlur", {settings});
    return false;
}


QVariantMap Project::audioDelivery() const
{
    // pending: the document's "audioDelivery" read with its defaults and written out again
    return {};
}

QVariantMap Project::motionBlur() const
{
    // pending: the document's "motionBlur" read with its defaults and written out again
    return {};
}

} // namespace Studio
