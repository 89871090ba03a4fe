/*
 * Bakes a change of speed or direction into a new media file and points the clips at it.
 * retimeMedia (reverse and ramp) and retimeCurve check the clip and its linked clips, let
 * retimeSource describe the part of the source to render, and hand the plan to taskRunner with a
 * completion. That completion ends in applyRetimed, which adds the file as an asset and rewrites
 * the clips in one commit. A snapshot taken before the start ties the two halves together: if the
 * project has changed since, the result is not applied.
 */
#include "tasks/mediatasks.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/refusals.h"
#include "media/probe.h"
#include "media/tools.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"
#include "tasks/retimeplans.h"
#include "tasks/taskrules.h"
#include "tasks/taskmessages.h"
#include "tasks/workpaths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace Studio {
namespace {

using json::readNumber;

// The output path is appended to this text, so the user can still find the rendered file.
const QString kStaleResult = QStringLiteral("編集中に内容が変わったため加工結果は適用していません。素材ファイル: ");
const QString kUnreadableCopy = QStringLiteral("加工した動画を読み込めませんでした");
const QString kAnalysisInUse =
    QStringLiteral("解析・切り抜き・消去を使用中の映像は、一度書き出して読み込み直してから時間を変更してください");
const QString kOutsideSource = QString::fromUtf8(taskmessages::kOutsideSource);

// The finite test matters for values coming from outside. The lower bound also keeps later
// divisions by a speed away from zero.
bool speedInRange(double speed)
{
    return std::isfinite(speed) && speed >= 0.1 && speed <= 8;
}

// The source seconds a clip shows, from its "sourceIn".
double clipSpan(const QJsonObject& clip, double fps)
{
    // Any number counts as the length here, whole or not, as it always did.
    return ClipView(clip).speed() * readNumber(clip.value(ClipView::kDuration), 0) / fps;
}

// One frame of slack absorbs rounding of clip lengths to whole frames: at 30 fps a clip may end up
// to 0.033 s after the asset does. A span of 0 is refused because there would be nothing to
// render.
bool withinSource(const QJsonObject& clip, const QJsonObject& asset, double fps)
{
    const double span = clipSpan(clip, fps);
    return span > 0
           && ClipView(clip).sourceIn() + span <= AssetView(asset).duration() + 1.0 / fps;
}

QString derivedFolder()
{
    const QString folder = workflowFolder() + QStringLiteral("/derived");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Runs when the render is done. It probes the new file, appends it as an asset under a fresh id
// and makes each clip in ids play it from its start at speed 1, since the speed is now part of the
// file. All clips in ids get the same length, which keeps linked picture and sound together.
// Returns false with the document untouched if the project changed or the file can't be read.
bool MediaTasks::applyRetimed(const RunSnapshot& run, const QString& output, const QString& name,
                              const QStringList& ids, double seconds, const QJsonObject& extra, bool dropAnalysis)
{
    if (!unchanged(run)) {
        session.notify(kStaleResult + output);
        return false;
    }
    QJsonObject record = probeMedia(output, nullptr);
    if (record.isEmpty()) {
        // The runner has already said it was done: say what became of it.
        taskRunner.setStatus(kUnreadableCopy);
        session.notify(kUnreadableCopy);
        return false;
    }
    const QString assetId = newId();
    AssetView::setId(record, assetId);
    if (!name.isEmpty())
        AssetView::setName(record, name);
    QJsonArray assets = DocumentView(session.document()).assets();
    assets.append(record);

    const double fps = session.fps();
    // 2.5 s at 30 fps gives 75 frames. A very short result still gets one frame, so no clip ends
    // up with length 0.
    const int duration = std::max(1, int(std::round(seconds * fps)));
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject clip = it->toObject();
        if (!ids.contains(ClipView(clip).id()))
            continue;
        ClipView::setAssetId(clip, assetId);
        // Whole numbers, as the copy has always been stored.
        clip.insert(ClipView::kSourceIn, 0);
        clip.insert(ClipView::kSpeed, 1);
        ClipView::setDuration(clip, duration);
        // These members refer to the picture of the old source over time, which no longer matches
        // once the clip plays another file.
        if (dropAnalysis) {
            for (const QLatin1String key :
                 {ClipView::kRemoval, ClipView::kMotionTracks, ClipView::kMatteId, ClipView::kFollow,
                  ClipView::kReframe})
                clip.remove(key);
        }
        // Written last, so a member in extra replaces one set above.
        for (auto member = extra.begin(); member != extra.end(); ++member)
            clip[member.key()] = member.value();
        *it = clip;
    }
    CompositionView::setClips(composition, clips);
    return commitDerivedCopy(assets, composition);
}

// Fills in what both kinds of retiming need: path, range, project rate and whether there is sound.
// The clip's own speed is already contained in the span: 60 frames at speed 2 and 30 fps show 4
// source seconds. Speed, picture and size keep their defaults for the caller to set. On false,
// source must not be used.
bool MediaTasks::retimeSource(const QJsonObject& clip, QJsonObject& asset, RetimeSource& source)
{
    const ClipView view(clip);
    asset = assetById(session.document(), view.assetId());
    const double fps = session.fps();
    if (!withinSource(clip, asset, fps)) {
        session.notify(kOutsideSource);
        return false;
    }
    if (!checkSource(asset))
        return false;
    const AssetView assetView(asset);
    source.path = assetView.path();
    source.start = view.sourceIn();
    source.span = clipSpan(clip, fps);
    source.fps = fps;
    source.audio = assetView.hasAudio();
    return true;
}

// Checks everything that can be refused before any file is written. The values from and to must
// lie in range for a reverse too, although it replaces them with the clip's speed.
bool MediaTasks::retimeMedia(const QString& id, const QString& mode, double from, double to)
{
    if (taskRunner.refuseIfBusy())
        return false;
    const bool reverse = mode == QLatin1String("reverse");
    if ((!reverse && mode != QLatin1String("ramp")) || !speedInRange(from) || !speedInRange(to))
        return false;
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    const QJsonObject clip = clipIn(composition, id);
    const QString type = ClipView(clip).type();
    if (type != QLatin1String("video") && type != QLatin1String("audio"))
        return false;
    const QStringList ids = session.withLinkedClips({id});
    bool picture = false;
    // All linked clips will be switched to the one new file, so each of them must allow the
    // change, not just the clip that was picked.
    for (const QJsonValue& value : clips) {
        const QJsonObject member = value.toObject();
        const ClipView memberView(member);
        if (!ids.contains(memberView.id()))
            continue;
        if (memberView.hasTimeRemap()) {
            session.notify(QStringLiteral("この操作の前に時間カーブを解除してください"));
            return false;
        }
        if (usesAnalysis(member)) {
            session.notify(kAnalysisInUse);
            return false;
        }
        if (trackLocked(composition, memberView.track())) {
            session.notify(QString::fromUtf8(refusals::kLinkedTrackLocked));
            return false;
        }
        // A single video clip among the linked ones is enough for the file to need a picture, even
        // if the picked clip is sound.
        picture = picture || memberView.type() == QLatin1String("video");
    }
    QJsonObject asset;
    RetimeSource source;
    if (!retimeSource(clip, asset, source))
        return false;
    const AssetView assetView(asset);
    source.speed = ClipView(clip).speed();
    source.width = assetView.width();
    source.height = assetView.height();
    source.assetFps = assetView.fps(30);
    source.picture = picture;
    // With equal speeds rampLength gives span / speed, the same length reverseJob works out: 4
    // source seconds at speed 2 become 2 s.
    if (reverse)
        from = to = source.speed;
    const double length = rampLength(source.span, from, to);

    const QString output = derivedFolder() + QLatin1Char('/') + newId() + QStringLiteral(".mkv");
    const QString script = output + QStringLiteral(".filter");
    const RunSnapshot run = snapshot();
    // Shared by both modes. A reverse writes no script, and removing a file that isn't there does
    // no harm.
    const auto completion = [this, run, output, script, ids, length] {
        QFile::remove(script);
        applyRetimed(run, output, {}, ids, length, {}, true);
    };

    if (reverse) {
        const QString work = workflowFolder() + QStringLiteral("/media-work/") + newId();
        if (!QDir().mkpath(work))
            return false;
        const RetimeJob job = reverseJob(source, work, output);
        // Reports success only if every byte was written and flushed, because a list cut short
        // would still be readable and would lose segments from the joined result.
        const auto writeList = [&work](const char* name, const QByteArray& text) {
            QFile list(work + QLatin1Char('/') + QLatin1String(name));
            return list.open(QIODevice::WriteOnly | QIODevice::Truncate) && list.write(text) == text.size()
                   && list.flush();
        };
        // The names must be those reverseJob puts in its join pass. The sound list is filled only
        // when there is both picture and sound; otherwise the first list carries the single
        // stream.
        if (!writeList("concat.txt", job.concatList)
            || (!job.soundList.isEmpty() && !writeList("sound.txt", job.soundList))) {
            QDir(work).removeRecursively();
            return false;
        }
        taskRunner.presetStatus(QStringLiteral("逆再生の素材を作成しています"));
        return taskRunner.startJob(job.passes, job.durations, output, work, completion);
    }

    // The script takes its final name only at commit(), which has to come before the pass starts,
    // since ffmpeg opens it by that name.
    QSaveFile file(script);
    const QByteArray text = rampScript(source, from, to).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return false;
    taskRunner.presetStatus(QStringLiteral("速度を徐々に変える素材を作成しています"));
    return taskRunner.startPass(rampArguments(source, from, to, script, output), length, output, completion);
}

// Unlike the ramp, the curve's speeds replace the clip's own speed: they are applied to the source
// seconds the clip shows now. The sorted points are also stored in the clip, under its speed curve
// member.
bool MediaTasks::retimeCurve(const QString& id, const QVariantList& given)
{
    if (taskRunner.refuseIfBusy())
        return false;
    QList<SpeedPoint> points;
    if (!readSpeedCurve(given, &points))
        return false;
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    const QJsonObject clip = clipIn(composition, id);
    if (ClipView(clip).hasTimeRemap()) {
        session.notify(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
        return false;
    }
    const QString type = ClipView(clip).type();
    if (type != QLatin1String("video") && type != QLatin1String("audio")) {
        session.notify(QStringLiteral("速度を変える動画・音声のクリップを選択してください"));
        return false;
    }
    if (usesAnalysis(clip)) {
        session.notify(kAnalysisInUse);
        return false;
    }
    const QStringList ids = session.withLinkedClips({id});
    for (const QJsonValue& value : clips) {
        const QJsonObject member = value.toObject();
        if (const ClipView memberView(member); ids.contains(memberView.id()) && memberView.hasTimeRemap()) {
            session.notify(QStringLiteral("連動するクリップの時間カーブを解除してください"));
            return false;
        }
    }
    QJsonObject asset;
    RetimeSource source;
    if (!retimeSource(clip, asset, source))
        return false;
    // Follows the asset rather than the clip, so a sound clip taken from a video asset also gets a
    // file with a picture.
    source.picture = AssetView(asset).type() == QLatin1String("video");
    const CurveSlices slices = curveSlices(points, source.span);

    const QString output = derivedFolder() + QLatin1Char('/') + newId() + QStringLiteral("-curve.mkv");
    const QString script = output + QStringLiteral(".filter");
    QFile file(script);
    const QByteArray text = curveScript(slices, source.fps, source.picture, source.audio).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
        return false;
    // Closed before the process starts, so that the script is complete and free when ffmpeg reads
    // it.
    file.close();

    const double length = slices.length();
    // Set before the start, as progress may arrive at once. It goes back to 0 in the completion
    // and when the start fails, so the length doesn't carry over into the next job.
    taskRunner.setJobSeconds(length);
    const RunSnapshot run = snapshot();
    const QString name = AssetView(asset).name() + QStringLiteral("（速度の曲線）");
    const QJsonObject extra{{ClipView::kSpeedCurve, speedCurveJson(points)}};
    const bool started = taskRunner.startProcess(
        ffmpegPath(), curveArguments(source, slices, script, output), output,
        QStringLiteral("速度の曲線に合わせた素材を作成しています"),
        [this, run, output, script, name, ids, length, extra](const QByteArray&) {
            QFile::remove(script);
            taskRunner.setJobSeconds(0);
            // The success message is shown only after the commit went through; applyRetimed
            // reports its own refusals.
            if (applyRetimed(run, output, name, ids, length, extra, false))
                session.notify(QStringLiteral("速度の曲線を適用しました"));
        });
    if (!started)
        taskRunner.setJobSeconds(0);
    return started;
}

} // namespace Studio
