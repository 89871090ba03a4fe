/*
 * Joins the runner's single task slot to the edit session: runner changes go out as
 * workflowChanged and runner messages go to the session. Document changes are prepared on a copy
 * of the asset array and then written inside one commitEdit, so a refusal leaves only the media
 * registration to be put back. Snapshots taken when a run starts are compared with the session
 * later to tell whether its result still applies.
 */
#include "tasks/mediatasks.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/refusals.h"
#include "edit/timeline.h"
#include "media/probe.h"
#include "project/editsession.h"
#include "project/paths.h"
#include "tasks/mediasearch.h"
#include "tasks/taskrules.h"
#include "tasks/workpaths.h"

#include <QFileInfo>

namespace Studio {

MediaTasks::MediaTasks(EditSession& owningSession, Timeline& placing, QObject* processOwner)
    : session(owningSession)
    , timeline(placing)
    , taskRunner(processOwner)
{
    MediaTaskRunner::Services runnerNeeds;
    // Both callbacks capture this, so the object has to stay at its address; the deleted copy
    // operations in the class ensure that.
    runnerNeeds.changed = [this] { announce(); };
    runnerNeeds.notify = [this](const QString& text) { session.notify(text); };
    taskRunner.setServices(runnerNeeds);
    // Lets the session carry tags across when it restores a document. It is a free function with
    // no captured state, so it does not depend on this object's lifetime.
    session.setRestoreCarry(carryTags);
}

void MediaTasks::setServices(Services given)
{
    services = std::move(given);
}

void MediaTasks::announce()
{
    if (services.workflowChanged)
        services.workflowChanged();
}

void MediaTasks::cancelMediaTask()
{
    taskRunner.cancel();
}

MediaTasks::RunSnapshot MediaTasks::snapshot() const
{
    // The order must follow RunSnapshot's members: generation and revision are both int, so
    // swapping them would still compile and make the later comparisons wrong.
    return {session.documentGeneration(), session.revision(), session.currentComposition()};
}

bool MediaTasks::sameProject(const RunSnapshot& run) const
{
    return run.generation == session.documentGeneration();
}

bool MediaTasks::unchanged(const RunSnapshot& run) const
{
    return sameProject(run) && run.revision == session.revision() && run.composition == session.currentComposition();
}

bool MediaTasks::checkSource(const QJsonObject& asset)
{
    // A project from elsewhere could name a URL, a device or a FIFO here.
    const QString path = AssetView(asset).path();
    if (isUsableSourceFile(path))
        return true;
    // Names only the file, not its folder.
    session.notify(QString::fromUtf8(refusals::kAssetMissing) + QFileInfo(path).fileName());
    return false;
}

bool MediaTasks::commitDerivedCopy(const QJsonArray& assets, const QJsonObject& composition)
{
    const bool kept = session.commitEdit([&] {
        // Taken before the document is touched, so the undo step holds the state without the new
        // assets and composition.
        session.pushUndo();
        session.stopPlayback();
        DocumentView::setAssets(session.editDocument(), assets);
        session.storeComposition(composition);
        session.registerMedia(false);
        session.markChanged();
    });
    // The media store learnt the refused document's files: back to the kept ones.
    if (!kept)
        session.registerMedia(false);
    return kept;
}

// ------------------------------------------------ missing media and relinking

QVariantList MediaTasks::missingAssets() const
{
    QVariantList missing;
    for (const QJsonValue& value : DocumentView(session.document()).assets()) {
        const QJsonObject asset = value.toObject();
        const QString path = AssetView(asset).path();
        // A record without a path counts as missing, and so does a path that now leads to a
        // folder.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            missing.append(asset.toVariantMap());
    }
    return missing;
}

bool MediaTasks::replaceAssetFile(const QString& id, const QString& file)
{
    const QString path = localFilePath(file);
    QString error;
    const QJsonObject probe = probeMedia(path, &error);
    if (probe.isEmpty()) {
        session.notify(error);
        return false;
    }
    QJsonArray assets = DocumentView(session.document()).assets();
    // Stays -1 for an unknown id, which ends the call without a message. The loop runs to the end,
    // so the last of several records with the same id would be the one replaced.
    qsizetype index = -1;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        if (json::readText(assets.at(i).toObject().value(AssetView::kId)) == id)
            index = i;
    }
    if (index < 0)
        return false;
    const QJsonObject old = assets.at(index).toObject();
    const AssetView was(old);
    const AssetView found(probe);
    const QString type = was.type();
    if (found.type() != type) {
        session.notify(QStringLiteral("元の素材と同じ種類のファイルを選択してください"));
        return false;
    }
    const double fps = session.fps();
    // Images skip this test, having no length to run out of. Others may fall short by one project
    // frame: at 25 fps a use up to 10.00 s accepts a 9.97 s file (limit 10.01) but refuses one of
    // 9.95 s (limit 9.99).
    if (type != QLatin1String("image")
        && latestSourceUse(session.document(), id, fps) > found.duration() + 1.0 / fps) {
        session.notify(QStringLiteral("選択した素材は使用中の区間より短いため再指定できません"));
        return false;
    }
    // Refused in one direction only: a file that adds sound is accepted, but one that loses it
    // could leave clips silent.
    if (was.hasAudio() && !found.hasAudio()) {
        session.notify(QStringLiteral("音声を含む素材を選択してください"));
        return false;
    }
    // Proxy fields and tags describe the old file: only the name and the
    // transcript carry over.
    QJsonObject record = probe;
    // Clips refer to their asset by id, so keeping the old id makes them show the new file without
    // being edited themselves.
    AssetView::setId(record, id);
    // Copied as stored, whatever its type; a missing name leaves none.
    record.insert(AssetView::kName, old.value(AssetView::kName));
    if (old.contains(AssetView::kTranscript))
        record.insert(AssetView::kTranscript, old.value(AssetView::kTranscript));
    assets[index] = record;
    const bool kept = session.commitEdit([&] {
        session.pushUndo();
        session.stopPlayback();
        DocumentView::setAssets(session.editDocument(), assets);
        session.registerMedia(true);
        session.markChanged();
    });
    if (!kept) {
        session.registerMedia(true);
        return false;
    }
    // Reached only after the document accepted the change, so a refused relink neither announces
    // nor reports success.
    announce();
    session.notify(QStringLiteral("素材を再指定しました"));
    return true;
}

// Takes the record's own path and not its proxy, so the URL names the original file even while
// proxies are on. An asset without a path gives an empty URL.
QUrl MediaTasks::assetSourceUrl(const QString& id) const
{
    const QJsonObject asset = assetById(session.document(), id);
    const QString path = AssetView(asset).path();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

bool MediaTasks::addAssetRange(const QString& id, double inSeconds, double outSeconds, int track)
{
    // The timeline's range placement shares the range test with this one.
    return timeline.addAssetRange(id, inSeconds, outSeconds, track);
}

} // namespace Studio
