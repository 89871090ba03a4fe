/*
 * Turns the tracking worker's finished videos into document state: a matte becomes an entry in the
 * document's matte table that the clip points at, and a removal becomes a new asset plus a removal
 * record on the clip. Both add methods run their checks first and then change the document inside
 * a single commitEdit, so a refusal leaves no partial edit. setServices has to supply the tracking
 * source before a removal can be accepted, while the media store is optional. The clear methods
 * take the references off the clip again.
 */
#include "tracking/mattes.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/matterules.h"
#include "document/refusals.h"
#include "media/mediastore.h"
#include "media/probe.h"
#include "project/editsession.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QThreadPool>

#include <cmath>

namespace Studio {

using json::readNumber;
using json::readText;

Mattes::Mattes(EditSession& owner)
    : session(owner)
{
}

void Mattes::setServices(Services value)
{
    services = std::move(value);
}

bool Mattes::addMatte(const QString& clipId, const QString& path, double start, double end, double fps)
{
    const QJsonObject clip = clipIn(session.composition(), clipId);
    const QFileInfo file(path);
    if (ClipView(clip).type() != QLatin1String("video") || path.isEmpty() || !file.exists()
        || !std::isfinite(start) || !std::isfinite(end) || !(start < end))
        return false;
    QJsonArray mattes = DocumentView(session.document()).mattes();
    if (mattes.size() >= kMaxMattes) {
        session.notify(QStringLiteral("人物マスクは500個までです"));
        return false;
    }
    // A matte the clip could not point at would sit in the table unused.
    if (trackLocked(session.composition(), ClipView(clip).track())) {
        session.notify(QString::fromUtf8(refusals::kTrackLocked));
        return false;
    }

    const QString id = newId();
    // The prefix keeps the matte's key in the media store apart from asset ids, which addRemoval
    // registers bare.
    const QString mediaId = QStringLiteral("matte:") + id;
    const QString absolute = file.absoluteFilePath();
    mattes.append(QJsonObject{{"id", id},
                              {"assetId", clip.value(ClipView::kAssetId)},
                              {"path", absolute},
                              {"start", start},
                              {"end", end},
                              {"fps", fps}});
    // The locked pointer is held through the commit, and the background task below takes its own
    // copy, so the store outlives a decode still running when the project lets go of it. With the
    // store gone, the document is edited all the same.
    const std::shared_ptr<MediaStore> media = services.media.lock();
    return session.commitEdit([&] {
        // The undo state is taken before the first change, so one undo takes back the table entry
        // and the clip's reference together.
        session.pushUndo();
        DocumentView::setMattes(session.editDocument(), mattes);
        if (media)
            media->setPath(mediaId, absolute);
        session.editClip(clipId, [&](QJsonObject& edited) {
            ClipView::setMatteId(edited, id);
            ClipView::setMatteMode(edited, QStringLiteral("person"));
        }, false);
        session.markChanged();
        // The first picture is decoded ahead, so the monitor need not wait for it.
        if (media)
            QThreadPool::globalInstance()->start([media, mediaId] { media->frame(mediaId, 0, 512); });
    });
}

bool Mattes::addRemoval(const QString& clipId, const QJsonObject& result)
{
    // Only an analysable video clip (not following, not remapped, not locked,
    // with its asset) takes a removal.
    const QVariantMap source = services.trackingSource ? services.trackingSource(clipId) : QVariantMap();
    if (source.isEmpty())
        return false;
    // Missing members read as -1, -1 and 0, which the check below refuses.
    const double start = readNumber(result.value("sourceStart"), -1);
    const double end = readNumber(result.value("sourceEnd"), -1);
    const double fps = readNumber(result.value("fps"), 0);
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(fps) || start < 0 || !(start < end)
        || !(fps > 0))
        return false;

    QString error;
    // The clean video may be at most one frame shorter than the range it replaces: at 25 fps a 4
    // second range needs a file of 3.96 seconds or more.
    QJsonObject asset = probeMedia(readText(result.value("path")), &error);
    if (asset.isEmpty() || AssetView(asset).type() != QLatin1String("video")
        || end - start > AssetView(asset).duration() + 1.0 / fps)
        return false;

    const QString assetId = newId();
    AssetView::setId(asset, assetId);
    // The source is the clip as a variant map.
    AssetView::setName(asset, source.value(ClipView::kName).toString() + QStringLiteral("（LaMa 消去）"));
    QJsonArray assets = DocumentView(session.document()).assets();
    assets.append(asset);
    QJsonObject removal{{"assetId", assetId}, {"start", start}, {"end", end}, {"fps", fps}};
    if (result.contains("backends"))
        removal["backends"] = result.value("backends");

    const std::shared_ptr<MediaStore> media = services.media.lock();
    return session.commitEdit([&] {
        session.pushUndo();
        DocumentView::setAssets(session.editDocument(), assets);
        if (media)
            media->setPath(assetId, AssetView(asset).path());
        session.editClip(clipId, [&](QJsonObject& clip) { ClipView::setRemoval(clip, removal); }, false);
        session.markChanged();
    });
}

// The table entry and the video file stay; just the clip's two members go.
void Mattes::clearMatte(const QString& id)
{
    session.editClip(id, [](QJsonObject& clip) {
        clip.remove(ClipView::kMatteId);
        clip.remove(ClipView::kMatteMode);
    }, true);
}

// The clean video remains in the asset list.
void Mattes::clearRemoval(const QString& id)
{
    session.editClip(id, [](QJsonObject& clip) { clip.remove(ClipView::kRemoval); }, true);
}

} // namespace Studio
