/*
 * Finds out what can be seen in video assets by running an external script on one asset at a time,
 * and stores the answer as tags on the asset. Requests made while a task is running wait in
 * queuedTags; a run that ends with stored tags starts the next one. The callback looks the asset
 * up again by id, because the document may have been edited during the run. The search over the
 * media is passed on to searchAssets.
 */
#include "tasks/mediatasks.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/refusals.h"
#include "media/tools.h"
#include "platform/runtimeinterpreter.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"
#include "tasks/mediasearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace Studio {
namespace {

bool isVideo(const QJsonObject& asset)
{
    return AssetView(asset).type() == QLatin1String("video");
}

} // namespace

bool MediaTasks::analyzeAssetContent(const QString& assetId)
{
    // True here means accepted, not started. The id is queued unchecked; whether it names a video
    // is tested when its turn comes.
    if (busy()) {
        queuedTags.append(assetId);
        session.notify(QStringLiteral("ほかの処理が終わったら調べます"));
        return true;
    }
    const QJsonObject asset = assetById(session.document(), assetId);
    if (!isVideo(asset)) {
        session.notify(QStringLiteral("映っている物を調べられるのは動画の素材です"));
        return false;
    }
    const QString runtime = trackingRuntimeFolder();
    const QString program = platform::runtimeInterpreter(runtime);
    const QString worker = runtime + QStringLiteral("/tags.py");
    // The interpreter, the script and the network file must all be present; otherwise the run is
    // refused before a request is written.
    if (!QFileInfo(program).isFile() || !QFileInfo(worker).isFile()
        || !QFileInfo(runtime + QStringLiteral("/yolo26m.onnx")).isFile()) {
        session.notify(QString::fromUtf8(refusals::kNoAnalysisEngine));
        return false;
    }
    const QString folder = workflowFolder() + QStringLiteral("/derived");
    QDir().mkpath(folder);
    const QString requestPath = folder + QLatin1Char('/') + newId() + QStringLiteral("-tags.json");
    QFile request(requestPath);
    if (!request.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const AssetView view(asset);
    const QString path = view.path();
    request.write(QJsonDocument(QJsonObject{{"ffmpeg", ffmpegPath()},
                                            {"input", path},
                                            {"duration", view.duration()},
                                            {"width", view.width()},
                                            {"height", view.height()}})
                      .toJson(QJsonDocument::Indented));
    request.close();
    // Clears the seconds that an earlier task may have set, since this one gives none.
    taskRunner.setJobSeconds(0);

    // The generation and the path are remembered instead of a snapshot: tags belong to the asset,
    // so the callback checks that the document and the file are still the same.
    const int generation = session.documentGeneration();
    return taskRunner.startProcess(
        program, {"-I", worker, "--request", requestPath}, {},
        QStringLiteral("「") + view.name() + QStringLiteral("」に映っている物を調べています"),
        [this, requestPath, generation, assetId, path](const QByteArray& printed) {
            QFile::remove(requestPath);
            if (generation != session.documentGeneration())
                return;
            // A relink pointed the asset at another file meanwhile: the result
            // describes a file the project no longer shows.
            QJsonArray assets = DocumentView(session.document()).assets();
            // The position is searched afresh, as assets may have been added or removed meanwhile.
            // It stays -1 when the asset is gone.
            qsizetype index = -1;
            for (qsizetype i = 0; i < assets.size(); ++i) {
                if (json::readText(assets.at(i).toObject().value(AssetView::kId)) == assetId)
                    index = i;
            }
            if (index < 0 || json::readText(assets.at(index).toObject().value(AssetView::kPath)) != path)
                return;
            QJsonObject result;
            if (!workerResult(printed, &result)) {
                session.notify(QStringLiteral("映っている物を調べられませんでした"));
                return;
            }
            const QJsonArray tags = tagsFromResult(result);
            // The tags go into the asset as it is now, not into the copy taken before the run, so
            // other changes made to it in the meantime survive.
            QJsonObject tagged = assets.at(index).toObject();
            AssetView::setTags(tagged, tags);
            assets[index] = tagged;
            // Unlike the scene edit, this change pushes no undo step.
            session.change([&] {
                DocumentView::setAssets(session.editDocument(), assets);
                session.markChanged();
            }, EditSession::Check::Trusted);
            session.notify(tagsMessage(tags));
            // Comes last, after the tags are stored, because the next run may start at once.
            analyzeNextQueued();
        });
}

// Takes the oldest id off the queue and tries to start it. Call it when no task is running:
// otherwise analyzeAssetContent would put the id back at the end of the queue. False means that
// the queue was empty or the start failed.
bool MediaTasks::analyzeNextQueued()
{
    if (queuedTags.isEmpty())
        return false;
    return analyzeAssetContent(queuedTags.takeFirst());
}

// Queues the videos that have no tags yet and returns how many were added. The presence of the key
// decides, so a video whose analysis found nothing counts as done. With three videos, one of them
// tagged, the result is 2: if nothing is running, one starts at once and the other waits.
int MediaTasks::analyzeAllAssets()
{
    int counted = 0;
    for (const QJsonValue& value : DocumentView(session.document()).assets()) {
        const QJsonObject asset = value.toObject();
        if (isVideo(asset) && !asset.contains(AssetView::kTags)) {
            queuedTags.append(AssetView(asset).id());
            ++counted;
        }
    }
    if (counted == 0) {
        session.notify(QStringLiteral("調べる動画はありません（すべて調べ済みです）"));
        return 0;
    }
    if (!busy())
        analyzeNextQueued();
    return counted;
}

QVariantList MediaTasks::searchMedia(const QString& text)
{
    return searchAssets(session.document(), text);
}

} // namespace Studio
