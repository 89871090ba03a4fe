/*
 * Replaces the source of one video clip with a steadied copy made by an external script. The clip
 * is checked, a JSON request is written beside the future output, and the script is started with
 * it. When it ends, the callback probes the output, adds it as a new asset and points the clip at
 * it, reading from second 0 of the copy. The original asset stays in the list, and the clip keeps
 * a record of the settings and of where its source came from.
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
#include "platform/runtimeinterpreter.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"
#include "tasks/mediasearch.h"
#include "tasks/taskrules.h"
#include "tasks/taskmessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace Studio {
namespace {

// The longest source span the script is given, in seconds.
constexpr double kLongestSpan = 1800;

} // namespace

bool MediaTasks::stabilizeClip(const QString& id, int smoothness, const QString& crop, const QString& mode)
{
    // Tested first, because everything after it leads to a new request file and a new process.
    if (taskRunner.refuseIfBusy())
        return false;
    if ((crop != QLatin1String("auto") && crop != QLatin1String("none"))
        || (mode != QLatin1String("smooth") && mode != QLatin1String("lock")))
        return false;
    const QJsonObject clip = clipIn(session.composition(), id);
    if (ClipView(clip).hasTimeRemap()) {
        session.notify(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
        return false;
    }
    if (ClipView(clip).type() != QLatin1String("video")) {
        session.notify(QStringLiteral("手ぶれ補正する動画クリップを選択してください"));
        return false;
    }
    // Tracks, mattes and the like were made for the present source, and this task swaps that
    // source for another file.
    if (usesAnalysis(clip)) {
        session.notify(
            QStringLiteral("解析・切り抜き・消去を使用中の映像は、一度書き出して読み込み直してから手ぶれ補正してください"));
        return false;
    }
    const QString runtime = trackingRuntimeFolder();
    const QString program = platform::runtimeInterpreter(runtime);
    const QString worker = runtime + QStringLiteral("/stabilize.py");
    if (!QFileInfo(program).isFile() || !QFileInfo(worker).isFile()) {
        session.notify(QStringLiteral("手ぶれ補正のエンジンがありません。完全な配布パッケージを使用してください"));
        return false;
    }
    const ClipView view(clip);
    const QJsonObject asset = assetById(session.document(), view.assetId());
    const double fps = session.fps();
    const double start = view.sourceIn();
    // Any number counts as the length here, whole or not, as it always did.
    const double span = json::readNumber(clip.value(ClipView::kDuration), 0) / fps * view.speed();
    // One frame of slack is allowed for rounding at the end of the source. With a 10 second asset
    // at 30 fps and a start of 4, a span of 6.03 passes (10.03 against 10.033) and 6.04 is
    // refused. An empty or negative span is refused here too.
    if (span <= 0 || start + span > AssetView(asset).duration() + 1.0 / fps) {
        session.notify(QString::fromUtf8(taskmessages::kOutsideSource));
        return false;
    }
    // The limit counts source seconds, not timeline length: a 20 minute clip at speed 2 needs 2400
    // seconds and is refused, while exactly 1800 passes.
    if (span > kLongestSpan) {
        session.notify(QStringLiteral("手ぶれ補正は30分までのクリップに使えます"));
        return false;
    }
    if (!checkSource(asset))
        return false;

    const QString folder = workflowFolder() + QStringLiteral("/derived");
    QDir().mkpath(folder);
    // A new id in the name keeps runs apart, so steadying the same clip again doesn't overwrite a
    // copy that is still in use. The request takes the output's name plus ".json".
    const QString output = folder + QLatin1Char('/') + newId() + QStringLiteral("-stabilized.mkv");
    const QString requestPath = output + QStringLiteral(".json");
    QFile request(requestPath);
    const QByteArray text =
        QJsonDocument(stabilizeRequest(ffmpegPath(), asset, output, start, span, fps, smoothness, crop, mode))
            .toJson(QJsonDocument::Indented);
    // The write is buffered, so a full disk may show up only at the flush. Both the byte count and
    // the flush must succeed before the script is told to read the file.
    if (!request.open(QIODevice::WriteOnly | QIODevice::Truncate) || request.write(text) != text.size()
        || !request.flush()) {
        session.notify(QStringLiteral("手ぶれ補正の設定を保存できません"));
        return false;
    }
    request.close();

    const RunSnapshot run = snapshot();
    // Built before the run from the values the script is given, and stored on the clip once the
    // copy is accepted.
    const QJsonObject stabilized{{"smoothness", smoothness},
                                 {"crop", crop},
                                 {"mode", mode},
                                 {"sourceAsset", AssetView(asset).id()},
                                 {"sourceIn", start}};
    // With -I Python runs isolated: it ignores PYTHON environment variables and the user's site
    // folder, so the script sees the packages of its own runtime.
    return taskRunner.startProcess(
        program, {"-I", worker, "--request", requestPath}, output, QStringLiteral("手ぶれを補正しています"),
        [this, run, requestPath, output, asset, id, stabilized](const QByteArray& printed) {
            // The request has served its purpose whatever the outcome, so it goes before the
            // checks that may return early.
            QFile::remove(requestPath);
            // After an edit during the run the clip is left as it is, but the finished video stays
            // on disk and the message gives its path.
            if (!unchanged(run)) {
                session.notify(QStringLiteral("編集中に内容が変わったため手ぶれ補正の結果は適用していません。素材ファイル: ")
                               + output);
                return;
            }
            QJsonObject record = probeMedia(output, nullptr);
            if (record.isEmpty()) {
                session.notify(QStringLiteral("補正した動画を読み込めませんでした"));
                return;
            }
            // The probed record gets its own id and a name derived from the source asset before it
            // joins the list.
            const QString assetId = newId();
            AssetView::setId(record, assetId);
            AssetView::setName(record, AssetView(asset).name() + QStringLiteral("（手ぶれ補正）"));
            QJsonArray assets = DocumentView(session.document()).assets();
            assets.append(record);
            QJsonObject composition = session.composition();
            QJsonArray clips = CompositionView(composition).clips();
            // Iterating gives JSON values, so the clip is changed as a copy and written back
            // through the iterator; without that the edit would be lost. Start, duration and speed
            // are not touched, so the clip keeps its place on the timeline.
            for (auto it = clips.begin(); it != clips.end(); ++it) {
                QJsonObject shown = it->toObject();
                if (ClipView(shown).id() != id)
                    continue;
                ClipView::setAssetId(shown, assetId);
                // A whole zero, as the steadied copy has always been stored.
                shown.insert(ClipView::kSourceIn, 0);
                ClipView::setStabilized(shown, stabilized);
                *it = shown;
            }
            CompositionView::setClips(composition, clips);
            // The asset list and the composition are handed over together, since the clip now
            // names an asset that exists only in the new list.
            if (commitDerivedCopy(assets, composition))
                session.notify(stabilizedMessage(printed));
        });
}

} // namespace Studio
