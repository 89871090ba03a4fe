/*
 * Adds new clips to a composition as one edit. The whole batch is checked first, then appended to
 * a copy of the clip list and committed together with the selection, so a refusal by these checks
 * leaves the stored composition as it was. appendClip is the one-clip case on the current
 * composition.
 */
#include "edit/timeline.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>

namespace Studio {

using namespace timelinemessages;

bool Timeline::appendClips(QJsonObject composition, const QList<QJsonObject>& clips)
{
    if (clips.isEmpty())
        return false;
    const qsizetype trackCount = CompositionView(composition).tracks().size();
    for (const QJsonObject& clip : clips) {
        const int track = ClipView(clip).track();
        if (track < 0 || track >= trackCount) {
            session.notify(kNoTargetTrack);
            return false;
        }
        if (trackLocked(composition, track)) {
            session.notify(kTrackLocked);
            return false;
        }
    }
    QJsonArray list = CompositionView(composition).clips();
    if (list.size() + clips.size() > kMaxClipsPerComposition) {
        session.notify(kClipLimit);
        return false;
    }
    for (const QJsonObject& clip : clips)
        list.append(clip);
    CompositionView::setClips(composition, list);

    // The id is read here for the commit's callback, where it becomes the primary selection while
    // the further selected clips stay as they are.
    const QString first = ClipView(clips.first()).id();
    return commitComposition(session, composition,
                             [&] { session.setSelection(first, session.furtherSelectedIds()); });
}

bool Timeline::appendClip(const QJsonObject& clip)
{
    return appendClips(session.composition(), {clip});
}

} // namespace Studio
