/*
 * Saves selected clips as template files and places them into a project again, and lists, imports,
 * exports and removes such files. Saving makes a clip's place relative: starts count from the
 * earliest clip, tracks from the lowest picture track used, and parents refer to ids local to the
 * template. Inserting turns this back into project places at the playhead, with fresh ids and with
 * times and positions rescaled. Listing, importing and inserting begin with the bounded read and
 * the template check. Only inserting edits the project, and it works on copies that reach the
 * session in one commit at the end.
 */
#include "edit/timeline.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/parenting.h"
#include "document/trackview.h"
#include "document/validate.h"
#include "edit/cliplist.h"
#include "edit/motiontemplatefiles.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"
#include "project/jsonfile.h"
#include "project/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readNumber;
using namespace timelinemessages;

// Compared with QString::size() after trimming, so it counts UTF-16 units: a character outside the
// basic plane takes two of the 40.
constexpr int kMaxTemplateName = 40;
// The message in saveMotionTemplate spells out this number, so the two have to change together.
constexpr int kMaxTemplateClips = 50;

// The parsed object of a template file; empty for broken JSON or a non-object.
QJsonObject parsed(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// The checked template in the file at path. On failure the session says why:
// unreadable when the file cannot be read, else the check's reason.
bool readTemplate(EditSession& session, const QString& path, const QString& unreadable, QJsonObject* file)
{
    QByteArray bytes;
    if (!readMotionTemplateBytes(path, &bytes)) {
        session.notify(unreadable);
        return false;
    }
    *file = parsed(bytes);
    QString error;
    // By now *file already holds the parsed object, even if the check fails, so a caller may use
    // it only when the result is true.
    if (!validateMotionTemplate(*file, &error)) {
        session.notify(error);
        return false;
    }
    return true;
}

// The folder is made on demand; mkpath also succeeds when it is already there. The file name comes
// from name alone, so callers pass the same name that is stored inside the file, which keeps
// listing, inserting and removing by name in step.
bool writeTemplate(const QJsonObject& file, const QString& name)
{
    return QDir().mkpath(motionTemplateFolder()) && writeJsonFile(motionTemplateFile(name), file, nullptr);
}

// The positions of the composition's picture tracks (every track that is not
// an audio track), in track order.
QList<int> videoTrackList(const QJsonArray& tracks)
{
    // The list comes out ascending, which the binary search in videoPosition needs. Tracks of
    // video, audio, video give {0, 2}.
    QList<int> list;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const QJsonObject track = tracks.at(i).toObject();
        if (TrackView(track).type() != QLatin1String("audio"))
            list.append(int(i));
    }
    return list;
}

// Where a track stands among the picture tracks; a track that is none counts
// as standing after the picture tracks before it.
int videoPosition(const QList<int>& videoTracks, int track)
{
    // With picture tracks {0, 2}, track 2 stands at position 1, audio track 1 also at 1, and track
    // 3 at 2. The result can therefore equal the list's size and must not be used as an index
    // unchecked.
    return int(std::lower_bound(videoTracks.cbegin(), videoTracks.cend(), track) - videoTracks.cbegin());
}

} // namespace

// Files that cannot be read or that fail the check are left out without a message. The order is
// that of the file names, which may differ from the names stored inside, since motionTemplateFile
// replaces some characters.
QVariantList Timeline::motionTemplates() const
{
    QVariantList list;
    const QDir folder(motionTemplateFolder());
    // Hidden files are asked for because a template name that starts with a dot gives a file that
    // Unix-like systems treat as hidden; it would otherwise be missing from the list.
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*.vmotion")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        QByteArray bytes;
        if (!readMotionTemplateBytes(entry.absoluteFilePath(), &bytes))
            continue;
        const QJsonObject file = parsed(bytes);
        if (!validateMotionTemplate(file, nullptr))
            continue;
        const MotionTemplateView view(file);
        const QJsonArray clips = view.clips();
        // The latest clip end, counted from the template's frame 0. Start and length are each cut
        // to whole numbers before adding: a clip at 30 that lasts 60 ends at 90, which is 3
        // seconds at 30 fps.
        qint64 end = 0;
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            // A template's times are numbers, not whole frames of the document.
            end = std::max<qint64>(end, qint64(readNumber(clip.value(ClipView::kStart), 0))
                                            + qint64(readNumber(clip.value(ClipView::kDuration), 0)));
        }
        // The rate is held to at least 1, so a stored zero or negative rate cannot divide by zero
        // or turn the length negative.
        list.append(QVariantMap{{"name", view.name()},
                                {"clips", int(clips.size())},
                                {"seconds", double(end) / std::max(view.fps(30), 1.0)},
                                {"file", entry.absoluteFilePath()}});
    }
    return list;
}

