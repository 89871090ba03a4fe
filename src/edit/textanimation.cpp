/*
 * Sets or removes the in and out animation of a text clip. Both names must be known ones, and the
 * length in seconds becomes a frame count from 1 to 600: at 30 fps, 0.5 s gives 15 frames and 0 s
 * gives 1.
 */
#include "edit/timeline.h"

#include "document/clipview.h"
#include "document/transitionnames.h"
#include "project/editsession.h"

#include <algorithm>
#include <cmath>

namespace Studio {

bool Timeline::setTextAnimation(const QString& id, const QString& inType, const QString& outType, double seconds)
{
    const QStringList& names = textAnimationNames();
    if (!names.contains(inType) || !names.contains(outType) || !std::isfinite(seconds))
        return false;
    // Limited while still a double, so a huge product never overflows the int.
    const int frames = int(std::max(1.0, std::min(std::round(session.fps() * seconds), 600.0)));

    // Set only when the edit reaches a text clip, so the result tells that, not whether a value
    // changed.
    bool ranOnText = false;
    session.editClip(id, [&](QJsonObject& clip) {
        if (ClipView(clip).type() != QLatin1String("text"))
            return;
        ranOnText = true;
        if (inType == QLatin1String("none") && outType == QLatin1String("none"))
            clip.remove(ClipView::kTextAnimation);
        else
            ClipView::setTextAnimation(clip, QJsonObject{{"in", inType}, {"out", outType}, {"frames", frames}});
    }, true);
    return ranOnText;
}

} // namespace Studio
