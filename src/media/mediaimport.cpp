#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::importFiles(QVariantList files)
{
    // pending: probing files and adding them as assets
    logPendingCall("importFiles", {files});
}

QString Project::importCloudFile(QString file, QString cloudId, QString sha)
{
    // pending: probing files and adding them as assets
    logPendingCall("importCloudFile", {file, cloudId, sha});
    return {};
}

void Project::importAndPlace(QVariantList files, int track, int frame)
{
    // pending: probing files and adding them as assets
    logPendingCall("importAndPlace", {files, track, frame});
}

void Project::importSubtitles(QString file)
{
    // pending: reading SRT cues into text clips
    logPendingCall("importSubtitles", {file});
}

} // namespace Studio
