/*
 * Joins several video clips into one multicam clip and switches the angle it shows. Creating lines
 * the sources up on a common time axis, by sound or by their places on the timeline, and puts them
 * into a new composition with one picture track and one sound track for each angle; a single
 * holder clip then replaces the selection. Switching cuts the holder at the playhead and changes
 * the part after it, and the view reports the source time of each angle. They share the rule that
 * angle numbers start at 0 and equal the picture track's number inside that composition.
 */
#include "edit/timeline.h"

#include "document/assetview.h"
#include "document/clipcuts.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/clipwindow.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/trackview.h"
#include "edit/audiosync.h"
#include "edit/cliplist.h"
#include "edit/timelinemessages.h"
#include "media/envelope.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readObject;
using json::readText;
using namespace timelinemessages;

constexpr int kMinAngles = 2;
// The closing message of createMulticam offers the number keys from 1 up to the angle count, so
// nine is as many as single digits can reach. The message about the selection spells out both
// limits.
constexpr int kMaxAngles = 9;
constexpr double kSyncSearchSeconds = 60;

// The picture track and the sound track of one angle carry the same angle number.
QJsonObject track(const QString& name, const char* type, int angle)
{
    return QJsonObject{{TrackView::kName, name},     {TrackView::kType, type},
                       {TrackView::kVisible, true},  {TrackView::kMuted, false},
                       {TrackView::kLocked, false},  {TrackView::kAngle, angle}};
}

} // namespace

