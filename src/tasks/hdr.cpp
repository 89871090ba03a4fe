/*
 * Converts an HDR asset to an SDR copy with ffmpeg and moves the video clips that use it over to
 * the copy. convertHdr checks the asset and starts the run, then returns; the rest happens in the
 * completion, which probes the new file, adds it as an asset and commits assets and switched
 * compositions as one edit. The original asset stays in the list.
 */
#include "tasks/mediatasks.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "media/probe.h"
#include "media/tools.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"
#include "tasks/mediaarguments.h"

#include <QDir>

namespace Studio {
namespace {

// compositions with every video clip of hdrId switched to sdrId; the count
// of switched clips into *switched. Sound keeps the original.
QJsonObject switchedToCopy(const QJsonObject& compositions, const QString& hdrId, const QString& sdrId, int* switched)
{
    QJsonObject result = compositions;
    for (auto it = result.begin(); it != result.end(); ++it) {
        QJsonObject composition = it->toObject();
        QJsonArray clips = CompositionView(composition).clips();
        for (auto clip = clips.begin(); clip != clips.end(); ++clip) {
            QJsonObject record = clip->toObject();
            const ClipView view(record);
            // Clips of other types keep pointing at the original and are not counted.
            if (view.assetId() != hdrId || view.type() != QLatin1String("video"))
                continue;
            ClipView::setAssetId(record, sdrId);
            *clip = record;
            // The count is added to, not set, so the caller must start it at 0.
            ++*switched;
        }
        // The Qt JSON values are copies, so each level must be written back: the record into
        // clips, clips into the composition, the composition into the result.
        CompositionView::setClips(composition, clips);
        *it = composition;
    }
    return result;
}

} // namespace

bool MediaTasks::convertHdr(const QString& assetId)
{
    // Asked before anything else, since setting the job length below would disturb the progress of
    // a task already running.
    if (taskRunner.refuseIfBusy())
        return false;
    const QJsonObject asset = assetById(session.document(), assetId);
    const AssetView view(asset);
    if (view.hdr().isEmpty()) {
        session.notify(QStringLiteral("HDR の素材ではありません"));
        return false;
    }
    if (!checkSource(asset))
        return false;
    const QString folder = workflowFolder() + QStringLiteral("/derived");
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + newId() + QStringLiteral("-sdr.mkv");
    // The runner divides ffmpeg's output time by this length: for a 20 second asset,
    // out_time_us=5000000 shows as 0.25. It must be set before the start.
    taskRunner.setJobSeconds(view.duration());

    const RunSnapshot run = snapshot();
    // The completion runs after this method has returned, so it captures its values by copy.
    const bool started = taskRunner.startProcess(
        ffmpegPath(), hdrArguments(view.path(), output), output,
        QStringLiteral("HDR を SDR に変換しています"), [this, run, asset, assetId, output](const QByteArray&) {
            taskRunner.setJobSeconds(0);
            // The asset ids belong to the project the run began in. In another project nothing is
            // applied, and the finished file is kept and named to the user.
            if (!sameProject(run)) {
                session.notify(QStringLiteral("プロジェクトが変わったため変換結果は適用していません。素材ファイル: ") + output);
                return;
            }
            QJsonObject copy = probeMedia(output, nullptr);
            if (copy.isEmpty()) {
                session.notify(QStringLiteral("変換した動画を読み込めませんでした"));
                return;
            }
            const QString copyId = newId();
            AssetView::setId(copy, copyId);
            AssetView::setName(copy, AssetView(asset).name() + QStringLiteral("（SDR）"));
            AssetView::setHdrSource(copy, assetId);
            // Without the HDR entry the copy is refused by the check at the top of convertHdr, so
            // it cannot be converted again.
            copy.remove(AssetView::kHdr);
            for (const QLatin1String key : {AssetView::kTranscript, AssetView::kTags}) {
                if (asset.contains(key))
                    copy.insert(key, asset.value(key));
            }
            // The document is read now, not when the run began, so edits made during the
            // conversion are kept.
            const DocumentView document(session.document());
            QJsonArray assets = document.assets();
            assets.append(copy);
            int switched = 0;
            const QJsonObject compositions = switchedToCopy(document.compositions(), assetId, copyId, &switched);
            const bool kept = session.commitEdit([&] {
                // The undo step is taken before assets and compositions change, so one undo takes
                // back both.
                session.pushUndo();
                session.stopPlayback();
                DocumentView::setAssets(session.editDocument(), assets);
                DocumentView::setCompositions(session.editDocument(), compositions);
                session.registerMedia(false);
                session.markChanged();
            });
            if (!kept) {
                session.registerMedia(false);
                return;
            }
            session.notify(QStringLiteral("HDR を SDR に変換しました（%1 クリップを切り替え）").arg(switched));
        });
    // When the start is refused the completion never runs, so the length has to be cleared here.
    if (!started)
        taskRunner.setJobSeconds(0);
    return started;
}

} // namespace Studio
