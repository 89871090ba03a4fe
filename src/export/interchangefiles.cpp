/*
 * Writes subtitles and the current composition for other programs, and brings EDL or xmeml files
 * in. An import goes from bytes through a reader to a list of events, has the events' media
 * imported as assets, matches each usable event to its asset by absolute path and builds a clip
 * from the two. Tracks and clips are gathered in local copies and stored in one edit at the end,
 * so an import that places nothing stores no composition. setServices() has to supply importFiles
 * before new media can come in.
 */
#include "export/interchangefiles.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/edl.h"
#include "document/interchange.h"
#include "document/lookups.h"
#include "document/trackview.h"
#include "document/xmeml.h"
#include "platform/inputfile.h"
#include "project/editsession.h"
#include "project/paths.h"
#include "speech/transcriptediting.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace Studio {
namespace {

// Interchange files larger than this are not read.
constexpr qint64 kMaxInterchangeBytes = 64 * 1024 * 1024;

bool isEdl(const QString& path)
{
    return path.endsWith(QLatin1String(".edl"), Qt::CaseInsensitive);
}

// Which events name a file that may come in, those files once each, and each
// missing name once.
struct EventMedia {
    // Holds one entry per event in the same order, so placeInterchangeEvents() can look up an
    // event's answer by its index.
    QList<bool> usable; // by event
    QStringList files;
    QStringList missing;
};

EventMedia eventMedia(const QList<InterchangeEvent>& events)
{
    EventMedia media;
    for (const InterchangeEvent& event : events) {
        const bool importable = isImportableMediaFile(event.path);
        media.usable.append(importable);
        if (event.path.isEmpty())
            media.missing.append(QStringLiteral("（素材名なし）"));
        else if (!importable && !media.missing.contains(event.path))
            media.missing.append(event.path);
        else if (importable && !media.files.contains(event.path))
            media.files.append(event.path);
    }
    return media;
}

// The document's assets by the absolute path of their media, the first asset
// of a path where several share it.
QHash<QString, QJsonObject> assetsByPath(const QJsonObject& document)
{
    QHash<QString, QJsonObject> assets;
    for (const QJsonValue& value : DocumentView(document).assets()) {
        const QJsonObject asset = value.toObject();
        // The lookup in placeInterchangeEvents() makes its key the same way; a change to one has
        // to be made to the other.
        const QString key = QFileInfo(AssetView(asset).path()).absoluteFilePath();
        if (!assets.contains(key))
            assets.insert(key, asset);
    }
    return assets;
}

// The clip of type that places an event of the asset on track, its source
// starting sourceFrames into the media at the project's rate fps.
QJsonObject eventClip(EditSession& session, const InterchangeEvent& event, const QJsonObject& asset,
                      const QString& type, int track, qint64 sourceFrames, double fps)
{
    const AssetView assetView(asset);
    QJsonObject clip = session.newClip(type);
    ClipView::setAssetId(clip, assetView.id());
    ClipView::setName(clip, assetView.name());
    ClipView::setTrack(clip, track);
    ClipView::setStart(clip, event.start);
    // An event whose start and end are equal still gets a length of 1.
    ClipView::setDuration(clip, std::max<qint64>(1, event.end - event.start));
    // The frame count becomes seconds: 48 source frames at 24 fps give 2.0. A still image has no
    // position to start from.
    ClipView::setSourceIn(clip, type == QLatin1String("image") ? 0.0 : double(sourceFrames) / fps);
    if (event.speed != 1 && type != QLatin1String("image"))
        ClipView::setSpeed(clip, event.speed);
    // Sound events become audio clips of their own, so the video clip is marked as separated from
    // its sound.
    if (type == QLatin1String("video"))
        ClipView::setAudioSeparated(clip, true);
    return clip;
}

} // namespace

InterchangeFiles::InterchangeFiles(EditSession& owner)
    : session(owner)
{
}

void InterchangeFiles::setServices(Services value)
{
    services = std::move(value);
}

// A negative start or end stands for that end of the timeline, so -1 and -1 export all of it.
bool InterchangeFiles::exportSubtitles(const QString& file, int start, int end)
{
    const QString language = DocumentView(session.document()).captionLanguage();
    return writeCaptions(session, localFilePath(file), language, QStringLiteral("srt"), start < 0 ? 0 : start,
                         end < 0 ? session.duration() : end);
}

// The ending picks the format: "cut.EDL" gives an EDL, while "cut" becomes "cut.xml" and "cut.txt"
// becomes "cut.txt.xml". Clips the formats cannot carry do not fail the export; the closing
// message counts them.
bool InterchangeFiles::exportInterchange(const QString& file)
{
    QString path = localFilePath(file);
    const bool edl = isEdl(path);
    if (!edl && !path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        path += QLatin1String(".xml");

    // Checked before the destination is opened, so a refused rate leaves it untouched.
    if (!isInterchangeRate(session.fps())) {
        session.notify(QStringLiteral("この分数フレームレートはXML/EDLで正確に表現できません。"));
        return false;
    }
    const QJsonObject& document = session.document();
    const QJsonObject composition = session.composition();
    const ExportableClips exportable = exportableClips(composition);

    // QSaveFile replaces the target only on commit(), so after a failed write an existing file is
    // still as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        session.notify(QStringLiteral("書き出し先を開けません"));
        return false;
    }
    const QByteArray bytes = edl ? writeEdl(document, composition, exportable.clips, usesDropFrame(document))
                                 : writeXmeml(document, composition, exportable.clips);
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        session.notify(QStringLiteral("書き出し先に保存できません"));
        return false;
    }
    const QString leftOut = exportable.leftOut == 0
                                ? QString()
                                : QStringLiteral("（テロップ・図形・速度変更など%1件は含みません）").arg(exportable.leftOut);
    session.notify(QStringLiteral("%1を書き出しました%2")
                       .arg(edl ? QStringLiteral("EDL") : QStringLiteral("XML（Premiere・DaVinci Resolve 用）"), leftOut));
    return true;
}

