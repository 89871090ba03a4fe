#pragma once

#include <QString>
#include <QVariantMap>

namespace Studio {

class AudioPreview;
class EditSession;

// The document's delivery settings: audio delivery targets and the track
// buses the stems are mixed from, and motion blur.
class Delivery
{
public:
    // Changes to the sound's settings drop the prepared preview mix.
    Delivery(EditSession& session, AudioPreview& preview);
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    bool setAudioDelivery(const QVariantMap& settings);
    bool setTrackBus(int index, const QString& bus);
    bool setMotionBlur(const QVariantMap& settings);
    QVariantMap audioDelivery() const;
    QVariantMap motionBlur() const;

private:
    EditSession& session;
    AudioPreview& preview;
};

} // namespace Studio
