/*
 * Builds the callbacks through which the transcribe controller reaches a project, each forwarding
 * its arguments and returning the project's answer. They capture the project by reference, so it
 * must outlive the returned value and every copy made of it.
 */
#include "studio/transcriptionservices.h"

#include "studio/project.h"

namespace Studio {

TranscribeController::Services transcriptionServices(Project& project)
{
    TranscribeController::Services services;
    services.envelopeForAsset = [&project](const QString& assetId, bool wait) {
        return project.envelopeForAsset(assetId, wait);
    };
    services.setTranscript = [&project](const QString& assetId, const QVariantList& segments) {
        return project.setTranscript(assetId, segments);
    };
    services.captionsFromSegments = [&project](const QString& clipId, const QVariantList& segments,
                                               const QString& style) {
        return project.captionsFromSegments(clipId, segments, style);
    };
    return services;
}

} // namespace Studio
