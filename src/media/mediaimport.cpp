/*
 * Turns files into asset records of the project and, where asked, into clips on the timeline. The
 * imports work on local copies of the asset list or composition and write them back inside one
 * session.change call, which starts with pushUndo and ends with markChanged. A media path goes to
 * the media store as well as into the document, and the two must agree. probeFiles does the shared
 * work of importFiles and importAndPlace, while cloud files and subtitles take their own way.
 */
#include "media/mediaimport.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/refusals.h"
#include "document/srtcues.h"
#include "document/trackchoice.h"
#include "media/mediastore.h"
#include "media/probe.h"
#include "platform/diagnostics.h"
#include "platform/inputfile.h"
#include "project/editsession.h"
#include "project/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace Studio {

namespace {

constexpr qint64 kMaxSubtitleBytes = 4194304;
constexpr int kMaxClipText = 16384;

// Compares paths exactly, letter case included; an empty object means no asset has the path.
QJsonObject assetByPath(const QJsonArray& assets, const QString& path)
{
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        if (AssetView(asset).path() == path)
            return asset;
    }
    return {};
}

// At most count UTF-16 units, never ending inside a surrogate pair.
QString leftWhole(const QString& text, int count)
{
    if (text.size() <= count)
        return text;
    // Cutting after a high surrogate would leave half a character. With count 30 and a pair at
    // indexes 29 and 30, the result has 29 units.
    if (count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

} // namespace

QString filePathFromVariant(const QVariant& entry)
{
    // Variants can arrive wrapped in variants and are opened first, or the URL test below would
    // miss a wrapped URL. A URL that is not local is returned as its full text.
    QVariant value = entry;
    while (value.metaType().id() == QMetaType::QVariant)
        value = value.value<QVariant>();
    if (value.metaType().id() == QMetaType::QUrl) {
        const QUrl url = value.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : url.toString();
    }
    return localFilePath(value.toString());
}

MediaImport::MediaImport(EditSession& owner, MediaStore& mediaStore)
    : session(owner)
    , store(mediaStore)
{
}

void MediaImport::setServices(Services given)
{
    services = std::move(given);
}

// Extends assets, the caller's copy of the list, with what is new. records holds what the caller
// may place, added only the new assets; a failed file adds its message to errors and the rest go
// on. The same new file given twice with reuse set yields two entries in records but one in added,
// because the second finds the first in assets.
MediaImport::Probed MediaImport::probeFiles(const QVariantList& files, QJsonArray& assets, bool reuse)
{
    Probed probed;
    for (const QVariant& entry : files) {
        const QString path = filePathFromVariant(entry);
        QString error;
        QJsonObject record = probeMedia(path, &error);
        if (record.isEmpty()) {
            platform::reportDiagnostic(QStringLiteral("studio_media"), QStringLiteral("operation"),
                                       QStringLiteral("import"), error, 0);
            probed.errors.append(error);
            continue;
        }
        const QJsonObject present = assetByPath(assets, AssetView(record).path());
        if (!present.isEmpty()) {
            if (reuse)
                probed.records.append(present);
            continue;
        }
        // The id must be set before the append, which stores a copy of the record.
        AssetView::setId(record, newId());
        assets.append(record);
        store.setPath(AssetView(record).id(), AssetView(record).path());
        probed.records.append(record);
        probed.added.append(record);
    }
    return probed;
}

// Files already in the project are skipped without a message and left out of the count. The result
// is true only when there were new assets and session.change accepted them.
bool MediaImport::importFiles(const QVariantList& files)
{
    QJsonArray assets = DocumentView(session.document()).assets();
    const Probed probed = probeFiles(files, assets, false);
    const qsizetype hdr = std::count_if(probed.added.begin(), probed.added.end(),
                                        [](const QJsonObject& asset) { return !AssetView(asset).hdr().isEmpty(); });
    bool added = false;
    if (!probed.added.isEmpty()) {
        added = session.change([&] {
            session.pushUndo();
            DocumentView::setAssets(session.editDocument(), assets);
            session.markChanged();
        }, EditSession::Check::Trusted);
    }

    if (!probed.errors.isEmpty()) {
        session.notify(probed.errors.join(u'\n'));
    } else {
        QString text = QStringLiteral("%1個の素材を読み込みました").arg(probed.added.size());
        if (hdr > 0)
            text += QStringLiteral("。HDR の動画が%1本あります（右クリック →「HDR を SDR に変換」で正しい明るさにできます）")
                        .arg(hdr);
        session.notify(text);
    }

    // Local working copies of files on network or removable drives.
    if (const auto& hook = session.hooks().assetFileHook) {
        for (const QJsonObject& asset : probed.added)
            hook(AssetView(asset).id(), AssetView(asset).path());
    }
    return added;
}

// Places the readable files as clips from the given frame on, whether they are new or already in
// the project. Track and frame are forced into range: with 4 tracks, track 7 becomes 3, and frame
// -5 becomes 0.
void MediaImport::importAndPlace(const QVariantList& files, int track, int frame)
{
    QJsonObject composition = session.composition();
    const int trackCount = int(CompositionView(composition).tracks().size());
    if (trackCount == 0)
        return;
    track = std::clamp(track, 0, trackCount - 1);
    frame = std::max(0, frame);

    QJsonArray assets = DocumentView(session.document()).assets();
    Probed probed = probeFiles(files, assets, true);
    QStringList& errors = probed.errors;
    if (probed.records.isEmpty()) {
        session.notify(errors.join(u'\n'));
        return;
    }

    int placed = 0;
    const bool separate = services.separateAudio && services.separateAudio();
    // Placement can reach the document's limits (clip count, length), so the
    // whole import is checked, and refused as one when it would break them.
    const bool kept = session.change([&] {
        session.pushUndo();
        DocumentView::setAssets(session.editDocument(), assets);

        QJsonArray clips = CompositionView(composition).clips();
        // Where the next clip starts on each track used so far. From frame 100, clips of 50 and 80
        // frames on one track start at 100 and 150, and a third would start at 230; the first on
        // another track starts at 100.
        QHash<int, int> trackEnds;
        QString lastPlaced;
        for (const QJsonObject& asset : std::as_const(probed.records)) {
            const AssetView source(asset);
            const QString type = source.type();
            const int target = findOrAddTrack(composition, type, track);
            if (target < 0) {
                errors.append(source.name() + QStringLiteral(": 配置できるトラックがありません（上限64トラック）"));
                continue;
            }
            QJsonObject clip = session.newClip(type);
            ClipView::setAssetId(clip, source.id());
            ClipView::setName(clip, source.name());
            ClipView::setTrack(clip, target);
            ClipView::setStart(clip, trackEnds.value(target, frame));
            // An asset without a duration keeps the length newClip gave it. Otherwise 2.5 seconds
            // at 30 fps give 75 frames, and a very short file still gets one.
            const double seconds = source.duration();
            // Limited while still a double: one past the longest composition, so
            // an asset too long for any composition is refused by the check.
            if (seconds > 0)
                ClipView::setDuration(clip,
                                      int(std::clamp(std::round(seconds * session.fps()), 1.0, double(kMaxFrames) + 1)));

            QList<QJsonObject> result{clip};
            if (separate && services.withLinkedAudio) {
                // The clips placed so far are held only in the local array, so they are put into
                // composition before withLinkedAudio receives it.
                CompositionView::setClips(composition, clips);
                result = services.withLinkedAudio(composition, clip);
            }
            for (const QJsonObject& made : std::as_const(result))
                clips.append(made);
            // The first clip returned counts as the main one: it sets the track's next start and
            // the selection. The list must not be empty.
            const ClipView main(result.constFirst());
            trackEnds.insert(target, main.start() + main.duration());
            lastPlaced = main.id();
            ++placed;
        }
        // The composition is stored before the selection is set, so the selected id is already in
        // the document.
        CompositionView::setClips(composition, clips);
        session.storeComposition(composition);
        if (!lastPlaced.isEmpty())
            session.setSelection(lastPlaced);
        session.markChanged();
    }, EditSession::Check::Validate);

    if (!kept)
        return; // the refusal's message stands
    session.notify(errors.isEmpty() ? QStringLiteral("%1個の素材を配置しました").arg(placed) : errors.join(u'\n'));
}

// Returns the id of the asset for this cloud file, or an empty string when the file cannot be
// probed. An asset that already carries the cloud id is reused, and relinked to the given file
// only when its own file is gone.
QString MediaImport::importCloudFile(const QString& file, const QString& cloudId, const QString& sha)
{
    QJsonArray assets = DocumentView(session.document()).assets();
    // An empty cloud id names no cloud file: it matches no asset.
    if (!cloudId.isEmpty()) {
        for (const QJsonValue& value : std::as_const(assets)) {
            const QJsonObject asset = value.toObject();
            const AssetView present(asset);
            if (present.cloudId() != cloudId)
                continue;
            const QString id = present.id();
            if (!QFileInfo(present.path()).isFile())
                relinkAsset(id, file);
            session.notify(QStringLiteral("「") + present.name()
                           + QStringLiteral("」はすでにプロジェクトにあります"));
            return id;
        }
    }

    QString error;
    QJsonObject record = probeMedia(localFilePath(file), &error);
    if (record.isEmpty()) {
        session.notify(error);
        return {};
    }
    const QString id = newId();
    AssetView::setId(record, id);
    AssetView::setCloudId(record, cloudId);
    if (!sha.isEmpty())
        AssetView::setCloudSha(record, sha);
    assets.append(record);
    store.setPath(id, AssetView(record).path());
    session.change([&] {
        session.pushUndo();
        DocumentView::setAssets(session.editDocument(), assets);
        session.markChanged();
    }, EditSession::Check::Trusted);
    session.notify(QStringLiteral("「") + AssetView(record).name()
                   + QStringLiteral("」をクラウドから追加しました（素材をダブルクリックで配置）"));
    return id;
}

// Gives an asset a new file while keeping its id, so clips that refer to it need no change. No
// undo step is pushed. False, with nothing altered, when the file does not exist or the id is
// unknown.
bool MediaImport::relinkAsset(const QString& assetId, const QString& file)
{
    const QFileInfo info(localFilePath(file));
    if (!info.isFile())
        return false;
    QJsonArray assets = DocumentView(session.document()).assets();
    for (qsizetype i = 0; i < assets.size(); ++i) {
        QJsonObject asset = assets.at(i).toObject();
        if (AssetView(asset).id() != assetId)
            continue;
        AssetView::setPath(asset, info.absoluteFilePath());
        assets[i] = asset;
        store.setPath(assetId, info.absoluteFilePath());
        session.change([&] {
            DocumentView::setAssets(session.editDocument(), assets);
            session.markChanged();
        }, EditSession::Check::Trusted);
        return true;
    }
    return false;
}

// Turns the cues into text clips on one track. They are collected in a local copy and stored in a
// single change with one undo step for the whole import; when no clip is made, nothing is
// recorded.
void MediaImport::importSubtitles(const QString& file)
{
    // Only a regular file of a real file system: a FIFO, a device or a file of
    // /proc would block the window while it is read, or never end.
    QFile input;
    if (!platform::openInputFile(input, localFilePath(file)) || input.size() > kMaxSubtitleBytes) {
        session.notify(QString::fromUtf8(refusals::kCaptionFileUnreadable));
        return;
    }
    // One byte beyond the size, for a file that grows meanwhile; Qt reserves
    // what a read asks for.
    const QByteArray bytes = input.read(input.size() + 1);
    // The first test saw the size at opening. A file that was exactly at the limit and has grown
    // since yields 4194305 bytes here and is refused.
    if (bytes.size() > kMaxSubtitleBytes) {
        session.notify(QString::fromUtf8(refusals::kCaptionFileUnreadable));
        return;
    }
    const QList<SrtCue> cues = readSrtCues(decodeSubtitleText(bytes));

    QJsonObject composition = session.composition();
    const int trackCount = int(CompositionView(composition).tracks().size());
    // The third track, or the last one when there are fewer: 5 tracks give index 2, 2 tracks give
    // index 1.
    const int captionTrack = std::min(2, trackCount - 1);
    if (trackLocked(composition, captionTrack)) {
        session.notify(QStringLiteral("テロップのトラックがロックされています"));
        return;
    }
    // A track that takes no text (an audio track) would hold clips it cannot
    // show; the validator's word for a clip on a track it cannot use.
    if (!trackAccepts(composition, captionTrack, QStringLiteral("text"))) {
        session.notify(QString::fromUtf8(refusals::kBadClipTimeOrTrack));
        return;
    }

    const double fps = session.fps();
    const double height = canvasHeight(session.document());
    QJsonArray clips = CompositionView(composition).clips();
    int added = 0;
    int refused = 0;
    for (const SrtCue& cue : cues) {
        // A cue from 1.5 to 3 seconds at 30 fps starts at frame 45 and lasts 45 frames; one
        // without length still gets 1. The 64-bit values are tested against kMaxFrames before they
        // are narrowed to int.
        const qint64 start = std::llround(cue.start * fps);
        const qint64 duration = std::max<qint64>(1, std::llround((cue.end - cue.start) * fps));
        // Clips already in the composition count towards the limit. A refused cue does not end the
        // loop, since a later one in the file may have an earlier time and still fit.
        if (clips.size() >= kMaxClipsPerComposition || start + duration > kMaxFrames) {
            ++refused;
            continue;
        }
        const QString text = leftWhole(cue.text, kMaxClipText);
        QJsonObject clip = session.newClip(QStringLiteral("text"));
        ClipView::setText(clip, text);
        ClipView::setName(clip, leftWhole(text, 30));
        ClipView::setStart(clip, int(start));
        ClipView::setDuration(clip, int(duration));
        ClipView::setTrack(clip, captionTrack);
        // Parameters are named by the parameter table, not by the clip record.
        QJsonObject params = defaultParams();
        params["y"] = 0.36 * height;
        params["fontSize"] = 52;
        params["outline"] = 2;
        ClipView::setParams(clip, params);
        clips.append(clip);
        ++added;
    }
    if (added > 0) {
        CompositionView::setClips(composition, clips);
        session.change([&] {
            session.pushUndo();
            session.storeComposition(composition);
            session.markChanged();
        }, EditSession::Check::Trusted);
    }
    session.notify(refused > 0 ? QStringLiteral("字幕を%1件追加しました（上限を超える%2件は追加していません）")
                                     .arg(added)
                                     .arg(refused)
                               : QStringLiteral("字幕を%1件追加しました").arg(added));
}

} // namespace Studio
