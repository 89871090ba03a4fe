#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::setTrackFlag(int track, QString flag, bool enabled)
{
    // pending: track flags, mix and new tracks
    logPendingCall("setTrackFlag", {track, flag, enabled});
}

void Project::setTrackMix(int track, double volume, double pan)
{
    // pending: track flags, mix and new tracks
    logPendingCall("setTrackMix", {track, volume, pan});
}

void Project::addTrack(bool audio)
{
    // pending: track flags, mix and new tracks
    logPendingCall("addTrack", {audio});
}

} // namespace Studio
