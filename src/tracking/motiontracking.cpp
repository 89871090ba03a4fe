/*
 * Keeps motion tracks, follow bindings and privacy regions in the clips of the open project.
 * trackingSource decides whether a clip can be analysed and describes what its pictures depend on;
 * the two add methods ask it first and then store their tracks through storeTracks, which
 * validates a trial copy of the document before the real edit. followMotion accepts just those
 * tracks that motionTracks lists, and setPrivacy tidies its input before checking it. Methods that
 * report success compare the session's revision before and after editClip, so an edit that changed
 * nothing counts as a failure.
 */
#include "tracking/motiontracking.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/keyframevalue.h"
#include "document/lookups.h"
#include "document/motiondata.h"
#include "document/motiontracks.h"
#include "document/privacyregions.h"
#include "project/editsession.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readText;

// Limit on a follow offset in either direction.
constexpr double kMaxOffset = 100000;

} // namespace

MotionTracking::MotionTracking(EditSession& owner)
    : session(owner)
{
}

// The returned map is the clip's own members plus the asset, composition, fps, epoch and file
// facts. It is meant to be compared as a whole: a later snapshot that differs in one member means
// the analysed pictures may have changed. An empty map means the clip cannot be analysed.
QVariantMap MotionTracking::trackingSource(const QString& id)
{
    const QJsonObject composition = session.composition();
    QJsonObject clip;
    for (const QJsonValue& value : CompositionView(composition).clips()) {
        const QJsonObject candidate = value.toObject();
        const ClipView view(candidate);
        if (view.id() == id && view.type() == QLatin1String("video") && !candidate.contains(ClipView::kFollow)
            && !view.hasTimeRemap()) {
            clip = candidate;
            break;
        }
    }
    // An id that was not found, or that belongs to a clip of another type, a following clip or a
    // remapped one, arrives here as an empty clip.
    if (clip.isEmpty() || trackLocked(composition, ClipView(clip).track()))
        return {};
    QJsonObject asset;
    for (const QJsonValue& value : DocumentView(session.document()).assets()) {
        // The members as stored: an asset is the clip's only by an equal id.
        if (value.toObject().value(AssetView::kId) == clip.value(ClipView::kAssetId)) {
            asset = value.toObject();
            break;
        }
    }
    if (asset.isEmpty())
        return {};
    // Tagging and transcription may finish while an analysis runs; neither
    // changes the pictures, so neither may discard its result.
    asset.remove(AssetView::kTags);
    asset.remove(AssetView::kTranscript);

    // What decides the pictures the clip shows; its animation and regions do
    // not, so editing them leaves a running analysis valid.
    for (const QLatin1String key :
         {ClipView::kMotionTracks, ClipView::kKeyframes, ClipView::kParams, ClipView::kPrivacy})
        clip.remove(key);
    QVariantMap snapshot = clip.toVariantMap();
    snapshot.insert(QStringLiteral("asset"), asset.toVariantMap());
    snapshot.insert(QStringLiteral("composition"), session.currentComposition());
    snapshot.insert(QStringLiteral("fps"), session.fps());
    snapshot.insert(QStringLiteral("epoch"), session.documentGeneration());
    const QFileInfo file(AssetView(asset).path());
    // Size and modification time make a file replaced on disk under the same path count as a
    // change. A missing file gives 0 for both instead of failing.
    snapshot.insert(QStringLiteral("fileSize"), file.isFile() ? qint64(file.size()) : qint64(0));
    snapshot.insert(QStringLiteral("fileModified"),
                    file.exists() ? file.lastModified().toMSecsSinceEpoch() : qint64(0));
    return snapshot;
}

// Covers the current composition alone, so followMotion, which looks its source up here, cannot
// bind to a track in another one.
QVariantList MotionTracking::motionTracks()
{
    QVariantList entries;
    const QJsonObject composition = session.composition();
    for (const QJsonValue& value : CompositionView(composition).clips()) {
        const QJsonObject clip = value.toObject();
        const ClipView view(clip);
        for (const QJsonValue& entry : view.motionTracks()) {
            const QJsonObject track = entry.toObject();
            entries.append(QVariantMap{
                {QStringLiteral("sourceId"), view.id()},
                {QStringLiteral("trackId"), readText(track.value("id"))},
                {QStringLiteral("label"), readText(view.name()) + QStringLiteral(" / ") + readText(track.value("name"))},
                {QStringLiteral("lost"), readInt(track.value("lost"), 0)},
            });
        }
    }
    return entries;
}

