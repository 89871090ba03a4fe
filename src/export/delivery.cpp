#include "project/project.h"

#include "export/deliverysettings.h"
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
    return AudioDeliverySettings::fromJson(document.value("audioDelivery").toObject()).toJson().toVariantMap();
}

QVariantMap Project::motionBlur() const
{
    // A stored object that does not parse shows the defaults.
    MotionBlurSettings settings;
    if (!MotionBlurSettings::parse(document.value("motionBlur").toObject(), &settings))
        settings = MotionBlurSettings();
    return settings.toJson().toVariantMap();
}

} // namespace Studio
