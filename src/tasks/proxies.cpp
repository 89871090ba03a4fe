#include "tasks/mediatasks.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"
#include "document/lookups.h"
#include "tasks/mediaarguments.h"
#include "tasks/workpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace Studio {
namespace {

using json::readText;

// The identity of a source file a proxy was made from.
struct SourceIdentity {
    qint64 size = 0;
    qint64 modified = 0;
};

SourceIdentity identityOf(const QFileInfo& file)
{
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

} // namespace

bool MediaTasks::createProxy(const QString& id)
{
    const QJsonObject asset = assetById(session.document(), id);
    const QString source = readText(asset.value("path"));
    if (readText(asset.value("type")) != QLatin1String("video") || !isUsableSourceFile(source)) {
        session.notify(QStringLiteral("プロキシを作る動画が見つかりません"));
        return false;
    }
    if (taskRunner.refuseIfBusy())
        return false;
    const QString folder = workflowFolder() + QStringLiteral("/proxies");
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + newId() + QStringLiteral(".mkv");

    const RunSnapshot run = snapshot();
    const SourceIdentity recorded = identityOf(QFileInfo(source));
    taskRunner.presetStatus(QStringLiteral("プロキシを作成しています（最大960px）"));
    return taskRunner.startPass(
        proxyArguments(source, output), json::readNumber(asset.value("duration"), 0), output,
        [this, run, id, source, recorded, output] {
            const QFileInfo now(source);
            const SourceIdentity current = identityOf(now);
            if (!sameProject(run) || readText(assetById(session.document(), id).value("path")) != source
                || !now.isFile() || current.size != recorded.size || current.modified != recorded.modified) {
                session.notify(QStringLiteral("プロジェクトが変わったため生成結果は適用していません"));
                return;
            }
            QJsonArray assets = session.document().value("assets").toArray();
            for (auto it = assets.begin(); it != assets.end(); ++it) {
                QJsonObject record = it->toObject();
                if (readText(record.value("id")) != id)
                    continue;
                record["proxyPath"] = output;
                record["proxySourceSize"] = recorded.size;
                record["proxySourceTime"] = recorded.modified;
                *it = record;
            }
            // One undo step without the validator: the proxy fields are not
            // part of what it checks.
            session.change([&] {
                session.pushUndo();
                session.editDocument()["assets"] = assets;
                proxyEnabled = true;
                session.registerMedia(false);
                session.markChanged();
            }, EditSession::Check::Trusted);
            session.notify(QStringLiteral("プロキシを作成し、軽量プレビューに切り替えました"));
        });
}

QString MediaTasks::effectiveMediaPath(const QJsonObject& asset) const
{
    const QString source = QFileInfo(readText(asset.value("path"))).absoluteFilePath();
    const QString proxy = readText(asset.value("proxyPath"));
    if (proxyEnabled && !proxy.isEmpty()) {
        const QFileInfo proxyInfo(proxy);
        const QFileInfo sourceInfo(source);
        const SourceIdentity current = identityOf(sourceInfo);
        if (proxyInfo.isFile() && sourceInfo.isFile()
            && current.size == qint64(json::readNumber(asset.value("proxySourceSize"), 0))
            && current.modified == qint64(json::readNumber(asset.value("proxySourceTime"), 0)))
            return proxyInfo.absoluteFilePath();
    }
    return source;
}

void MediaTasks::setProxyEnabled(bool value)
{
    if (proxyEnabled == value)
        return;
    proxyEnabled = value;
    announce();
    if (services.mediaPathsChanged)
        services.mediaPathsChanged();
}

} // namespace Studio
