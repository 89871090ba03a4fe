#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

class EditSession;

// Motion tracks, follow and privacy regions on the open project: the tracks a
// clip carries, a clip that rides a track, and the privacy regions drawn at a
// frame.
class MotionTracking
{
public:
    explicit MotionTracking(EditSession& session);
    MotionTracking(const MotionTracking&) = delete;
    MotionTracking& operator=(const MotionTracking&) = delete;

    QVariantMap trackingSource(const QString& id);

    // Stores one analysis result as a new track of the clip, named after its
    // model (or its method in capitals) and a running number. False without a
    // message when the clip cannot be analysed; the document check's message
    // when the track does not fit.
    bool addMotionTrack(const QString& clipId, const QJsonObject& result);
    // Stores many results as tracks named name + " #" + n in one undo step;
    // with privacy, each new track also gets an elliptical mosaic while the
    // clip has fewer than eight regions. The new track ids, or none on failure.
    QStringList addMotionTracks(const QString& clipId, const QJsonArray& tracks, const QString& name, bool privacy);
    // Every track of every clip of the current composition: {sourceId, trackId, label, lost}.
    QVariantList motionTracks();
    bool followMotion(const QString& target, const QString& source, const QString& track, double offsetX, double offsetY, double anchor, int smoothing, bool hold);
    void detachMotion(const QString& target);
    QVariantList privacyRegions(const QVariantMap& clip, double frame);
    bool setPrivacy(const QString& id, const QVariantList& regions);

private:
    // Stores tracks (and, when not empty, regions) in the clip as one undo step
    // after checking the document they would make.
    bool storeTracks(const QJsonObject& clip, const QJsonArray& tracks, const QJsonArray& regions);

    EditSession& session;
};

} // namespace Studio
