#pragma once

// Narrowing a clip's motion tracks to the source it still shows. Pure.

#include <QJsonObject>

namespace Studio {

// Keeps of each of the clip's "motionTracks" only the samples over the source
// span the clip shows at fps (through speed or time remap), with one sample of
// margin on each side, after an edit changed its range; "sourceEnd" then ends
// at most one second past the span. Tracks already inside the span, tracks of
// fewer than two samples and an fps of 0 or less change nothing.
void trimMotionTracks(QJsonObject& clip, double fps);

} // namespace Studio