// Takes the template's name, not a path, and maps it to the file as saving does. When nothing
// could be removed it returns false without a message, and templatesChanged() is not called.
bool Timeline::removeMotionTemplate(const QString& name)
{
    if (!QFile::remove(motionTemplateFile(name)))
        return false;
    templatesChanged();
    return true;
}

// Copies the installed file as it is, without parsing or checking it again. A missing template and
// a failed copy give the same message.
bool Timeline::exportMotionTemplate(const QString& name, const QString& file)
{
    const QString target = localFilePath(file);
    // Something there, even a broken link, is never replaced.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        session.notify(QStringLiteral("同じ名前のファイルがあります"));
        return false;
    }
    // Only a regular file is copied: a pipe in its place would never end.
    const QString source = motionTemplateFile(name);
    const bool copied = QFileInfo(source).isFile() && QFile::copy(source, target);
    session.notify(copied ? QStringLiteral("テンプレートを書き出しました") : QStringLiteral("テンプレートを書き出せません"));
    return copied;
}

// Installs a template under the name stored inside it, whatever the chosen file is called. The
// clips are first tried out in a throwaway document; what gets written is the imported object
// itself, with its own ids and track offsets.
bool Timeline::importMotionTemplate(const QString& file)
{
    QJsonObject imported;
    if (!readTemplate(session, localFilePath(file), QStringLiteral("テンプレートを開けません"), &imported))
        return false;

    // Every clip must be a valid clip of a project before it is installed.
    const QJsonArray clips = MotionTemplateView(imported).clips();
    // The ids are mapped in a pass of their own, because a clip's parent may come later in the
    // list and remapping needs the whole table. For ids "a", "" and "b" this pass gives probe-0
    // and probe-1, and the next one gives the clip without an id probe-2. Clips that share an id
    // still share one afterwards.
    QHash<QString, QString> probeIds;
    int next = 0;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const QString id = ClipView(clip).id();
        if (!id.isEmpty())
            probeIds.insert(id, QStringLiteral("probe-%1").arg(next++));
    }
    QJsonArray probeClips;
    for (const QJsonValue& value : clips) {
        QJsonObject clip = value.toObject();
        const QString id = ClipView(clip).id();
        // The offset belongs to templates only, so it is taken out and a real track is put in
        // below. Track 0 serves for every probe clip, since the check is about the clips and not
        // their places.
        clip.remove(MotionTemplateView::kTrackOffset);
        ClipView::setId(clip, id.isEmpty() ? QStringLiteral("probe-%1").arg(next++) : probeIds.value(id));
        remapParentBinding(clip, probeIds);
        ClipView::setTrack(clip, 0);
        probeClips.append(clip);
    }
    // Qt's JSON objects are values, so main and compositions are copies; each has to be put back
    // into its holder, innermost first, or the check would see a document without the probe clips.
    QJsonObject probe = defaultDocument();
    QJsonObject compositions = DocumentView(probe).compositions();
    QJsonObject main = compositions.value(CompositionView::kMainId).toObject();
    CompositionView::setClips(main, probeClips);
    compositions.insert(CompositionView::kMainId, main);
    DocumentView::setCompositions(probe, compositions);
    QString error;
    if (!validateDocument(probe, &error)) {
        session.notify(QStringLiteral("テンプレートの内容が不正です：") + error);
        return false;
    }

    const QString name = MotionTemplateView(imported).name();
    if (!writeTemplate(imported, name)) {
        session.notify(QString::fromUtf8(timelinemessages::kTemplateNotSaved));
        return false;
    }
    templatesChanged();
    session.notify(QStringLiteral("テンプレート「%1」を読み込みました").arg(name));
    return true;
}

