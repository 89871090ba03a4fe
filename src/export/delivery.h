#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Studio {

class AudioPreview;
class EditSession;
class MediaStore;
struct InterchangeRead;

// Delivery settings and deliverables of the open project: audio delivery and
// buses, motion blur, timecode display and entry, LUTs and colour match,
// person mattes and object removal, subtitle and interchange files.
class Delivery
{
public:
    // What the deliverables need from beside and above; an empty entry is
    // never called.
    struct Services {
        // The files of an interchange import as assets, a file already in the
        // project skipped; whether any was added, and so whether the import
        // made its own undo step. Empty: no media comes in, nothing is placed.
        std::function<bool(const QVariantList& files)> importFiles;
        // Colour match measures frames through the store, mattes and removals
        // register their files in it. Held weakly: the project owns it.
        std::weak_ptr<MediaStore> media;
        // The tracking source snapshot of a clip: empty unless the clip can be
        // analysed, which a removal result needs.
        std::function<QVariantMap(const QString& clipId)> trackingSource;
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

    // Results of the tracking worker, applied by its result handler: a matte
    // video of a clip's source seconds start to end, and a clean video that
    // replaces part of a clip's media. Each is one undoable edit; false when
    // refused, with nothing stored. A clip on a locked track refuses the whole
    // result.
    bool addMatte(const QString& clipId, const QString& path, double start, double end, double fps);
    bool addRemoval(const QString& clipId, const QJsonObject& result);

private:
    // The clip of the current composition with this id; empty when none.
    QJsonObject currentClip(const QString& id) const;
    // The events' media imported and their clips placed in the current
    // composition, with the imported assets as one undo step; the closing
    // message counts what the reader and the placement left out.
    bool placeInterchangeEvents(const InterchangeRead& read);

    EditSession& session;
    AudioPreview& preview;
    Services services;
};

} // namespace Studio
