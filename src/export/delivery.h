#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Studio {

class EditSession;
class MediaStore;

// Delivery settings and deliverables of the open project: audio delivery and
// buses, motion blur, timecode display and entry, LUTs and colour match,
// person mattes and object removal, subtitle and interchange files.
class Delivery
{
public:
    explicit Delivery(EditSession& session);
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

    // What colour match, mattes and removals need from beside and above:
    // the media store that measures frames and serves the new files, and the
    // tracking source snapshot that tells whether a clip can be analysed.
    struct Services {
        // Held weakly: the project owns the store.
        std::weak_ptr<MediaStore> media;
        std::function<QVariantMap(const QString& clipId)> trackingSource;
    };
    void setServices(Services services);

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

    EditSession& session;
    Services services;
};

} // namespace Studio
