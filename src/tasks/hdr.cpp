#include "tasks/mediatasks.h"

#include "document/cliptime.h"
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

using json::readText;

// compositions with every video clip of hdrId switched to sdrId; the count
// of switched clips into *switched. Sound keeps the original.
QJsonObject switchedToCopy(const QJsonObject& compositions, const QString& hdrId, const QString& sdrId, int* switched)
{
    QJsonObject result = compositions;
    for (auto it = result.begin(); it != result.end(); ++it) {
        QJsonObject composition = it->toObject();
        QJsonArray clips = composition.value("clips").toArray();
        for (auto clip = clips.begin(); clip != clips.end(); ++clip) {
            QJsonObject record = clip->toObject();
            if (readText(record.value("assetId")) != hdrId || readText(record.value("type")) != QLatin1String("video"))
                continue;
            record["assetId"] = sdrId;
            *clip = record;
            ++*switched;
        }
        composition["clips"] = clips;
        *it = composition;
    }
    return result;
}

} // namespace

bool MediaTasks::convertHdr(const QString& assetId)
{
    if (taskRunner.refuseIfBusy())
        return false;
    const QJsonObject asset = assetById(session.document(), assetId);
    if (readText(asset.value("hdr")).isEmpty()) {
        session.notify(QStringLiteral("HDR の素材ではありません"));
        return false;
    }
    if (!checkSource(asset))
        return false;
    const QString folder = workflowFolder() + QStringLiteral("/derived");
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + newId() + QStringLiteral("-sdr.mkv");
    taskRunner.setJobSeconds(json::readNumber(asset.value("duration"), 0));

    const RunSnapshot run = snapshot();
    const bool started = taskRunner.startProcess(
        ffmpegPath(), hdrArguments(readText(asset.value("path")), output), output,
        QStringLiteral("HDR を SDR に変換しています"), [this, run, asset, assetId, output](const QByteArray&) {
            taskRunner.setJobSeconds(0);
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
            copy["id"] = copyId;
            copy["name"] = readText(asset.value("name")) + QStringLiteral("（SDR）");
            copy["hdrSource"] = assetId;
            copy.remove(QStringLiteral("hdr"));
            for (const char* key : {"transcript", "tags"}) {
                if (asset.contains(QLatin1String(key)))
                    copy[QLatin1String(key)] = asset.value(QLatin1String(key));
            }
            QJsonArray assets = session.document().value("assets").toArray();
            assets.append(copy);
            int switched = 0;
            const QJsonObject compositions =
                switchedToCopy(session.document().value("compositions").toObject(), assetId, copyId, &switched);
            const bool kept = session.commitEdit([&] {
                session.pushUndo();
                session.stopPlayback();
                session.editDocument()["assets"] = assets;
                session.editDocument()["compositions"] = compositions;
                session.registerMedia(false);
                session.markChanged();
            });
            if (!kept) {
                session.registerMedia(false);
                return;
            }
            session.notify(QStringLiteral("HDR を SDR に変換しました（%1 クリップを切り替え）").arg(switched));
        });
    if (!started)
        taskRunner.setJobSeconds(0);
    return started;
}

} // namespace Studio
