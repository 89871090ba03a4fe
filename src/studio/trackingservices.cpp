/*
 * Builds the callbacks through which the tracking controller reaches a project, each passing its
 * arguments on and returning the project's result unchanged. The callbacks hold a reference, so
 * the project must outlive the returned value and every copy of it.
 */
#include "studio/trackingservices.h"

#include "studio/project.h"

namespace Studio {

TrackingController::Services trackingServices(Project& project)
{
    TrackingController::Services services;
    // The capture refers to the project itself, not a copy, so each call sees its state at that
    // moment.
    services.trackingSource = [&project](const QString& clipId) { return project.trackingSource(clipId); };
    services.addMotionTrack = [&project](const QString& clipId, const QJsonObject& result) {
        return project.addMotionTrack(clipId, result);
    };
    services.addMotionTracks = [&project](const QString& clipId, const QJsonArray& tracks, const QString& name,
                                          bool privacy) { return project.addMotionTracks(clipId, tracks, name, privacy); };
    services.addMatte = [&project](const QString& clipId, const QString& path, double start, double end, double fps) {
        return project.addMatte(clipId, path, start, end, fps);
    };
    services.addRemoval = [&project](const QString& clipId, const QJsonObject& result) {
        return project.addRemoval(clipId, result);
    };
    return services;
}

} // namespace Studio
