/*
 * Replaces a video clip with a still picture taken at the session's current frame. The checks come
 * first, then the frame is decoded from the source and saved as a PNG in the derived folder, and
 * last the new asset and the rebuilt clip list are committed together. Until that commit only
 * local copies of the document's data change, so an early return leaves the document as it was.
 */
#include "tasks/mediatasks.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/linkedclips.h"
#include "document/lookups.h"
#include "media/mediastore.h"
#include "media/probe.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"
#include "tasks/taskrules.h"
#include "tasks/workpaths.h"

#include <QDir>
#include <QImage>

#include <memory>

namespace Studio {
namespace {


// The widest picture a still keeps; the store never enlarges, so narrower
// sources keep their size.
constexpr int kStillWidth = 4096;

} // namespace

bool MediaTasks::freezeFrame(const QString& id)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    qsizetype index = -1;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        // The loop does not stop at a match, so the last clip with this id would win.
        if (json::readText(clips.at(i).toObject().value(ClipView::kId)) == id)
            index = i;
    }
    if (index < 0)
        return false;
    const QJsonObject clip = clips.at(index).toObject();
    const ClipView view(clip);
    if (view.type() != QLatin1String("video") || trackLocked(composition, view.track()))
        return false;
    if (usesAnalysis(clip)) {
        session.notify(QStringLiteral("解析・切り抜き・消去を使用中の映像は、一度書き出して読み込み直してから静止してください"));
        return false;
    }
    // With linked editing on, the partner is dropped from the clip list below, so its track must
    // be unlocked as well. With it off, the partner stays empty and untouched.
    const QJsonObject partner = session.linkedEditing() ? linkedPartner(composition, clip) : QJsonObject();
    if (!partner.isEmpty() && trackLocked(composition, ClipView(partner).track()))
        return false;
    const QJsonObject asset = assetById(session.document(), view.assetId());
    const QString source = AssetView(asset).path();
    if (!isUsableSourceFile(source))
        return false;

    // The source file at full size, never the proxy, through a store of its own.
    QImage still;
    {
        const auto store = std::make_shared<MediaStore>();
        store->setPath(QStringLiteral("frame"), source);
        const double fps = session.fps();
        // The timeline frame is first mapped to a frame for this clip, then to seconds in the
        // source, and clamped before decoding.
        const int frame = freezeFrameFor(clip, session.frame());
        const double seconds = clampRemappedSourceTime(session.document(), clip, clipSourceTime(clip, frame, fps));
        still = store->frame(QStringLiteral("frame"), seconds, kStillWidth);
        // The error is read from the same store that decoded the frame, before the scope ends and
        // lets the store go.
        const QString error = store->lastError();
        if (!error.isEmpty()) {
            session.notify(error);
            return false;
        }
    }
    const QString folder = workflowFolder() + QStringLiteral("/derived");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + newId() + QStringLiteral(".png");
    if (!still.save(file, "PNG"))
        return false;

    QJsonObject record = probeMedia(file, nullptr);
    const QString assetId = newId();
    // The probed record gets its own id here, and the frozen clip refers to it by that id.
    AssetView::setId(record, assetId);
    AssetView::setName(record, json::readText(view.name()) + QStringLiteral("（静止）"));
    QJsonArray assets = DocumentView(session.document()).assets();
    assets.append(record);

    const QString partnerId = ClipView(partner).id();
    QJsonArray rebuilt;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        // The frozen clip takes the old one's place in the array, so the order of the others is
        // kept. The check for an empty partnerId matters: without it, a clip that has no id would
        // be dropped when there is no partner.
        const QJsonObject other = clips.at(i).toObject();
        if (i == index)
            rebuilt.append(frozenClip(other, assetId));
        else if (partnerId.isEmpty() || ClipView(other).id() != partnerId)
            rebuilt.append(other);
    }
    CompositionView::setClips(composition, rebuilt);
    return commitDerivedCopy(assets, composition);
}

} // namespace Studio
