/*
 * Nests compositions: one command places an existing composition as a clip, the other moves the
 * selected clips and their linked ones into a new composition and leaves a holder clip in their
 * place. The gathering works on JSON copies, so a refusal along the way leaves the session as it
 * was. Only the final commitEdit stores the nested composition, the changed current one and the
 * new selection, as one undo step.
 */
#include "edit/timeline.h"

#include "document/clipnames.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/parenting.h"
#include "edit/cliplist.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <limits>

namespace Studio {
namespace {

using json::readText;
using namespace timelinemessages;

} // namespace

void Timeline::addComposition(const QString& id)
{
    const QJsonObject compositions = DocumentView(session.document()).compositions();
    if (id == session.currentComposition() || !compositions.contains(id))
        return;
    const QJsonObject shown = compositions.value(id).toObject();
    QJsonObject clip = session.newClip(QStringLiteral("composition"));
    // The name goes over as it is stored.
    clip.insert(ClipView::kName, shown.value(CompositionView::kName));
    ClipView::setDuration(clip, CompositionView(shown).duration(1));
    ClipView::setCompositionId(clip, id);
    const QJsonObject current = session.composition();
    // Prefers track index 2 but stays on an existing track: two tracks give index 1, five give 2.
    ClipView::setTrack(clip, std::min(int(CompositionView(current).tracks().size()) - 1, 2));
    // A cycle through the new clip fails the document check of the placement.
    session.commitEdit([&] { appendClip(clip); });
}

void Timeline::makeComposition()
{
    const QJsonObject selected = session.selectedClip();
    if (selected.isEmpty())
        return;
    const QStringList ids = session.withLinkedClips(session.selectedIds());
    const QSet<QString> gathering(ids.cbegin(), ids.cend());

    QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        // A clip that stays behind cannot keep its binding to a parent that leaves with the group,
        // so the whole command is refused.
        if (!gathering.contains(ClipView(clip).id()) && gathering.contains(parentClipId(clip))) {
            session.notify(kParentWithChild);
            return;
        }
    }

    QJsonArray gathered;
    QJsonArray remaining;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 end = 0;
    // Supplies the holder's name, id and track: the selected clip, unless video clips are
    // gathered, in which case the last of them in list order.
    QJsonObject templateClip = selected;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!gathering.contains(ClipView(clip).id())) {
            remaining.append(clip);
            continue;
        }
        if (trackLocked(composition, cliplist::trackOf(clip))) {
            session.notify(kLinkedTrackLocked);
            return;
        }
        gathered.append(clip);
        first = std::min<qint64>(first, cliplist::startOf(clip));
        end = std::max(end, cliplist::endOf(clip));
        if (ClipView(clip).type() == QLatin1String("video"))
            templateClip = clip;
    }
    if (gathered.isEmpty())
        return;

    // All new ids exist before any clip is rewritten, because a child may come ahead of its parent
    // in the list. Fresh ids are needed as the holder takes over the template's old one.
    QHash<QString, QString> newIds;
    for (const QJsonValue& value : gathered) {
        const QJsonObject clip = value.toObject();
        newIds.insert(ClipView(clip).id(), newId());
    }
    for (auto it = gathered.begin(); it != gathered.end(); ++it) {
        QJsonObject clip = it->toObject();
        ClipView::setId(clip, newIds.value(ClipView(clip).id()));
        remapParentBinding(clip, newIds);
        // Moves the group to frame 0 with its spacing kept: starts of 40 and 55 become 0 and 15.
        ClipView::setStart(clip, cliplist::startOf(clip) - first);
        *it = clip;
    }

    const QString nestedId = newId();
    const QString name = gatheredCompositionName(readText(ClipView(templateClip).name()));
    // Starting from a copy of the current composition keeps its tracks, so the gathered clips'
    // track indexes still fit.
    QJsonObject nested = composition;
    CompositionView::setId(nested, nestedId);
    CompositionView::setName(nested, name);
    // Written wide, as the holder's length is.
    nested.insert(CompositionView::kDuration, end - first);
    nested.remove(CompositionView::kMarkers);
    CompositionView::setClips(nested, gathered);

    QJsonObject holder = session.newClip(QStringLiteral("composition"));
    // The template's id and track go over as they are stored.
    holder.insert(ClipView::kId, templateClip.value(ClipView::kId));
    ClipView::setName(holder, name);
    ClipView::setStart(holder, first);
    ClipView::setDuration(holder, end - first);
    holder.insert(ClipView::kTrack, templateClip.value(ClipView::kTrack));
    ClipView::setCompositionId(holder, nestedId);
    remaining.append(holder);
    CompositionView::setClips(composition, remaining);

    session.commitEdit([&] {
        session.pushUndo();
        QJsonObject compositions = DocumentView(session.document()).compositions();
        compositions.insert(nestedId, nested);
        DocumentView::setCompositions(session.editDocument(), compositions);
        // Stored after setCompositions, because the map written there was read with the current
        // composition in its old form.
        session.storeComposition(composition);
        session.setSelection(ClipView(holder).id());
        session.markChanged();
    });
}

} // namespace Studio