// Goes through the composition's clips in their stored order, so the order of selection does not
// matter. The file is written only after every refusal has been passed.
bool Timeline::saveMotionTemplate(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxTemplateName) {
        session.notify(QString::fromUtf8(timelinemessages::kTemplateNameLength));
        return false;
    }
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    const QList<int> videoTracks = videoTrackList(CompositionView(composition).tracks());
    const QStringList selected = session.selectedIds();

    QList<QJsonObject> taken;
    // Both start at the largest value so that the first clip taken sets them. They are used only
    // after the check for an empty selection, so the starting values never reach a template.
    qint64 first = std::numeric_limits<qint64>::max();
    int lowest = std::numeric_limits<int>::max();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!selected.contains(ClipView(clip).id()))
            continue;
        // One selected clip of another type refuses the whole save; it is not skipped, which would
        // leave the user with a template that lacks part of the selection.
        if (!motionTemplateClipTypes().contains(ClipView(clip).type())) {
            session.notify(QStringLiteral(
                "テンプレートに保存できるのはテロップ・図形・調整レイヤー・制御レイヤーです（動画・画像・音声は含められません）"));
            return false;
        }
        taken.append(clip);
        first = std::min<qint64>(first, cliplist::startOf(clip));
        lowest = std::min(lowest, videoPosition(videoTracks, cliplist::trackOf(clip)));
    }
    if (taken.isEmpty()) {
        session.notify(QStringLiteral("テンプレートにするテロップ・図形・調整レイヤー・制御レイヤーを選択してください"));
        return false;
    }
    if (taken.size() > kMaxTemplateClips) {
        session.notify(QStringLiteral("テンプレートのクリップは50個までです"));
        return false;
    }

    // Numbered from 1 in stored order, and complete before the clips are rewritten, because a
    // child may come before its parent in the list.
    QHash<QString, QString> templateIds;
    for (qsizetype i = 0; i < taken.size(); ++i)
        templateIds.insert(ClipView(taken.at(i)).id(), QStringLiteral("layer-%1").arg(i + 1));
    QJsonArray templateClips;
    // The loop variable is a copy on purpose: it is rewritten step by step, while taken keeps the
    // clips as they were.
    for (QJsonObject clip : std::as_const(taken)) {
        const QString parent = parentClipId(clip);
        // A parent outside the selection would leave the binding pointing at a clip the template
        // does not hold, so the save is refused.
        if (!parent.isEmpty() && !templateIds.contains(parent)) {
            session.notify(QStringLiteral("親レイヤーも一緒に選択してテンプレートに保存してください。"));
            return false;
        }
        ClipView::setId(clip, templateIds.value(ClipView(clip).id()));
        remapParentBinding(clip, templateIds);
        // These members are not carried into a template. A link id, for one, ties clips of the
        // project together, and an inserted copy must not join that group.
        for (const QLatin1String key : {ClipView::kLinkId, ClipView::kFollow, ClipView::kMaskTrack})
            clip.remove(key);
        // The earliest clip moves to 0 and the gaps stay: starts of 120 and 150 become 0 and 30.
        ClipView::setStart(clip, cliplist::startOf(clip) - first);
        // Counted among picture tracks, as inserting counts it.
        MotionTemplateView::setTrackOffset(clip, videoPosition(videoTracks, cliplist::trackOf(clip)) - lowest);
        // This has to follow the offset, which is worked out from the clip's track. With tracks
        // video, audio, video, clips on tracks 0 and 2 get offsets 0 and 1, since the audio track
        // between them does not count.
        clip.remove(ClipView::kTrack);
        templateClips.append(clip);
    }
    // The rate and canvas are stored beside the clips because inserting derives its scales from
    // them.
    const QJsonObject file{{MotionTemplateView::kFormat, MotionTemplateView::kFormatTag},
                           {MotionTemplateView::kName, trimmed},
                           {MotionTemplateView::kFps, session.fps()},
                           {MotionTemplateView::kWidth, session.canvasWidth()},
                           {MotionTemplateView::kHeight, session.canvasHeight()},
                           {MotionTemplateView::kClips, templateClips}};
    if (!writeTemplate(file, trimmed)) {
        session.notify(QString::fromUtf8(timelinemessages::kTemplateNotSaved));
        return false;
    }
    templatesChanged();
    session.notify(QStringLiteral("モーションテンプレート「%1」を保存しました").arg(trimmed));
    return true;
}

