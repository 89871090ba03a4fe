/*
 * Splits the sound of a video clip off into an audio clip, tied to the picture by a shared link
 * id. withLinkedAudio does this on copies and returns one clip when it cannot be done, two when it
 * can. detachAudio tests the conditions itself first, so that each refusal gets its own message,
 * then puts the pair into the composition and commits it.
 */
#include "edit/timeline.h"

#include "document/clipnames.h"
#include "document/clipview.h"
#include "document/compositionview.h"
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
using json::readText;
using namespace timelinemessages;

bool isVideo(const QJsonObject& clip)
{
    return ClipView(clip).type() == QLatin1String("video");
}

} // namespace

QList<QJsonObject> Timeline::withLinkedAudio(QJsonObject& composition, QJsonObject clip) const
{
    if (!isVideo(clip) || ClipView(clip).audioSeparated()
        || !assetHasAudio(session.document(), ClipView(clip).assetId()))
        return {clip};
    const int start = cliplist::startOf(clip);
    const int track = freeAudioTrack(composition, start, start + cliplist::durationOf(clip));
    if (track < 0)
        return {clip};

    // Starting from a copy keeps the asset, start, length, source position and speed equal, so the
    // sound stays in step with the picture.
    QJsonObject audio = clip;
    // Expressions and parenting are the picture's; the analysis records
    // (motion tracks, follow, privacy regions) are refused on a sound clip.
    for (const QLatin1String key : {ClipView::kRemoval, ClipView::kExpressions, ClipView::kParentBinding,
                                    ClipView::kMotionTracks, ClipView::kFollow, ClipView::kPrivacy})
        audio.remove(key);
    ClipView::setId(audio, newId());
    ClipView::setType(audio, QStringLiteral("audio"));
    ClipView::setTrack(audio, track);
    ClipView::setName(audio, separatedAudioName(readText(ClipView(clip).name())));
    // Of the picture's parameters and keys only the volume carries over, with 1 when none is
    // stored; the rest return to their defaults.
    QJsonObject params = defaultParams();
    params["volume"] = readNumber(ClipView(clip).params().value("volume"), 1);
    ClipView::setParams(audio, params);
    QJsonObject keyframes;
    const QJsonArray volumeKeys = readList(ClipView(clip).keyframes().value("volume"));
    if (!volumeKeys.isEmpty())
        keyframes["volume"] = volumeKeys;
    ClipView::setKeyframes(audio, keyframes);

    const QString link = newId();
    // Set after the audio copy was taken, so only the picture is marked as separated.
    ClipView::setAudioSeparated(clip, true);
    ClipView::setLinkId(clip, link);
    ClipView::setLinkId(audio, link);
    return {clip, audio};
}

void Timeline::detachAudio(const QString& id)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = cliplist::indexOf(clips, id);
    if (index < 0)
        return;
    const QJsonObject clip = clips.at(index).toObject();
    if (!isVideo(clip) || ClipView(clip).audioSeparated()) {
        session.notify(kNotSeparable);
        return;
    }
    if (trackLocked(composition, cliplist::trackOf(clip))) {
        session.notify(kTrackLocked);
        return;
    }
    if (!assetHasAudio(session.document(), ClipView(clip).assetId())) {
        session.notify(kNoSound);
        return;
    }
    // The split adds one clip, so a composition already at the limit is refused.
    if (clips.size() >= kMaxClipsPerComposition) {
        session.notify(kClipLimit);
        return;
    }
    const QList<QJsonObject> separated = withLinkedAudio(composition, clip);
    // The other reasons for getting a single clip were ruled out above, so this one means that no
    // audio track was found.
    if (separated.size() < 2) {
        session.notify(kNoAudioTrack);
        return;
    }

    clips[index] = separated.at(0);
    clips.append(separated.at(1));
    CompositionView::setClips(composition, clips);
    commitComposition(session, composition, {}, EditSession::Check::Trusted);
    session.notify(kAudioSeparated);
}

} // namespace Studio
