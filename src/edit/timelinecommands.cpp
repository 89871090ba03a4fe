#include "edit/timeline.h"

#include "document/clipcuts.h"
#include "document/clipnames.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/parenting.h"
#include "edit/cliplist.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"
#include "project/pending.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readObject;
using json::readText;
using namespace timelinemessages;

QSet<QString> idSet(const QStringList& ids)
{
    return QSet<QString>(ids.cbegin(), ids.cend());
}

bool inSet(const QSet<QString>& ids, const QJsonObject& clip)
{
    return ids.contains(readText(clip.value("id")));
}

// Whether a clip of ids lies on a locked track.
bool anyLocked(const QJsonObject& composition, const QSet<QString>& ids)
{
    const QJsonArray clips = composition.value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (inSet(ids, clip) && trackLocked(composition, cliplist::trackOf(clip)))
            return true;
    }
    return false;
}

// A fresh link id per link id of the copied clips, so copies of a pair pair up.
QString freshLink(QHash<QString, QString>& links, const QString& link)
{
    auto made = links.find(link);
    if (made == links.end())
        made = links.insert(link, newId());
    return *made;
}

// The frame ranges [start, end) removed from one track, sorted and merged where
// they overlap or touch.
using Ranges = QList<std::pair<qint64, qint64>>;

Ranges merged(Ranges ranges)
{
    std::sort(ranges.begin(), ranges.end());
    Ranges result;
    for (const auto& range : std::as_const(ranges)) {
        if (!result.isEmpty() && range.first <= result.last().second)
            result.last().second = std::max(result.last().second, range.second);
        else
            result.append(range);
    }
    return result;
}

// How far a clip starting at start closes up when ranges of its track went.
qint64 closedGap(const Ranges& ranges, qint64 start)
{
    qint64 gap = 0;
    for (const auto& range : ranges) {
        const qint64 covered = std::min(range.second, start) - range.first;
        if (covered >= 1)
            gap += covered;
    }
    return gap;
}

} // namespace

bool Timeline::rippleTrim(const QString& id, const QString& edge, int delta)
{
    // pending: ripple, roll, slide and slip edits
    logPendingCall("rippleTrim", {id, edge, delta});
    return false;
}

bool Timeline::rollEdit(const QString& id, const QString& edge, int delta)
{
    // pending: ripple, roll, slide and slip edits
    logPendingCall("rollEdit", {id, edge, delta});
    return false;
}

bool Timeline::slipClip(const QString& id, int delta)
{
    // pending: ripple, roll, slide and slip edits
    logPendingCall("slipClip", {id, delta});
    return false;
}

bool Timeline::slideClip(const QString& id, int delta)
{
    // pending: ripple, roll, slide and slip edits
    logPendingCall("slideClip", {id, delta});
    return false;
}

bool Timeline::trimToPlayhead(const QString& edge)
{
    // pending: ripple, roll, slide and slip edits
    logPendingCall("trimToPlayhead", {edge});
    return false;
}

void Timeline::moveClip(const QString& id, int start, int track)
{
    const QJsonObject composition = session.composition();
    if (track < 0 || track >= composition.value("tracks").toArray().size() || start < 0)
        return;
    if (trackLocked(composition, track)) {
        session.notify(kTargetLocked);
        return;
    }
    const QJsonArray clips = composition.value("clips").toArray();
    const qsizetype index = cliplist::indexOf(clips, id);
    if (index >= 0) {
        const QString type = readText(clips.at(index).toObject().value("type"));
        if (!trackAccepts(composition, track, type)) {
            session.notify(type == QLatin1String("audio") ? kAudioToAudio : kPictureToVideo);
            return;
        }
    }
    session.editClip(id, [&](QJsonObject& clip) {
        clip["start"] = start;
        clip["track"] = track;
    }, true);
}

void Timeline::trimClip(const QString& id, int start, int duration, double sourceIn)
{
    if (start < 0 || duration < 1 || !std::isfinite(sourceIn) || sourceIn < 0)
        return;
    QJsonObject composition = session.composition();
    QJsonArray clips = composition.value("clips").toArray();
    const qsizetype index = cliplist::indexOf(clips, id);
    if (index < 0)
        return;
    const QJsonObject trimmed = clips.at(index).toObject();
    const int ds = start - cliplist::startOf(trimmed);
    const int dd = duration - cliplist::durationOf(trimmed);
    const double dsrc = sourceIn - readNumber(trimmed.value("sourceIn"), 0);
    if (ds == 0 && dd == 0 && dsrc == 0)
        return;

    const QSet<QString> changing = idSet(session.withLinkedClips({id}));
    if (anyLocked(composition, changing)) {
        session.notify(kUnlockLinked);
        return;
    }
    const double trimmedSpeed = readNumber(trimmed.value("speed"), 1);
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject clip = clips.at(i).toObject();
        if (!inSet(changing, clip))
            continue;
        qint64 offset = qint64(readInt(clip.value("animationOffset"), 0)) + ds;
        if (offset < 0) {
            // The keys stay where they were on the timeline.
            delayClipKeys(clip, int(-offset));
            offset = 0;
        }
        shiftKaraokeWords(clip, ds);
        if (i == index) {
            clip["start"] = start;
            clip["duration"] = duration;
            clip["sourceIn"] = sourceIn;
        } else {
            clip["start"] = qint64(cliplist::startOf(clip)) + ds;
            clip["duration"] = qint64(cliplist::durationOf(clip)) + dd;
            clip["sourceIn"] = std::max(0.0, readNumber(clip.value("sourceIn"), 0)
                                                 + readNumber(clip.value("speed"), 1) * dsrc / trimmedSpeed);
        }
        clip["animationOffset"] = offset;
        clips[i] = clip;
    }
    composition["clips"] = clips;
    commitComposition(session, composition);
}

