#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace Studio {

class AudioPreview;
class EditSession;
struct InterchangeEvent;

// Delivery settings and deliverables of the open project: audio delivery and
// buses, motion blur, timecode display and entry, LUTs and colour match,
// person mattes and object removal, subtitle and interchange files.
class Delivery
{
public:
    // What importing an interchange file needs from media import; an empty
    // entry is never called (then no media comes in and nothing is placed).
    struct Services {
        // The files as assets, a file already in the project skipped; whether
        // any was added, and so whether the import made its own undo step.
        std::function<bool(const QVariantList& files)> importFiles;
    };

    // Changes to the sound's settings drop the prepared preview mix.
    Delivery(EditSession& session, AudioPreview& preview);
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    void setServices(Services services);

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
    // The events' media imported and their clips placed in the current
    // composition, with the imported assets as one undo step.
    bool placeInterchangeEvents(const QList<InterchangeEvent>& events);

    EditSession& session;
    AudioPreview& preview;
    Services services;
};

} // namespace Studio
