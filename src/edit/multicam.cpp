#include "edit/timeline.h"

#include "document/clipcuts.h"
#include "document/cliptime.h"
#include "document/clipwindow.h"
#include "document/jsonread.h"
#include "document/lookups.h"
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
using json::readNumber;
using json::readObject;
using json::readText;
using namespace timelinemessages;

constexpr int kMinAngles = 2;
constexpr int kMaxAngles = 9;
constexpr double kSyncSearchSeconds = 60;

QJsonObject track(const QString& name, const char* type, int angle)
{
    return QJsonObject{{"name", name}, {"type", type},     {"visible", true},
                       {"muted", false}, {"locked", false}, {"angle", angle}};
}

} // namespace

bool Timeline::createMulticam(const QString& sync)
{
    QJsonObject composition = session.composition();
    const QJsonArray clips = composition.value("clips").toArray();
    const QStringList selectedIds = session.selectedIds();
    QList<QJsonObject> angles;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (selectedIds.contains(readText(clip.value("id"))) && readText(clip.value("type")) == QLatin1String("video"))
            angles.append(clip);
    }
    if (angles.size() < kMinAngles || angles.size() > kMaxAngles) {
        session.notify(QStringLiteral("マルチカムにする動画クリップを2〜9個選択してください"));
        return false;
    }
    const auto anyHas = [&](const char* key) {
        return std::any_of(angles.cbegin(), angles.cend(),
                           [&](const QJsonObject& clip) { return clip.contains(QLatin1String(key)); });
    };
    if (anyHas("timeRemap")) {
        session.notify(QStringLiteral("時間カーブを解除してからマルチカムを作成してください。"));
        return false;
    }
    if (anyHas("parentBinding")) {
        session.notify(
            QStringLiteral("親子付けした動画は、親を解除するか書き出した映像を使ってマルチカムを作成してください。"));
        return false;
    }
    std::stable_sort(angles.begin(), angles.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const int ta = cliplist::trackOf(a);
        const int tb = cliplist::trackOf(b);
        return ta != tb ? ta < tb : cliplist::startOf(a) < cliplist::startOf(b);
    });
    // Everything that leaves the timeline, not only the angles, must be unlocked.
    const QStringList removedIds = session.withLinkedClips(selectedIds);
    const QSet<QString> removed(removedIds.cbegin(), removedIds.cend());
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (removed.contains(readText(clip.value("id"))) && trackLocked(composition, cliplist::trackOf(clip))) {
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
        bySound = true;
        const auto sound = [&](qsizetype i) { return envelopeForAsset(readText(angles.at(i).value("assetId")), true); };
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
        if (!bySound && sync == QLatin1String("audio")) {
            session.notify(QStringLiteral(
                "音声で同期できませんでした（音声のない素材があります）。配置位置で同期してください"));
            return false;
        }
    }
    if (!bySound) {
        for (qsizetype i = 0; i < count; ++i)
            origins[i] = cliplist::startOf(angles.at(i)) / fps - readNumber(angles.at(i).value("sourceIn"), 0);
    }
    const double earliest = *std::min_element(origins.cbegin(), origins.cend());

    QJsonArray tracks;
    for (qsizetype i = 0; i < count; ++i)
        tracks.append(track(QStringLiteral("アングル %1").arg(i + 1), "video", int(i)));
    for (qsizetype i = 0; i < count; ++i)
        tracks.append(track(QStringLiteral("音声 %1").arg(i + 1), "audio", int(i)));
    QJsonArray angleClips;
    qint64 end = 1;
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject asset = assetById(session.document(), readText(angles.at(i).value("assetId")));
        QJsonObject video = session.newClip(QStringLiteral("video"));
        video["assetId"] = asset.value("id");
        video["name"] = asset.value("name");
        video["track"] = int(i);
        video["start"] = std::round((origins.at(i) - earliest) * fps);
        video["duration"] = std::max(1.0, std::round(readNumber(asset.value("duration"), 0) * fps));
        video["sourceIn"] = 0.0;
        if (asset.value("hasAudio").toBool(false)) {
            video["audioSeparated"] = true;
            video["linkId"] = newId();
            QJsonObject audio = session.newClip(QStringLiteral("audio"));
            for (const char* key : {"assetId", "start", "duration", "sourceIn", "linkId"})
                audio[QLatin1String(key)] = video.value(QLatin1String(key));
            audio["name"] = readText(asset.value("name")) + QStringLiteral("（音声）");
            audio["track"] = int(count + i);
            angleClips.append(audio);
        }
        angleClips.append(video);
        end = std::max(end, clipEnd(video));
    }
    const QString multicamId = newId();
    const QString name = QStringLiteral("マルチカム（%1アングル）").arg(count);
    const QJsonObject multicam{{"id", multicamId}, {"name", name},          {"duration", end},
                               {"tracks", tracks}, {"clips", angleClips}, {"multicamAngles", int(count)}};

    const QJsonObject first = angles.first();
    QJsonObject holder = session.newClip(QStringLiteral("composition"));
    holder["compositionId"] = multicamId;
    holder["name"] = name;
    for (const char* key : {"track", "start", "duration"})
        holder[QLatin1String(key)] = first.value(QLatin1String(key));
    holder["sourceIn"] = std::max(0.0, readNumber(first.value("sourceIn"), 0) + origins.first() - earliest);
    holder["multicam"] = QJsonObject{{"angle", 0}, {"audio", 0}};

    QJsonArray remaining;
    for (const QJsonValue& value : clips) {
        if (!removed.contains(readText(value.toObject().value("id"))))
            remaining.append(value);
    }
    remaining.append(holder);
    composition["clips"] = remaining;

    const bool made = session.commitEdit([&] {
        session.pushUndo();
        QJsonObject compositions = session.document().value("compositions").toObject();
        compositions.insert(multicamId, multicam);
        session.editDocument()["compositions"] = compositions;
        session.storeComposition(composition);
        session.setSelection(readText(holder.value("id")));
        session.markChanged();
    });
    if (made)
        session.notify(QStringLiteral("%1アングルのマルチカムを作成しました（%2で同期）。再生しながら1〜%1キーで切り替えます")
                           .arg(QString::number(count), bySound ? QStringLiteral("音声") : QStringLiteral("配置位置")));
    return made;
}

