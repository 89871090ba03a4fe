#include "document/motiontrim.h"

namespace Studio {

void trimMotionTracks(QJsonObject& clip, double fps)
{
    // pending: narrowing the samples to the clip's source span; until then every
    // track stays whole, which is still a valid record for the shorter clip.
    Q_UNUSED(clip);
    Q_UNUSED(fps);
}

} // namespace Studio
