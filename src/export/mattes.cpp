/*
 * Attaches finished analysis results to video clips as edits of the session's document. Both add
 * methods check their input and build the new table before touching anything, then make one
 * committed edit that pushes an undo step, writes the table, gives the media store the file's path
 * and links the clip. The clear methods remove the clip's own keys and leave the table entry in
 * place. The store is held weakly, so an edit goes through without it, while a removal needs the
 * tracking source from setServices.
 */
#include "export/mattes.h"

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

using json::readInt;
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

// False means nothing was changed. Bad arguments are refused silently; a full table and a locked
// track also notify the user.
bool Mattes::addMatte(const QString& clipId, const QString& path, double start, double end, double fps)
{
    const QJsonObject clip = clipIn(session.composition(), clipId);
    const QFileInfo file(path);
    if (readText(clip.value("type")) != QLatin1String("video") || path.isEmpty() || !file.exists()
        || !std::isfinite(start) || !std::isfinite(end) || !(start < end))
        return false;
    QJsonArray mattes = json::readList(session.document().value("mattes"));
    if (mattes.size() >= kMaxMattes) {
        session.notify(QStringLiteral("人物マスクは500個までです"));
        return false;
    }
    // A matte the clip could not point at would sit in the table unused.
    if (trackLocked(session.composition(), readInt(clip.value("track"), 0))) {
        session.notify(QString::fromUtf8(refusals::kTrackLocked));
        return false;
    }

    const QString id = newId();
    // The prefix keeps mattes apart from assets, which addRemoval gives to the same store under
    // their bare ids.
    const QString mediaId = QStringLiteral("matte:") + id;
    const QString absolute = file.absoluteFilePath();
    mattes.append(QJsonObject{{"id", id},
                              {"assetId", clip.value("assetId")},
                              {"path", absolute},
                              {"start", start},
                              {"end", end},
                              {"fps", fps}});
    // The strong pointer is copied into the decoding task below, which keeps the store alive until
    // that task ends.
    const std::shared_ptr<MediaStore> media = services.media.lock();
    return session.commitEdit([&] {
        session.pushUndo();
        session.editDocument()["mattes"] = mattes;
        if (media)
            media->setPath(mediaId, absolute);
        // editClip is given false where the block pushes its own undo step, and true in the clear
        // methods, which push none.
        session.editClip(clipId, [&](QJsonObject& edited) {
            edited["matteId"] = id;
            edited["matteMode"] = QStringLiteral("person");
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
    // The fallbacks are chosen to fail the test below: a missing start or end reads as -1, a
    // missing rate as 0.
    const double start = readNumber(result.value("sourceStart"), -1);
    const double end = readNumber(result.value("sourceEnd"), -1);
    const double fps = readNumber(result.value("fps"), 0);
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(fps) || start < 0 || !(start < end)
        || !(fps > 0))
        return false;

    QString error;
    QJsonObject asset = probeMedia(readText(result.value("path")), &error);
    // The span may exceed the probed duration by one frame: at 25 fps a file of 10 s accepts up to
    // 10.04 s.
    if (asset.isEmpty() || readText(asset.value("type")) != QLatin1String("video")
        || end - start > readNumber(asset.value("duration"), 0) + 1.0 / fps)
        return false;

    const QString assetId = newId();
    asset["id"] = assetId;
    asset["name"] = source.value(QStringLiteral("name")).toString() + QStringLiteral("（LaMa 消去）");
    QJsonArray assets = json::readList(session.document().value("assets"));
    assets.append(asset);
    // Unlike a matte, which the clip names by id, this record is stored on the clip itself; its
    // file becomes an ordinary asset.
    QJsonObject removal{{"assetId", assetId}, {"start", start}, {"end", end}, {"fps", fps}};
    if (result.contains("backends"))
        removal["backends"] = result.value("backends");

    const std::shared_ptr<MediaStore> media = services.media.lock();
    return session.commitEdit([&] {
        session.pushUndo();
        session.editDocument()["assets"] = assets;
        if (media)
            media->setPath(assetId, readText(asset.value("path")));
        session.editClip(clipId, [&](QJsonObject& clip) { clip["removal"] = removal; }, false);
        session.markChanged();
    });
}

void Mattes::clearMatte(const QString& id)
{
    session.editClip(id, [](QJsonObject& clip) {
        clip.remove(QStringLiteral("matteId"));
        clip.remove(QStringLiteral("matteMode"));
    }, true);
}

void Mattes::clearRemoval(const QString& id)
{
    session.editClip(id, [](QJsonObject& clip) { clip.remove(QStringLiteral("removal")); }, true);
}

} // namespace Studio
