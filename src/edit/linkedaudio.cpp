#include "edit/timeline.h"

#include "document/clipnames.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/trackchoice.h"
#include "edit/cliplist.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>

namespace Studio {
namespace {

using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;
using namespace timelinemessages;

bool isVideo(const QJsonObject& clip)
{
    return readText(clip.value("type")) == QLatin1String("video");
}

} // namespace

QList<QJsonObject> Timeline::withLinkedAudio(QJsonObject& composition, QJsonObject clip) const
{
    if (!isVideo(clip) || clip.value("audioSeparated").toBool(false)
        || !assetHasAudio(session.document(), readText(clip.value("assetId"))))
        return {clip};
    const int start = cliplist::startOf(clip);
    const int track = freeAudioTrack(composition, start, start + cliplist::durationOf(clip));
    if (track < 0)
        return {clip};

    QJsonObject audio = clip;
    // Expressions and parenting are the picture's; the analysis records
    // (motion tracks, follow, privacy regions) are refused on a sound clip.
    for (const char* key : {"removal", "expressions", "parentBinding", "motionTracks", "follow", "privacy"})
        audio.remove(QLatin1String(key));
    audio["id"] = newId();
    audio["type"] = QStringLiteral("audio");
    audio["track"] = track;
    audio["name"] = separatedAudioName(readText(clip.value("name")));
    QJsonObject params = defaultParams();
    params["volume"] = readNumber(readObject(clip.value("params")).value("volume"), 1);
    audio["params"] = params;
    QJsonObject keyframes;
    const QJsonArray volumeKeys = readList(readObject(clip.value("keyframes")).value("volume"));
    if (!volumeKeys.isEmpty())
        keyframes["volume"] = volumeKeys;
    audio["keyframes"] = keyframes;

    const QString link = newId();
    clip["audioSeparated"] = true;
    clip["linkId"] = link;
    audio["linkId"] = link;
    return {clip, audio};
}

void Timeline::detachAudio(const QString& id)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = composition.value("clips").toArray();
    const qsizetype index = cliplist::indexOf(clips, id);
    if (index < 0)
        return;
    const QJsonObject clip = clips.at(index).toObject();
    if (!isVideo(clip) || clip.value("audioSeparated").toBool(false)) {
        session.notify(kNotSeparable);
        return;
    }
    if (trackLocked(composition, cliplist::trackOf(clip))) {
        session.notify(kTrackLocked);
        return;
    }
    if (!assetHasAudio(session.document(), readText(clip.value("assetId")))) {
        session.notify(kNoSound);
        return;
    }
    if (clips.size() >= kMaxClipsPerComposition) {
        session.notify(kClipLimit);
        return;
    }
    const QList<QJsonObject> separated = withLinkedAudio(composition, clip);
    if (separated.size() < 2) {
        session.notify(kNoAudioTrack);
        return;
    }

    clips[index] = separated.at(0);
    clips.append(separated.at(1));
    composition["clips"] = clips;
    commitComposition(session, composition, {}, EditSession::Check::Trusted);
    session.notify(kAudioSeparated);
}

} // namespace Studio