// With sync "start" the clips' places decide, and with "audio" the sound must. Another value tries
// the sound and falls back to the places when a source has none.
bool Timeline::createMulticam(const QString& sync)
{
    QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    const QStringList selectedIds = session.selectedIds();
    QList<QJsonObject> angles;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        // Only video clips become angles. Other selected clips do not count towards the limits,
        // yet they leave the timeline with the rest of the selection.
        if (selectedIds.contains(ClipView(clip).id()) && ClipView(clip).type() == QLatin1String("video"))
            angles.append(clip);
    }
    if (angles.size() < kMinAngles || angles.size() > kMaxAngles) {
        session.notify(QStringLiteral("マルチカムにする動画クリップを2〜9個選択してください"));
        return false;
    }
    // Looks for the member itself, whatever its value.
    const auto anyHas = [&](QLatin1String key) {
        return std::any_of(angles.cbegin(), angles.cend(), [&](const QJsonObject& clip) { return clip.contains(key); });
    };
    // The angle clips below are built anew from their assets and take over neither a time curve
    // nor a parent, so both are refused here before they could be lost.
    if (anyHas(ClipView::kTimeRemap)) {
        session.notify(QStringLiteral("時間カーブを解除してからマルチカムを作成してください。"));
        return false;
    }
    if (anyHas(ClipView::kParentBinding)) {
        session.notify(
            QStringLiteral("親子付けした動画は、親を解除するか書き出した映像を使ってマルチカムを作成してください。"));
        return false;
    }
    // This order gives the angles their numbers: lower tracks first, then earlier starts. The
    // first clip becomes angle 0, which is also the reference for the sound and gives the holder
    // its place.
    std::stable_sort(angles.begin(), angles.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const int ta = cliplist::trackOf(a);
        const int tb = cliplist::trackOf(b);
        return ta != tb ? ta < tb : cliplist::startOf(a) < cliplist::startOf(b);
    });
    // Everything that leaves the timeline, not only the angles, must be unlocked.
    const QStringList removedIds = session.withLinkedClips(selectedIds);
    // Used for the lock check here and again when the remaining clips are gathered, so that
    // exactly the clips checked are the ones taken out.
    const QSet<QString> removed(removedIds.cbegin(), removedIds.cend());
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (removed.contains(ClipView(clip).id()) && trackLocked(composition, cliplist::trackOf(clip))) {
            session.notify(kTrackLocked);
            return false;
        }
    }

    // Where each angle's source time 0 lies on one time axis, in seconds.
    const qsizetype count = angles.size();
    const double fps = session.fps();
    QList<double> origins(count, 0.0);
    bool bySound = false;
    if (sync != QLatin1String("start")) {
        // Assumed until an envelope turns out to be missing or empty, which also ends the loop.
        // Angle 0 keeps origin 0 and the others are measured against it.
        bySound = true;
        const auto sound = [&](qsizetype i) { return envelopeForAsset(ClipView(angles.at(i)).assetId(), true); };
        const std::shared_ptr<const Envelope> first = sound(0);
        if (!first || first->rms.isEmpty())
            bySound = false;
        for (qsizetype i = 1; bySound && i < count; ++i) {
            const std::shared_ptr<const Envelope> other = sound(i);
            if (!other || other->rms.isEmpty())
                bySound = false;
            else
                origins[i] = audioSyncOffset(*first, *other, kSyncSearchSeconds);
        }
        // Only an explicit wish for sound is refused; otherwise the places are used below.
        if (!bySound && sync == QLatin1String("audio")) {
            session.notify(QStringLiteral(
                "音声で同期できませんでした（音声のない素材があります）。配置位置で同期してください"));
            return false;
        }
    }
    // Rewrites every origin, so offsets found before the sound failed do not linger. At 30 fps, a
    // clip at frame 90 with sourceIn 2 has its source zero at 3 - 2 = 1 second; one at frame 0
    // with sourceIn 0.5 has it at -0.5.
    if (!bySound) {
        for (qsizetype i = 0; i < count; ++i)
            origins[i] = cliplist::startOf(angles.at(i)) / fps - ClipView(angles.at(i)).sourceIn();
    }
    // Subtracted from each origin, so the source that begins first starts at frame 0 and no start
    // is negative.
    const double earliest = *std::min_element(origins.cbegin(), origins.cend());

    // Pictures come first, then sounds: with three angles the pictures are tracks 0 to 2 and the
    // sounds 3 to 5. multicamView reads the angle number from the picture's track, so this layout
    // must stay.
    QJsonArray tracks;
    for (qsizetype i = 0; i < count; ++i)
        tracks.append(track(QStringLiteral("アングル %1").arg(i + 1), "video", int(i)));
    for (qsizetype i = 0; i < count; ++i)
        tracks.append(track(QStringLiteral("音声 %1").arg(i + 1), "audio", int(i)));
    QJsonArray angleClips;
    // Starts at 1 so that the composition is never without length.
    qint64 end = 1;
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject asset = assetById(session.document(), ClipView(angles.at(i)).assetId());
        const AssetView source(asset);
        QJsonObject video = session.newClip(QStringLiteral("video"));
        // The asset's members go over as they are stored; start and length
        // are whole numbers held as doubles, as they always were.
        video.insert(ClipView::kAssetId, asset.value(AssetView::kId));
        video.insert(ClipView::kName, asset.value(AssetView::kName));
        ClipView::setTrack(video, int(i));
        // Each angle holds its whole source, not just the part that was on the timeline, so a
        // switch can reach all of it. Origins of 1 and -0.5 seconds at 30 fps give starts of 45
        // and 0.
        video.insert(ClipView::kStart, std::round((origins.at(i) - earliest) * fps));
        // A source with no known length still gets a clip of one frame.
        video.insert(ClipView::kDuration, std::max(1.0, std::round(source.duration() * fps)));
        ClipView::setSourceIn(video, 0.0);
        // The sound becomes a clip of its own, tied to the picture by a link id. The copying has
        // to come after the picture's members are set, since place, length and link are taken from
        // there.
        if (source.hasAudio()) {
            ClipView::setAudioSeparated(video, true);
            ClipView::setLinkId(video, newId());
            QJsonObject audio = session.newClip(QStringLiteral("audio"));
            for (const QLatin1String key :
                 {ClipView::kAssetId, ClipView::kStart, ClipView::kDuration, ClipView::kSourceIn, ClipView::kLinkId})
                audio.insert(key, video.value(key));
            ClipView::setName(audio, source.name() + QStringLiteral("（音声）"));
            ClipView::setTrack(audio, int(count + i));
            angleClips.append(audio);
        }
        angleClips.append(video);
        // The picture alone is enough, because its sound has the same start and length.
        end = std::max(end, clipEnd(video));
    }
    const QString multicamId = newId();
    const QString name = QStringLiteral("マルチカム（%1アングル）").arg(count);
    const QJsonObject multicam{{CompositionView::kId, multicamId},     {CompositionView::kName, name},
                               {CompositionView::kDuration, end},     {CompositionView::kTracks, tracks},
                               {CompositionView::kClips, angleClips}, {CompositionView::kMulticamAngles, int(count)}};

    const QJsonObject first = angles.first();
    QJsonObject holder = session.newClip(QStringLiteral("composition"));
    ClipView::setCompositionId(holder, multicamId);
    ClipView::setName(holder, name);
    // The holder takes the place and length of angle 0, so the cut on the timeline stays where
    // that clip was.
    for (const QLatin1String key : {ClipView::kTrack, ClipView::kStart, ClipView::kDuration})
        holder.insert(key, first.value(key));
    // Moves angle 0's sourceIn onto the multicam's time axis, so the holder opens on the same
    // picture as before. With sourceIn 2, origin 1 and earliest -0.5 this is 3.5 seconds.
    ClipView::setSourceIn(holder, std::max(0.0, ClipView(first).sourceIn() + origins.first() - earliest));
    ClipView::setMulticam(holder, QJsonObject{{"angle", 0}, {"audio", 0}});

    // Keeps the other clips in their order and puts the holder last.
    QJsonArray remaining;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!removed.contains(ClipView(clip).id()))
            remaining.append(value);
    }
    remaining.append(holder);
    CompositionView::setClips(composition, remaining);

    // The multicam composition and the holder that refers to it are stored in one edit with one
    // undo step, so neither is left behind without the other.
    const bool made = session.commitEdit([&] {
        session.pushUndo();
        QJsonObject compositions = DocumentView(session.document()).compositions();
        compositions.insert(multicamId, multicam);
        DocumentView::setCompositions(session.editDocument(), compositions);
        session.storeComposition(composition);
        session.setSelection(ClipView(holder).id());
        session.markChanged();
    });
    if (made)
        session.notify(QStringLiteral("%1アングルのマルチカムを作成しました（%2で同期）。再生しながら1〜%1キーで切り替えます")
                           .arg(QString::number(count), bySound ? QStringLiteral("音声") : QStringLiteral("配置位置")));
    return made;
}

