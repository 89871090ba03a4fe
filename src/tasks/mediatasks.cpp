#include "tasks/mediatasks.h"

#include "document/cliptime.h"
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
namespace {

using json::readText;

} // namespace

MediaTasks::MediaTasks(EditSession& owningSession, Timeline& placing, QObject* processOwner)
    : session(owningSession)
    , timeline(placing)
    , taskRunner(processOwner)
{
    MediaTaskRunner::Services runnerNeeds;
    runnerNeeds.changed = [this] { announce(); };
    runnerNeeds.notify = [this](const QString& text) { session.notify(text); };
    taskRunner.setServices(runnerNeeds);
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
    const QString path = readText(asset.value("path"));
    if (isUsableSourceFile(path))
        return true;
    session.notify(QString::fromUtf8(refusals::kAssetMissing) + QFileInfo(path).fileName());
    return false;
}

bool MediaTasks::commitDerivedCopy(const QJsonArray& assets, const QJsonObject& composition)
{
    const bool kept = session.commitEdit([&] {
        session.pushUndo();
        session.stopPlayback();
        session.editDocument()["assets"] = assets;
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
    for (const QJsonValue& value : session.document().value("assets").toArray()) {
        const QJsonObject asset = value.toObject();
        const QString path = readText(asset.value("path"));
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
    QJsonArray assets = session.document().value("assets").toArray();
    qsizetype index = -1;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        if (readText(assets.at(i).toObject().value("id")) == id)
            index = i;
    }
    if (index < 0)
        return false;
    const QJsonObject old = assets.at(index).toObject();
    const QString type = readText(old.value("type"));
    if (readText(probe.value("type")) != type) {
        session.notify(QStringLiteral("元の素材と同じ種類のファイルを選択してください"));
        return false;
    }
    const double fps = session.fps();
    if (type != QLatin1String("image")
        && latestSourceUse(session.document(), id, fps) > json::readNumber(probe.value("duration"), 0) + 1.0 / fps) {
        session.notify(QStringLiteral("選択した素材は使用中の区間より短いため再指定できません"));
        return false;
    }
    if (old.value("hasAudio").toBool() && !probe.value("hasAudio").toBool()) {
        session.notify(QStringLiteral("音声を含む素材を選択してください"));
        return false;
    }
    // Proxy fields and tags describe the old file: only the name and the
    // transcript carry over.
    QJsonObject record = probe;
    record["id"] = id;
    record["name"] = old.value("name");
    if (old.contains("transcript"))
        record["transcript"] = old.value("transcript");
    assets[index] = record;
    const bool kept = session.commitEdit([&] {
        session.pushUndo();
        session.stopPlayback();
        session.editDocument()["assets"] = assets;
        session.registerMedia(true);
        session.markChanged();
    });
    if (!kept) {
        session.registerMedia(true);
        return false;
    }
    announce();
    session.notify(QStringLiteral("素材を再指定しました"));
    return true;
}

QUrl MediaTasks::assetSourceUrl(const QString& id) const
{
    const QString path = readText(assetById(session.document(), id).value("path"));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

bool MediaTasks::addAssetRange(const QString& id, double inSeconds, double outSeconds, int track)
{
    // The timeline's range placement shares the range test with this one.
    return timeline.addAssetRange(id, inSeconds, outSeconds, track);
}

} // namespace Studio