bool InterchangeFiles::importInterchange(const QString& file)
{
    const QString path = localFilePath(file);
    // Only a regular file of a real file system is read: a FIFO, a device or a
    // file of /proc would never end.
    QByteArray bytes;
    if (!platform::readInputFile(path, kMaxInterchangeBytes, &bytes)) {
        session.notify(QStringLiteral("ファイルを開けません"));
        return false;
    }
    const QFileInfo info(path);

    // Only the ending decides here too: a file that does not end in .edl is read as xmeml.
    const InterchangeRead read = isEdl(path) ? readEdl(bytes, info.absolutePath(), session.document())
                                             : readXmeml(bytes, session.fps());
    if (!read.ok()) {
        session.notify(read.error);
        return false;
    }
    return placeInterchangeEvents(read);
}

// The media import can change the document, so the assets and the composition are read only after
// it; copies taken earlier could miss those changes and write old state back. True means that at
// least one clip was placed and the edit was kept.
bool InterchangeFiles::placeInterchangeEvents(const InterchangeRead& read)
{
    const QList<InterchangeEvent>& events = read.events;
    InterchangeNotes notes = read.notes;
    const EventMedia media = eventMedia(events);
    const QStringList& missing = media.missing;
    if (media.files.isEmpty()) {
        session.notify(QStringLiteral("配置できる素材が見つかりませんでした")
                       + (missing.isEmpty() ? QString() : QStringLiteral("：") + missing.first())
                       + interchangeNotesText(notes));
        return false;
    }

    QVariantList fileList;
    for (const QString& path : media.files)
        fileList.append(path);
    // False does not stop the import: it also comes back when the files were in the project
    // already, and their clips can still be placed. The value decides about the undo step below.
    const bool assetsAdded = services.importFiles && services.importFiles(fileList);
    const QHash<QString, QJsonObject> assets = assetsByPath(session.document());

    QJsonObject composition = session.composition();
    QJsonArray tracks = CompositionView(composition).tracks();
    QJsonArray clips = CompositionView(composition).clips();
    const double fps = session.fps();
    int placed = 0;
    // An event that does not fit is passed over and the rest go on. With five events, one without
    // usable media and one without a track, placed ends at 3.
    for (qsizetype i = 0; i < events.size(); ++i) {
        const InterchangeEvent& event = events.at(i);
        if (!media.usable.at(i))
            continue; // counted as missing, so not placed
        const auto found = assets.constFind(QFileInfo(event.path).absoluteFilePath());
        if (found == assets.constEnd())
            continue; // its probe failed
        const QJsonObject& asset = *found;
        const AssetView assetView(asset);
        const QString assetType = assetView.type();
        const bool audio = event.kind == QLatin1String("audio");
        // A picture event cannot be shown from an asset that is only sound.
        if (!audio && assetType == QLatin1String("audio"))
            continue;
        // An audio event makes an audio clip even when its asset is a video.
        const QString type = audio ? QStringLiteral("audio") : assetType;
        const qint64 sourceFrames = eventSourceFrames(event, asset, fps);
        // A negative result is no position in the media, so the event is left out and counted for
        // the closing message.
        if (sourceFrames < 0) {
            ++notes.beforeTimecode;
            continue;
        }
        const int track = interchangeTrack(tracks, type, event.trackIndex);
        if (track < 0)
            continue;
        if (!event.trackEnabled) {
            // A track switched off in the file stays silent or unseen here.
            QJsonObject record = tracks.at(track).toObject();
            if (audio)
                TrackView::setMuted(record, true);
            else
                TrackView::setVisible(record, false);
            // toObject() gave a copy, so the changed record has to be written back into the array.
            tracks[track] = record;
        }
        clips.append(eventClip(session, event, asset, type, track, sourceFrames, fps));
        ++placed;
    }

    const QString placedText =
        QStringLiteral("%1件のクリップを読み込みました%2")
            .arg(placed)
            .arg((missing.isEmpty() ? QString() : QStringLiteral("（見つからない素材%1件は除外）").arg(missing.size()))
                 + interchangeNotesText(notes));
    // Nothing placed: no edit, so no empty undo step.
    if (placed == 0) {
        session.notify(placedText);
        return false;
    }
    CompositionView::setTracks(composition, tracks);
    CompositionView::setClips(composition, clips);
    // The undo state is pushed before the composition is stored, or it would already hold the new
    // clips. If the edit is not kept, the success message is skipped.
    const bool kept = session.commitEdit([&] {
        // The assets' own undo step, when there is one, takes the clips back too.
        if (!assetsAdded)
            session.pushUndo();
        session.storeComposition(composition);
        session.markChanged();
    });
    if (!kept)
        return false;
    session.notify(placedText);
    return true;
}

} // namespace Studio