// Changes the angle from the playhead to the end of the multicam clip there. For a clip over
// frames 0 to 300 with the playhead at 100, frames 0 to 99 keep their angle and the rest gets the
// new one; at the clip's first frame no cut is made. The sound follows only when audioToo is set.
bool Timeline::switchAngle(int angle, bool audioToo)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const int playhead = session.frame();
    qsizetype target = -1;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject clip = clips.at(i).toObject();
        // The end frame is not part of a clip, so where two parts meet, the playhead belongs to
        // the later one.
        if (!clip.contains(ClipView::kMulticam) || trackLocked(composition, cliplist::trackOf(clip))
            || !(cliplist::startOf(clip) <= playhead && playhead < clipEnd(clip)))
            continue;
        // The first clip that fits is kept, unless the selected clip fits too, which then wins
        // wherever it stands in the list.
        if (target < 0 || ClipView(clip).id() == session.selectedId())
            target = i;
    }
    if (target < 0) {
        session.notify(QStringLiteral("再生位置にマルチカムのクリップがありません"));
        return false;
    }
    const QJsonObject clip = clips.at(target).toObject();
    const QJsonValue compositionId = clip.value(ClipView::kCompositionId);
    const QJsonObject shown = compositionIn(session.document(), readText(compositionId));
    if (angle < 0 || angle >= CompositionView(shown).multicamAngles()) {
        session.notify(QStringLiteral("そのアングルはありません"));
        return false;
    }
    const int track = cliplist::trackOf(clip);
    // The clip covers the playhead, so this is the playhead's frame, at which the part to change
    // begins.
    const int from = std::max(cliplist::startOf(clip), playhead);
    if (cliplist::startOf(clip) < playhead)
        splitClipsAt(clips, {track}, playhead, session.fps());

    QString partId;
    // The cut may have changed the list, so the earlier index is not trusted; the part is found by
    // its composition, track and start.
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject part = it->toObject();
        if (part.value(ClipView::kCompositionId) != compositionId || cliplist::trackOf(part) != track
            || cliplist::startOf(part) != from)
            continue;
        // The stored object is read and written back, so the sound's angle stays as it was unless
        // it is switched as well.
        QJsonObject multicam = readObject(ClipView(part).multicam());
        multicam["angle"] = angle;
        if (audioToo)
            multicam["audio"] = angle;
        ClipView::setMulticam(part, multicam);
        // Shown counting from 1, like the track names, while the stored angle counts from 0.
        const QString angleName =
            QStringLiteral("%1 · アングル %2").arg(CompositionView(shown).name(), QString::number(angle + 1));
        ClipView::setName(part, angleName);
        partId = ClipView(part).id();
        *it = part;
        break;
    }
    // No part was found, and since only the local copy was cut, the project is unchanged.
    if (partId.isEmpty())
        return false;
    CompositionView::setClips(composition, clips);
    // The new part is selected inside the edit, so a refusal or an undo never
    // leaves a clip selected that is not there.
    return session.commitEdit([&] {
        session.pushUndo();
        session.storeComposition(composition);
        session.setSelection(partId, session.furtherSelectedIds());
        session.markChanged();
    });
}

