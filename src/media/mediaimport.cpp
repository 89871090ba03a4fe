#include "media/mediaimport.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

MediaImport::MediaImport(EditSession& owner)
    : session(owner)
{
}

void MediaImport::importFiles(const QVariantList& files)
{
    // pending: probing files and adding them as assets
    logPendingCall("importFiles", {files});
}

QString MediaImport::importCloudFile(const QString& file, const QString& cloudId, const QString& sha)
{
    // pending: probing files and adding them as assets
    logPendingCall("importCloudFile", {file, cloudId, sha});
    return {};
}

void MediaImport::importAndPlace(const QVariantList& files, int track, int frame)
{
    // pending: probing files and adding them as assets
    logPendingCall("importAndPlace", {files, track, frame});
}

void MediaImport::importSubtitles(const QString& file)
{
    // pending: reading SRT cues into text clips
    logPendingCall("importSubtitles", {file});
}

} // namespace Studio
