#pragma once

#include <QString>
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
    QVariantList motionTracks();
    bool followMotion(const QString& target, const QString& source, const QString& track, double offsetX, double offsetY, double anchor, int smoothing, bool hold);
    void detachMotion(const QString& target);
    QVariantList privacyRegions(const QVariantMap& clip, double frame);
    bool setPrivacy(const QString& id, const QVariantList& regions);

private:
    EditSession& session;
};

} // namespace Studio