void Timeline::splitSelected()
{
    const QSet<QString> splitting = idSet(session.withLinkedClips(session.selectedIds()));
    QJsonObject composition = session.composition();
    const QJsonArray clips = composition.value("clips").toArray();
    const int playhead = session.frame();
    const double fps = session.fps();

    QJsonArray result;
    QHash<QString, QString> newLinks;
    QString selectedRight;
    bool split = false;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const int into = playhead - cliplist::startOf(clip);
        if (!inSet(splitting, clip) || !(0 < into && into < cliplist::durationOf(clip))) {
            result.append(clip);
            continue;
        }
        if (trackLocked(composition, cliplist::trackOf(clip))) {
            session.notify(kLinkedClipLocked);
            return;
        }
        const ClipPieces pieces = cutClip(clip, playhead, fps, newLinks);
        result.append(pieces.left);
        result.append(pieces.right);
        if (readText(clip.value("id")) == session.selectedId())
            selectedRight = readText(pieces.right.value("id"));
        split = true;
    }
    if (!split) {
        session.notify(kPlayheadOutside);
        return;
    }
    composition["clips"] = result;
    commitComposition(session, composition, [&] { session.setSelection(selectedRight); });
}

void Timeline::duplicateSelected()
{
    const QSet<QString> copying = idSet(session.withLinkedClips(session.selectedIds()));
    QJsonObject composition = session.composition();
    if (anyLocked(composition, copying)) {
        session.notify(kSelectionLocked);
        return;
    }
    QJsonArray clips = composition.value("clips").toArray();
    QList<QJsonObject> originals;
    for (const QJsonValue& value : std::as_const(clips)) {
        if (inSet(copying, value.toObject()))
            originals.append(value.toObject());
    }
    if (originals.isEmpty() || clips.size() + originals.size() > kMaxClipsPerComposition)
        return;

    qint64 first = std::numeric_limits<qint64>::max();
    qint64 end = 0;
    QHash<QString, QString> newIds;
    for (const QJsonObject& clip : std::as_const(originals)) {
        first = std::min<qint64>(first, cliplist::startOf(clip));
        end = std::max(end, cliplist::endOf(clip));
        newIds.insert(readText(clip.value("id")), newId());
    }
    QHash<QString, QString> newLinks;
    QStringList copies;
    for (QJsonObject copy : std::as_const(originals)) {
        copy["id"] = newIds.value(readText(copy.value("id")));
        remapParentBinding(copy, newIds);
        copy["start"] = end + (cliplist::startOf(copy) - first);
        copy["name"] = copyName(readText(copy.value("name")));
        const QString link = readText(copy.value("linkId"));
        if (!link.isEmpty())
            copy["linkId"] = freshLink(newLinks, link);
        copies.append(readText(copy.value("id")));
        clips.append(copy);
    }
    composition["clips"] = clips;
    commitComposition(session, composition, [&] { session.setSelection(copies.first(), copies.mid(1)); });
}

void Timeline::removeSelected(bool ripple)
{
    const QSet<QString> removing = idSet(session.withLinkedClips(session.selectedIds()));
    if (removing.isEmpty())
        return;
    QJsonObject composition = session.composition();
    const QJsonArray clips = composition.value("clips").toArray();
    if (anyLocked(composition, removing)) {
        session.notify(kSelectionLocked);
        return;
    }
    QMap<int, Ranges> removed;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (inSet(removing, clip))
            removed[cliplist::trackOf(clip)].append({cliplist::startOf(clip), cliplist::endOf(clip)});
    }
    for (Ranges& ranges : removed)
        ranges = merged(ranges);

    QJsonArray kept;
    for (const QJsonValue& value : clips) {
        QJsonObject clip = value.toObject();
        if (inSet(removing, clip))
            continue;
        const auto track = removed.constFind(cliplist::trackOf(clip));
        if (ripple && track != removed.cend())
            clip["start"] = cliplist::startOf(clip) - closedGap(*track, cliplist::startOf(clip));
        kept.append(clip);
    }
    composition["clips"] = kept;
    commitComposition(session, composition, [&] { session.setSelection({}); });
}

void Timeline::removeAsset(const QString& assetId)
{
    const QJsonValue id(assetId);
    const QJsonObject compositions = session.document().value("compositions").toObject();
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        const QJsonArray clips = it.value().toObject().value("clips").toArray();
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            if (clip.value("assetId") == id || readObject(clip.value("removal")).value("assetId") == id) {
                session.notify(kAssetInUse);
                return;
            }
        }
    }
    const QJsonArray assets = session.document().value("assets").toArray();
    QJsonArray kept;
    for (const QJsonValue& value : assets) {
        if (value.toObject().value("id") != id)
            kept.append(value);
    }
    if (kept.size() == assets.size())
        return;
    session.change([&] {
        session.pushUndo();
        session.editDocument()["assets"] = kept;
        session.registerMedia(false);
        session.markChanged();
    }, EditSession::Check::Trusted);
    session.notify(kAssetRemoved);
}

} // namespace Studio