bool Timeline::switchAngle(int angle, bool audioToo)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = composition.value("clips").toArray();
    const int playhead = session.frame();
    qsizetype target = -1;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject clip = clips.at(i).toObject();
        if (!clip.contains(QLatin1String("multicam")) || trackLocked(composition, cliplist::trackOf(clip))
            || !(cliplist::startOf(clip) <= playhead && playhead < clipEnd(clip)))
            continue;
        if (target < 0 || readText(clip.value("id")) == session.selectedId())
            target = i;
    }
    if (target < 0) {
        session.notify(QStringLiteral("再生位置にマルチカムのクリップがありません"));
        return false;
    }
    const QJsonObject clip = clips.at(target).toObject();
    const QJsonValue compositionId = clip.value("compositionId");
    const QJsonObject shown = compositionIn(session.document(), readText(compositionId));
    if (angle < 0 || angle >= readInt(shown.value("multicamAngles"), 0)) {
        session.notify(QStringLiteral("そのアングルはありません"));
        return false;
    }
    const int track = cliplist::trackOf(clip);
    const int from = std::max(cliplist::startOf(clip), playhead);
    if (cliplist::startOf(clip) < playhead)
        splitClipsAt(clips, {track}, playhead, session.fps());

    QString partId;
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject part = it->toObject();
        if (part.value("compositionId") != compositionId || cliplist::trackOf(part) != track
            || cliplist::startOf(part) != from)
            continue;
        QJsonObject multicam = readObject(part.value("multicam"));
        multicam["angle"] = angle;
        if (audioToo)
            multicam["audio"] = angle;
        part["multicam"] = multicam;
        part["name"] = QStringLiteral("%1 · アングル %2").arg(readText(shown.value("name")), QString::number(angle + 1));
        partId = readText(part.value("id"));
        *it = part;
        break;
    }
    if (partId.isEmpty())
        return false;
    composition["clips"] = clips;
    // The new part is selected inside the edit, so a refusal or an undo never
    // leaves a clip selected that is not there.
    return session.commitEdit([&] {
        session.pushUndo();
        session.storeComposition(composition);
        session.setSelection(partId, session.furtherSelectedIds());
        session.markChanged();
    });
}

QVariantMap Timeline::multicamView()
{
    const QJsonObject clip = session.selectedClip();
    if (!clip.contains(QLatin1String("multicam")))
        return {};
    const QJsonObject multicam = readObject(clip.value("multicam"));
    const QJsonObject shown = compositionIn(session.document(), readText(clip.value("compositionId")));
    const double fps = session.fps();
    const double time = readNumber(clip.value("sourceIn"), 0)
                        + readNumber(clip.value("speed"), 1) * (session.frame() - cliplist::startOf(clip)) / fps;

    QList<QVariantMap> entries;
    const QJsonArray clips = shown.value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject angleClip = value.toObject();
        if (readText(angleClip.value("type")) != QLatin1String("video"))
            continue;
        const double seconds = time - cliplist::startOf(angleClip) / fps + readNumber(angleClip.value("sourceIn"), 0);
        entries.append(QVariantMap{{"angle", cliplist::trackOf(angleClip)},
                                   {"assetId", readText(angleClip.value("assetId"))},
                                   {"seconds", seconds},
                                   {"inRange", 0 <= seconds && seconds < cliplist::durationOf(angleClip) / fps}});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value("angle").toInt() < b.value("angle").toInt();
    });
    QVariantList list;
    for (const QVariantMap& entry : std::as_const(entries))
        list.append(entry);
    return QVariantMap{{"angles", list},
                       {"angle", readInt(multicam.value("angle"), 0)},
                       {"audio", readInt(multicam.value("audio"), 0)},
                       {"clipId", readText(clip.value("id"))}};
}

} // namespace Studio