// Builds the new tracks and clips on local copies, so a return before commitEdit leaves the
// project as it was, even after tracks were added to the copy.
bool Timeline::insertMotionTemplate(const QString& name)
{
    QJsonObject file;
    if (!readTemplate(session, motionTemplateFile(name), QStringLiteral("テンプレートが見つかりません"), &file))
        return false;

    QJsonObject composition = session.composition();
    QJsonArray tracks = CompositionView(composition).tracks();
    QJsonArray clips = CompositionView(composition).clips();
    const double fps = session.fps();
    const int width = session.canvasWidth();
    const int height = session.canvasHeight();
    const MotionTemplateView view(file);
    // A template made at 30 fps has scale 2 in a 60 fps project, so a clip at 15 lands at 30. A
    // missing rate or size falls back to the project's own, and the floor of 1 keeps zero out of
    // the divisions.
    const double timeScale = fps / std::max(view.fps(fps), 1.0);
    const double sx = width / std::max(view.width(width), 1.0);
    const double sy = height / std::max(view.height(height), 1.0);

    const QJsonArray templateClips = view.clips();
    // The new ids are all made before a clip is placed, so that a child can be bound to a parent
    // that comes after it.
    QHash<QString, QString> newIds;
    for (const QJsonValue& value : templateClips) {
        const QJsonObject clip = value.toObject();
        // Clips bound to a parent need one scale for both axes. From 1920x1080 to 1280x720 both
        // scales are about 0.667 and pass; to 1080x1080 they are 0.5625 and 1 and the insert is
        // refused. Templates without bindings may be stretched unevenly.
        if (!ClipView(clip).parentBinding().isEmpty() && std::abs(sx - sy) > 1e-6) {
            session.notify(QStringLiteral("親子付けテンプレートは元と同じ縦横比のプロジェクトへ配置してください。"));
            return false;
        }
        const QString id = ClipView(clip).id();
        if (!id.isEmpty())
            newIds.insert(id, newId());
    }

    QList<int> videoTracks = videoTrackList(tracks);
    const QJsonObject selected = session.selectedClip();
    // The selected clip's track sets the lowest track used. A selection on an audio track is not
    // found in the list and gives -1, which then counts like no selection: the base is the first
    // picture track.
    const int selectedPosition = selected.isEmpty() ? -1 : videoTracks.indexOf(cliplist::trackOf(selected));
    const int base = std::max(selectedPosition, 0);
    const int playhead = session.frame();
    QString firstId;
    for (const QJsonValue& value : templateClips) {
        const QJsonObject source = value.toObject();
        const qsizetype index = base + MotionTemplateView::trackOffset(source);
        // Missing picture tracks are added at the end, so the track numbers of existing clips stay
        // valid and videoTracks stays ascending. With base 1, offset 2 and two picture tracks,
        // index 3 needs two more tracks.
        while (index >= videoTracks.size() && tracks.size() < kMaxTracksPerComposition) {
            tracks.append(QJsonObject{{TrackView::kName, QStringLiteral("映像 %1").arg(videoTracks.size() + 1)},
                                      {TrackView::kType, "video"},
                                      {TrackView::kVisible, true},
                                      {TrackView::kMuted, false},
                                      {TrackView::kLocked, false}});
            videoTracks.append(int(tracks.size() - 1));
        }
        // Still too few picture tracks here means the loop stopped at the track limit, so the
        // index must not be used.
        if (index >= videoTracks.size()) {
            session.notify(QStringLiteral("トラック数の上限（64）に達しています"));
            return false;
        }
        const int track = videoTracks.at(index);
        // Tracks added here are unlocked; the composition holds the old ones.
        if (trackLocked(composition, track)) {
            session.notify(QStringLiteral("配置先のトラックがロックされています"));
            return false;
        }
        QJsonObject clip = rescaledTemplateClip(source, timeScale, sx, sy);
        clip.remove(MotionTemplateView::kTrackOffset);
        const QString id = ClipView(source).id();
        // A clip stored without an id gets a fresh one here, as newIds has no entry for it;
        // nothing in the template can name it as a parent.
        ClipView::setId(clip, id.isEmpty() ? newId() : newIds.value(id));
        remapParentBinding(clip, newIds);
        ClipView::setTrack(clip, track);
        // Still the template's number: a double, as the rescaling wrote it.
        clip.insert(ClipView::kStart, readNumber(clip.value(ClipView::kStart), 0) + playhead);
        if (firstId.isEmpty())
            firstId = ClipView(clip).id();
        clips.append(clip);
    }
    // Checked once on the total of old and new clips, before anything is stored.
    if (clips.size() > kMaxClipsPerComposition) {
        session.notify(kClipLimit);
        return false;
    }

    CompositionView::setTracks(composition, tracks);
    CompositionView::setClips(composition, clips);
    // The undo step is taken before the composition is stored, so that it keeps the state to
    // return to. Of the inserted clips only the template's first one becomes selected.
    const bool inserted = session.commitEdit([&] {
        session.pushUndo();
        session.storeComposition(composition);
        session.setSelection(firstId);
        session.markChanged();
    });
    if (inserted)
        session.notify(QStringLiteral("モーションテンプレート「%1」を挿入しました").arg(view.name()));
    return inserted;
}

} // namespace Studio
