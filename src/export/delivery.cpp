#include "export/delivery.h"

#include "document/deliverysettings.h"
#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

Delivery::Delivery(EditSession& owner)
    : session(owner)
{
}

void Delivery::setServices(Services value)
{
    services = std::move(value);
}

bool Delivery::setAudioDelivery(const QVariantMap& settings)
{
    // pending: audio delivery and bus settings
    logPendingCall("setAudioDelivery", {settings});
    return false;
}

bool Delivery::setTrackBus(int index, const QString& bus)
{
    // pending: audio delivery and bus settings
    logPendingCall("setTrackBus", {index, bus});
    return false;
}

bool Delivery::setMotionBlur(const QVariantMap& settings)
{
    // pending: motion blur settings
    logPendingCall("setMotionBlur", {settings});
    return false;
}

QVariantMap Delivery::audioDelivery() const
{
    return AudioDeliverySettings::fromJson(session.document().value("audioDelivery").toObject()).toJson().toVariantMap();
}

QVariantMap Delivery::motionBlur() const
{
    // A stored object that does not parse shows the defaults.
    MotionBlurSettings settings;
    if (!MotionBlurSettings::parse(session.document().value("motionBlur").toObject(), &settings))
        settings = MotionBlurSettings();
    return settings.toJson().toVariantMap();
}

} // namespace Studio