// The clip passed in serves to build the trial document; the real edit sets the same tracks and
// regions on the stored clip. Both lists replace what the clip had, so callers must pass the
// existing entries along with the new ones. An empty region list means "leave the regions alone"
// and cannot be used to clear them.
bool MotionTracking::storeTracks(const QJsonObject& clip, const QJsonArray& tracks, const QJsonArray& regions)
{
    QJsonObject edited = clip;
    ClipView::setMotionTracks(edited, tracks);
    if (!regions.isEmpty())
        ClipView::setPrivacy(edited, regions);

    // The check runs on the document the change would make, so a refusal can
    // say why before anything is touched.
    QJsonObject candidate = session.document();
    // Qt's JSON values are copies, so each level taken out here has to be written back in turn:
    // clips into the composition, the composition into the table, the table into the candidate.
    // Leaving one out would validate the unchanged document.
    QJsonObject compositions = DocumentView(candidate).compositions();
    QJsonObject composition = json::readObject(compositions.value(session.currentComposition()));
    QJsonArray clips = CompositionView(composition).clips();
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (readText(clips.at(i).toObject().value(ClipView::kId)) == ClipView(clip).id()) {
            clips[i] = edited;
            break;
        }
    }
    CompositionView::setClips(composition, clips);
    compositions[session.currentComposition()] = composition;
    DocumentView::setCompositions(candidate, compositions);
    QString error;
    if (!validateMotionData(candidate, &error)) {
        session.notify(error);
        return false;
    }

    // The revision moves when the edit takes effect, which is how a refused or empty edit is told
    // from a stored one.
    const int revision = session.revision();
    session.editClip(ClipView(clip).id(), [&](QJsonObject& stored) {
        ClipView::setMotionTracks(stored, tracks);
        if (!regions.isEmpty())
            ClipView::setPrivacy(stored, regions);
    }, true);
    return session.revision() != revision;
}

// The result is stored as it came, except that its id and name are replaced. With two tracks on
// the clip and a result whose method is "csrt" and which has no model string, the name is "CSRT
// #3".
bool MotionTracking::addMotionTrack(const QString& clipId, const QJsonObject& result)
{
    if (trackingSource(clipId).isEmpty())
        return false;
    const QJsonObject clip = findClip(session.document(), clipId);
    QJsonArray tracks = ClipView(clip).motionTracks();
    const QJsonValue model = result.value("model");
    const QString base = model.isString() ? model.toString() : readText(result.value("method")).toUpper();
    QJsonObject track = result;
    track["id"] = newId();
    track["name"] = base + QStringLiteral(" #") + QString::number(tracks.size() + 1);
    tracks.append(track);
    return storeTracks(clip, tracks, {});
}

QStringList MotionTracking::addMotionTracks(const QString& clipId, const QJsonArray& results, const QString& name,
                                            bool privacy)
{
    if (trackingSource(clipId).isEmpty() || results.isEmpty())
        return {};
    const QJsonObject clip = findClip(session.document(), clipId);
    QJsonArray tracks = ClipView(clip).motionTracks();
    // The list starts from the regions the clip already has, because storeTracks replaces the
    // whole list. With 6 regions and 4 new faces, the first two faces take the slots up to eight
    // and the other two become tracks alone.
    QJsonArray regions = ClipView(clip).privacy();
    QStringList ids;
    for (const QJsonValue& value : results) {
        QJsonObject track = value.toObject();
        const QString id = newId();
        track["id"] = id;
        // The count includes tracks appended in this loop, so numbers run on: two stored tracks
        // make the new ones #3, #4 and so on.
        track["name"] = name + QStringLiteral(" #") + QString::number(tracks.size() + 1);
        tracks.append(track);
        ids.append(id);
        // Faces past the last region slot keep their track, without a mosaic.
        if (privacy && regions.size() < kMaxPrivacyRegions) {
            // The region is tied to its track by trackId. Its own box is centred in the picture:
            // 0.4 + 0.2 / 2 = 0.5 on both axes.
            regions.append(QJsonObject{{"id", newId()},
                                       {"style", "mosaic"},
                                       {"shape", "ellipse"},
                                       {"strength", 24},
                                       {"feather", 0.3},
                                       {"padding", 0.3},
                                       {"smoothing", 2},
                                       {"hold", true},
                                       {"trackId", id},
                                       {"x", 0.4},
                                       {"y", 0.4},
                                       {"w", 0.2},
                                       {"h", 0.2}});
        }
    }
    return storeTracks(clip, tracks, regions) ? ids : QStringList();
}

