/*
 * Changes which clips are selected and shifts the selected ones in time or on the picture. The
 * selection is one primary id plus an ordered list of further ids, and the selecting methods
 * rewrite both together. The moving methods edit a copy of the clip list and commit it once, so a
 * whole group is one edit. moveSelectedBy takes linked clips along and refuses if one is locked,
 * whereas offsetSelected changes the selected clips alone and passes over locked ones.
 */
#include "edit/timeline.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/keyframeview.h"
#include "document/lookups.h"
#include "document/params.h"
#include "edit/cliplist.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readList;
using json::readNumber;
using namespace timelinemessages;

// Moves a parameter's static value and every key value by offset, within its range.
void offsetParameter(QJsonObject& params, QJsonObject& keyframes, const QString& name, double offset)
{
    const QPair<double, double> range = paramRanges().value(name);
    // Each value is limited on its own, and one that is missing counts as 0. Keys near an edge can
    // therefore lose their spacing: if the range ended at 100, keys at 80 and 95 moved by 10 would
    // become 90 and 100.
    const auto moved = [&](const QJsonValue& value) {
        return std::clamp(readNumber(value, 0) + offset, range.first, range.second);
    };
    params[name] = moved(params.value(name));
    QJsonArray keys = readList(keyframes.value(name));
    if (keys.isEmpty())
        return;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        QJsonObject key = it->toObject();
        KeyframeView::setValue(key, moved(key.value(KeyframeView::kValue)));
        *it = key;
    }
    keyframes[name] = keys;
}

} // namespace

void Timeline::toggleSelect(const QString& id)
{
    if (id.isEmpty())
        return;
    QString primary = session.selectedId();
    QStringList further = session.furtherSelectedIds();
    // Taking out the primary clip promotes the first of the further ones, so the primary id is
    // empty only when nothing else is selected.
    if (id == primary)
        primary = further.isEmpty() ? QString() : further.takeFirst();
    else if (further.contains(id))
        further.removeAll(id);
    else if (primary.isEmpty())
        primary = id;
    else
        further.append(id);
    session.change([&] { session.setSelection(primary, further); }, EditSession::Check::Trusted);
}

void Timeline::selectAll()
{
    const QJsonObject composition = session.composition();
    QStringList ids;
    // Clips on locked tracks are left out. The first remaining clip in list order, not in time,
    // becomes the primary one.
    for (const QJsonValue& value : CompositionView(composition).clips()) {
        const QJsonObject clip = value.toObject();
        if (!trackLocked(composition, cliplist::trackOf(clip)))
            ids.append(ClipView(clip).id());
    }
    if (ids.isEmpty())
        return;
    const QString primary = ids.takeFirst();
    session.change([&] { session.setSelection(primary, ids); }, EditSession::Check::Trusted);
}

void Timeline::moveSelectedBy(int frames)
{
    const QStringList ids = session.withLinkedClips(session.selectedIds());
    if (ids.isEmpty() || frames == 0)
        return;
    const QSet<QString> moving(ids.cbegin(), ids.cend());
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    // This pass finds the group's earliest start and checks the locks before a clip is changed, so
    // the group moves as a whole or not at all.
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const QJsonValue& value : std::as_const(clips)) {
        const QJsonObject clip = value.toObject();
        if (!moving.contains(ClipView(clip).id()))
            continue;
        if (trackLocked(composition, cliplist::trackOf(clip))) {
            session.notify(kLinkedTrackLocked);
            return;
        }
        earliest = std::min<qint64>(earliest, cliplist::startOf(clip));
    }
    // The group stops at frame 0 and keeps its spacing. With the earliest start at 10, a move by
    // -25 becomes -10, and a group already at 0 does not move left.
    const qint64 shift = std::max<qint64>(frames, -earliest);
    if (shift == 0)
        return;
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject clip = it->toObject();
        if (!moving.contains(ClipView(clip).id()))
            continue;
        ClipView::setStart(clip, cliplist::startOf(clip) + shift);
        *it = clip;
    }
    CompositionView::setClips(composition, clips);
    commitComposition(session, composition);
}

void Timeline::offsetSelected(double dx, double dy)
{
    const QStringList ids = session.selectedIds();
    if (ids.isEmpty() || !std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0))
        return;
    const QSet<QString> moving(ids.cbegin(), ids.cend());
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    bool changed = false;
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject clip = it->toObject();
        // Audio clips have no place on the picture, and locked clips are skipped without a
        // message, so the rest of the selection still moves.
        if (!moving.contains(ClipView(clip).id()) || ClipView(clip).type() == QLatin1String("audio")
            || trackLocked(composition, cliplist::trackOf(clip)))
            continue;
        const QJsonObject before = clip;
        QJsonObject params = ClipView(clip).params();
        QJsonObject keyframes = ClipView(clip).keyframes();
        if (dx != 0)
            offsetParameter(params, keyframes, QStringLiteral("x"), dx);
        if (dy != 0)
            offsetParameter(params, keyframes, QStringLiteral("y"), dy);
        ClipView::setParams(clip, params);
        // A clip without keys gets no empty keyframes object, so the comparison below sees only
        // real changes of value.
        if (!keyframes.isEmpty())
            ClipView::setKeyframes(clip, keyframes);
        if (clip == before)
            continue;
        *it = clip;
        changed = true;
    }
    // Values already at the edge of their range move nowhere: no undo step then.
    if (!changed)
        return;
    CompositionView::setClips(composition, clips);
    commitComposition(session, composition);
}

} // namespace Studio