// Describes the selected clip at the playhead. The map is empty when that clip is not a multicam.
QVariantMap Timeline::multicamView()
{
    const QJsonObject clip = session.selectedClip();
    const ClipView view(clip);
    if (!clip.contains(ClipView::kMulticam))
        return {};
    const QJsonObject multicam = readObject(view.multicam());
    const QJsonObject shown = compositionIn(session.document(), view.compositionId());
    const double fps = session.fps();
    // The playhead as a time inside the multicam. A clip at frame 90 with sourceIn 3.5 and speed 1
    // shows 3.5 + 60 / 30 = 5.5 seconds at frame 150. The playhead may lie outside the clip, so
    // the time can also be negative or past the end.
    const double time = view.sourceIn() + view.speed() * (session.frame() - cliplist::startOf(clip)) / fps;

    QList<QVariantMap> entries;
    const QJsonArray clips = CompositionView(shown).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject angleClip = value.toObject();
        const ClipView angleView(angleClip);
        // Sound clips are skipped because their track numbers come after those of the pictures and
        // are no angle numbers.
        if (angleView.type() != QLatin1String("video"))
            continue;
        // From the multicam's time to the angle's own source time: 5.5 seconds, with the angle
        // starting at frame 45 at 30 fps, is 4 seconds into its source. An angle that has not
        // begun yet gives a negative time; it stays in the list, marked as out of range.
        const double seconds = time - cliplist::startOf(angleClip) / fps + angleView.sourceIn();
        entries.append(QVariantMap{{"angle", cliplist::trackOf(angleClip)},
                                   {"assetId", angleView.assetId()},
                                   {"seconds", seconds},
                                   {"inRange", 0 <= seconds && seconds < cliplist::durationOf(angleClip) / fps}});
    }
    // The stored clip order need not follow the angles, so the list is sorted by angle for its
    // reader.
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value("angle").toInt() < b.value("angle").toInt();
    });
    QVariantList list;
    for (const QVariantMap& entry : std::as_const(entries))
        list.append(entry);
    return QVariantMap{{"angles", list},
                       {"angle", readInt(multicam.value("angle"), 0)},
                       {"audio", readInt(multicam.value("audio"), 0)},
                       {"clipId", view.id()}};
}

} // namespace Studio
