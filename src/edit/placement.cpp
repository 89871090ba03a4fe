#include "edit/timeline.h"

#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>

namespace Studio {

using json::readInt;
using namespace timelinemessages;

bool Timeline::appendClips(QJsonObject composition, const QList<QJsonObject>& clips)
{
    if (clips.isEmpty())
        return false;
    const qsizetype trackCount = composition.value("tracks").toArray().size();
    for (const QJsonObject& clip : clips) {
        const int track = readInt(clip.value("track"), 0);
        if (track < 0 || track >= trackCount) {
            session.notify(kNoTargetTrack);
            return false;
        }
        if (trackLocked(composition, track)) {
            session.notify(kTrackLocked);
            return false;
        }
    }
    QJsonArray list = composition.value("clips").toArray();
    if (list.size() + clips.size() > kMaxClipsPerComposition) {
        session.notify(kClipLimit);
        return false;
    }
    for (const QJsonObject& clip : clips)
        list.append(clip);
    composition["clips"] = list;

    const QString first = clips.first().value("id").toString();
    return commitComposition(session, composition,
                             [&] { session.setSelection(first, session.furtherSelectedIds()); });
}

bool Timeline::appendClip(const QJsonObject& clip)
{
    return appendClips(session.composition(), {clip});
}

} // namespace Studio