// Binds target to a track of another clip. The pair must be listed in the current composition,
// which also rejects a track that has been deleted since the caller read the list.
bool MotionTracking::followMotion(const QString& target, const QString& source, const QString& track, double offsetX,
                                  double offsetY, double anchor, int smoothing, bool hold)
{
    bool listed = false;
    for (const QVariant& entry : motionTracks()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("sourceId")).toString() == source
            && map.value(QStringLiteral("trackId")).toString() == track) {
            listed = true;
            break;
        }
    }
    if (!listed || source == target)
        return false;
    const QJsonObject clip = findClip(session.document(), target);
    const ClipView view(clip);
    // A clip that has tracks cannot follow, and trackingSource turns away clips that do, so these
    // methods never give one clip both roles and no chain of followers can form.
    if (clip.isEmpty() || view.type() == QLatin1String("audio") || !view.motionTracks().isEmpty())
        return false;
    // The finite checks are needed beside the ranges: a comparison with NaN is false, so NaN would
    // pass the limits on its own.
    if (!std::isfinite(offsetX) || !std::isfinite(offsetY) || !std::isfinite(anchor) || std::abs(offsetX) > kMaxOffset
        || std::abs(offsetY) > kMaxOffset || std::abs(anchor) > 0.5 || smoothing < 0 || smoothing > 15)
        return false;

    // The clip's own position when first bound is kept as the reference, so a
    // second binding does not jump by whatever the clip was moved since.
    const QJsonObject old = view.follow();
    double referenceX = 0;
    double referenceY = 0;
    if (!old.isEmpty()) {
        referenceX = readNumber(old.value("referenceX"), 0);
        referenceY = readNumber(old.value("referenceY"), 0);
    } else {
        // On a first binding the position is evaluated at the playhead, converted to the clip's
        // own frames, so an animated clip takes the value it has at that moment.
        const double local = view.localFrame(double(session.frame()));
        referenceX = paramValueAt(clip, QStringLiteral("x"), local, 0);
        referenceY = paramValueAt(clip, QStringLiteral("y"), local, 0);
    }
    const QJsonObject binding{{"sourceId", source},   {"trackId", track},       {"offsetX", offsetX},
                              {"offsetY", offsetY},   {"anchor", anchor},       {"smoothing", smoothing},
                              {"hold", hold},         {"referenceX", referenceX}, {"referenceY", referenceY}};
    const int revision = session.revision();
    session.editClip(target, [&](QJsonObject& edited) { ClipView::setFollow(edited, binding); }, true);
    return session.revision() != revision;
}

// The stored reference position goes with the binding, so a later followMotion reads a new one
// from the clip.
void MotionTracking::detachMotion(const QString& target)
{
    // editClip takes no step for an unchanged clip.
    session.editClip(target, [](QJsonObject& edited) { edited.remove(ClipView::kFollow); }, true);
}

QVariantList MotionTracking::privacyRegions(const QVariantMap& clip, double frame)
{
    return evaluatePrivacy(session.document(), QJsonObject::fromVariantMap(clip), frame).toVariantList();
}

// Replaces the clip's whole region list. The regions are normalised, checked on a copy of the clip
// and then stored; a failed check shows its message and leaves the document alone. Storing a list
// equal to the present one returns false without a message.
bool MotionTracking::setPrivacy(const QString& id, const QVariantList& regions)
{
    QJsonArray normalised;
    for (const QVariant& value : regions) {
        QJsonObject region = QJsonObject::fromVariantMap(value.toMap());
        if (readText(region.value("id")).isEmpty())
            region["id"] = newId();
        // A member that is present but not a number becomes 0 and is left to the validation; a
        // missing one stays missing.
        for (const char* key : {"strength", "feather", "padding", "x", "y", "w", "h", "smoothing"}) {
            const QLatin1String name(key);
            if (region.contains(name))
                region[name] = readNumber(region.value(name), 0);
        }
        // Smoothing is kept whole: 3.7 becomes 3, and a missing value becomes 2.
        region["smoothing"] = region.contains(QLatin1String("smoothing"))
                                  ? std::floor(region.value("smoothing").toDouble())
                                  : 2.0;
        if (!region.contains(QLatin1String("trackId")))
            region["trackId"] = QString();
        // A missing or non-boolean hold counts as true.
        if (!region.value("hold").isBool())
            region["hold"] = true;
        normalised.append(region);
    }

    QJsonObject clip = findClip(session.document(), id);
    if (clip.isEmpty())
        return false;
    ClipView::setPrivacy(clip, normalised);
    QString error;
    if (!validatePrivacy(clip, &error)) {
        session.notify(error);
        return false;
    }
    const int revision = session.revision();
    session.editClip(id, [&](QJsonObject& edited) {
        // An empty list removes the member, so a cleared clip looks the same as one that was given
        // no regions.
        if (normalised.isEmpty())
            edited.remove(ClipView::kPrivacy);
        else
            ClipView::setPrivacy(edited, normalised);
    }, true);
    return session.revision() != revision;
}

} // namespace Studio
