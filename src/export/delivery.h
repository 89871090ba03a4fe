#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

class AudioPreview;
class EditSession;

// Delivery settings and deliverables of the open project: audio delivery and
// buses, motion blur, timecode display and entry, LUTs and colour match,
// person mattes and object removal, subtitle and interchange files.
class Delivery
{
public:
    // Changes to the sound's settings drop the prepared preview mix.
    Delivery(EditSession& session, AudioPreview& preview);
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    QString importLut(const QString& file);
    bool colorMatch(const QString& targetId, const QString& referenceId);
    void clearColorMatch(const QString& id);
    QVariantList luts() const;
    bool setAudioDelivery(const QVariantMap& settings);
    bool setTrackBus(int index, const QString& bus);
    bool setMotionBlur(const QVariantMap& settings);
    QVariantMap audioDelivery() const;
    QVariantMap motionBlur() const;
    bool exportSubtitles(const QString& file, int start, int end);
    bool exportInterchange(const QString& file);
    bool importInterchange(const QString& file);
    void clearMatte(const QString& id);
    void clearRemoval(const QString& id);
    bool seekTimecode(const QString& text);
    bool dropFrameTimecode() const;
    void setDropFrameTimecode(bool value);
    bool supportsDropFrame() const;
    QString lutPath(const QString& id) const;

private:
    EditSession& session;
    AudioPreview& preview;
};

} // namespace Studio
