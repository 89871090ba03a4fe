#pragma once

// Narrowing a clip's motion tracks to the source it still shows. Pure.

#include <QJsonObject>

namespace Studio {

// Keeps of each of the clip's "motionTracks" only the samples around the source
// span the clip shows at fps, after an edit changed its range.
void trimMotionTracks(QJsonObject& clip, double fps);

} // namespace Studio
