#include "edit/timeline.h"

#include "document/clipview.h"
#include "document/clipwindow.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/linkedclips.h"
#include "document/lookups.h"
#include "document/transitionnames.h"
#include "edit/cliplist.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readText;
using namespace timelinemessages;

constexpr int kMaxTransitionFrames = 600;
constexpr char kAudioTransitions[] = "音声クリップに使えるのはクロスフェードと暗転です";
constexpr char kNoSpareSource[] = "前のクリップの素材に余白がないため、黒からのフェードになります";

// The first other clip that forms a linked pair with the clip at index, linked
// editing or not: both halves of a pair always carry the same edges.
qsizetype partnerIndex(const QJsonArray& clips, qsizetype index)
{
    const QJsonObject clip = clips.at(index).toObject();
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (i != index && isLinkedPair(clip, clips.at(i).toObject()))
            return i;
    }
    return -1;
}

int overlapOf(const QJsonObject& clip)
{
    return readInt(ClipView(clip).transitionOut().value("overlap"), 0);
}

// The clip the one at index cuts from: on its track, ending where it starts,
// or ending there but for the frames an earlier dissolve lengthened it by. The
// latest start wins; of equal starts the earlier in the list.
qsizetype previousIndex(const QJsonArray& clips, qsizetype index)
{
    const QJsonObject clip = clips.at(index).toObject();
    const QJsonValue id = clip.value(ClipView::kId);
    const int track = cliplist::trackOf(clip);
    const qint64 start = cliplist::startOf(clip);
    qsizetype best = -1;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject other = clips.at(i).toObject();
        if (other.value(ClipView::kId) == id || cliplist::trackOf(other) != track)
            continue;
        const qint64 end = clipEnd(other);
        const int overlap = overlapOf(other);
        if (end != start && !(overlap >= 1 && end - overlap == start))
            continue;
        if (best < 0 || cliplist::startOf(other) > cliplist::startOf(clips.at(best).toObject()))
            best = i;
    }
    return best;
}

// Runs edit on the clip at index and on its partner, when it has one.
template<typename Edit>
void withPartner(QJsonArray& clips, qsizetype index, Edit edit)
{
    const qsizetype partner = partnerIndex(clips, index);
    for (const qsizetype i : {index, partner}) {
        if (i < 0)
            continue;
        QJsonObject clip = clips.at(i).toObject();
        edit(clip);
        clips[i] = clip;
    }
}

// Undoes what an earlier in transition of the clip starting at start did to
// the previous clip: the dissolve's lengthening or the dip's fade-out.
void restorePrevious(QJsonArray& clips, qsizetype previous, qint64 start)
{
    const QJsonObject clip = clips.at(previous).toObject();
    const int overlap = overlapOf(clip);
    if (overlap >= 1 && clipEnd(clip) - overlap == start) {
        withPartner(clips, previous, [&](QJsonObject& c) {
            ClipView::setDuration(c, cliplist::durationOf(c) - overlap);
            c.remove(ClipView::kTransitionOut);
        });
    } else if (readText(ClipView(clip).transitionOut().value("type")) == QLatin1String("dip")) {
        withPartner(clips, previous, [](QJsonObject& c) { c.remove(ClipView::kTransitionOut); });
    }
}

} // namespace

bool Timeline::setTransition(const QString& id, const QString& edge, const QString& type, double seconds)
{
    const bool in = edge == QLatin1String("in");
    const bool none = type == QLatin1String("none");
    if ((!in && edge != QLatin1String("out")) || (!none && !transitionTypes().contains(type))
        || !std::isfinite(seconds))
        return false;
    QJsonObject composition = session.composition();
    const QJsonArray original = CompositionView(composition).clips();
    const qsizetype index = cliplist::indexOf(original, id);
    if (index < 0)
        return false;
    const QJsonObject clip = original.at(index).toObject();
    if (ClipView(clip).type() == QLatin1String("audio") && !none && type != QLatin1String("dissolve")
        && type != QLatin1String("dip")) {
        session.notify(kAudioTransitions);
        return false;
    }
    if (trackLocked(composition, cliplist::trackOf(clip))) {
        session.notify(kTrackLocked);
        return false;
    }
    const double limit = std::max(1, std::min(cliplist::durationOf(clip), kMaxTransitionFrames));
    const int frames = int(std::max(1.0, std::min(std::round(session.fps() * seconds), limit)));
    const QString key = in ? ClipView::kTransitionIn : ClipView::kTransitionOut;
    const qint64 start = cliplist::startOf(clip);

    QJsonArray clips = original;
    if (in) {
        const qsizetype previous = previousIndex(clips, index);
        if (previous >= 0)
            restorePrevious(clips, previous, start);
    }
    withPartner(clips, index, [&](QJsonObject& c) { c.remove(key); });

    bool noSpare = false;
    qsizetype extended = -1;
    if (!none) {
        const bool dip = type == QLatin1String("dip");
        const QJsonObject record{{"type", type}, {"frames", dip ? std::max(1, frames / 2) : frames}};
        withPartner(clips, index, [&](QJsonObject& c) { c[key] = record; });
        const qsizetype previous = in ? previousIndex(clips, index) : -1;
        if (previous >= 0 && type == QLatin1String("dissolve")) {
            const QJsonObject& document = session.document();
            const double fps = session.fps();
            int spare = std::min(frames, tailHandleFrames(document, clips.at(previous).toObject(), fps));
            const qsizetype previousPartner = partnerIndex(clips, previous);
            if (previousPartner >= 0)
                spare = std::min(spare, tailHandleFrames(document, clips.at(previousPartner).toObject(), fps));
            if (spare < 1) {
                noSpare = true;
            } else {
                const QJsonObject out{{"type", "dissolve"}, {"frames", spare}, {"video", false}, {"overlap", spare}};
                withPartner(clips, previous, [&](QJsonObject& c) {
                    ClipView::setDuration(c, cliplist::durationOf(c) + spare);
                    ClipView::setTransitionOut(c, out);
                });
                extended = previous;
            }
        } else if (previous >= 0 && dip) {
            const QJsonObject out{{"type", "dip"}, {"frames", std::max(1, frames / 2)}};
            withPartner(clips, previous, [&](QJsonObject& c) { ClipView::setTransitionOut(c, out); });
        }
    }

    // Every clip written here, not only the one asked for, must be unlocked.
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject written = clips.at(i).toObject();
        if (written != original.at(i).toObject() && trackLocked(composition, cliplist::trackOf(written))) {
            session.notify(kTrackLocked);
            return false;
        }
    }
    // A track draws its clips in list order: the lengthened clip must come
    // before the one that fades in over it, or it would cover the fade.
    if (extended > index) {
        const QJsonValue moved = clips.takeAt(extended);
        clips.insert(index, moved);
    }

    CompositionView::setClips(composition, clips);
    if (!commitComposition(session, composition))
        return false;
    if (noSpare)
        session.notify(kNoSpareSource);
    return true;
}

} // namespace Studio
