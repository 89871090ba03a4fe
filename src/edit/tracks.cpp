#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

void Timeline::setTrackFlag(int track, const QString& flag, bool enabled)
{
    // pending: track flags, mix and new tracks
    logPendingCall("setTrackFlag", {track, flag, enabled});
}

void Timeline::setTrackMix(int track, double volume, double pan)
{
    // pending: track flags, mix and new tracks
    logPendingCall("setTrackMix", {track, volume, pan});
}

void Timeline::addTrack(bool audio)
{
    // pending: track flags, mix and new tracks
    logPendingCall("addTrack", {audio});
}

} // namespace Studio
