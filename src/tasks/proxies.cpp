/*
 * Renders a lighter copy of a video asset and decides, at each lookup, whether that copy or the
 * source is used. createProxy starts the pass and, once it is done, stores in the asset the copy's
 * path together with the size and modification time of the source. effectiveMediaPath compares
 * those two numbers with the file on disk, so a source that was replaced is used directly again,
 * with nothing to clear. Both depend on proxyEnabled, which createProxy turns on and
 * setProxyEnabled switches.
 */
#include "tasks/mediatasks.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/documentview.h"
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

// The identity of a source file a proxy was made from.
struct SourceIdentity {
    qint64 size = 0;
    qint64 modified = 0;
};

// A missing file has size 0 here, so callers check isFile() beside the comparison.
SourceIdentity identityOf(const QFileInfo& file)
{
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

} // namespace

bool MediaTasks::createProxy(const QString& id)
{
    const QJsonObject asset = assetById(session.document(), id);
    const AssetView view(asset);
    const QString source = view.path();
    if (view.type() != QLatin1String("video") || !isUsableSourceFile(source)) {
        session.notify(QStringLiteral("プロキシを作る動画が見つかりません"));
        return false;
    }
    if (taskRunner.refuseIfBusy())
        return false;
    const QString folder = workflowFolder() + QStringLiteral("/proxies");
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + newId() + QStringLiteral(".mkv");

    // Both are taken before the pass starts. The completion compares them with what it finds then,
    // which exposes a source that was rewritten while the pass was reading it.
    const RunSnapshot run = snapshot();
    const SourceIdentity recorded = identityOf(QFileInfo(source));
    taskRunner.presetStatus(QStringLiteral("プロキシを作成しています（最大960px）"));
    return taskRunner.startPass(
        proxyArguments(source, output), view.duration(), output,
        [this, run, id, source, recorded, output] {
            const QFileInfo now(source);
            const SourceIdentity current = identityOf(now);
            const QJsonObject stored = assetById(session.document(), id);
            // The asset is looked up again by id: it may have been removed or pointed at another
            // path during the pass, and the copy would then show the wrong picture.
            if (!sameProject(run) || AssetView(stored).path() != source
                || !now.isFile() || current.size != recorded.size || current.modified != recorded.modified) {
                session.notify(QStringLiteral("プロジェクトが変わったため生成結果は適用していません"));
                return;
            }
            // Read afresh, not captured at the start, so that changes made to the assets during
            // the pass are kept.
            QJsonArray assets = DocumentView(session.document()).assets();
            for (auto it = assets.begin(); it != assets.end(); ++it) {
                QJsonObject record = it->toObject();
                if (AssetView(record).id() != id)
                    continue;
                AssetView::setProxyPath(record, output);
                AssetView::setProxySourceSize(record, recorded.size);
                AssetView::setProxySourceTime(record, recorded.modified);
                *it = record;
            }
            // One undo step without the validator: the proxy fields are not
            // part of what it checks.
            session.change([&] {
                session.pushUndo();
                DocumentView::setAssets(session.editDocument(), assets);
                proxyEnabled = true;
                session.registerMedia(false);
                session.markChanged();
            }, EditSession::Check::Trusted);
            session.notify(QStringLiteral("プロキシを作成し、軽量プレビューに切り替えました"));
        });
}

QString MediaTasks::effectiveMediaPath(const QJsonObject& asset) const
{
    const AssetView view(asset);
    const QString source = QFileInfo(view.path()).absoluteFilePath();
    const QString proxy = view.proxyPath();
    if (proxyEnabled && !proxy.isEmpty()) {
        const QFileInfo proxyInfo(proxy);
        const QFileInfo sourceInfo(source);
        const SourceIdentity current = identityOf(sourceInfo);
        // Size and time must both match to the byte and millisecond; otherwise the source path is
        // returned.
        if (proxyInfo.isFile() && sourceInfo.isFile()
            && current.size == qint64(view.proxySourceSize())
            && current.modified == qint64(view.proxySourceTime()))
            return proxyInfo.absoluteFilePath();
    }
    return source;
}

void MediaTasks::setProxyEnabled(bool value)
{
    // Setting the same value again must not announce a change or make listeners reload their
    // paths.
    if (proxyEnabled == value)
        return;
    proxyEnabled = value;
    announce();
    if (services.mediaPathsChanged)
        services.mediaPathsChanged();
}

} // namespace Studio
