#include "edit/timeline.h"

#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/parenting.h"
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

using json::readInt;
using json::readNumber;
using json::readObject;
using json::readText;
using namespace timelinemessages;

constexpr char kFormat[] = "vornhelm-motion-template/1";
constexpr int kMaxTemplateName = 40;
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
    if (!validateMotionTemplate(*file, &error)) {
        session.notify(error);
        return false;
    }
    return true;
}

bool writeTemplate(const QJsonObject& file, const QString& name)
{
    return QDir().mkpath(motionTemplateFolder()) && writeJsonFile(motionTemplateFile(name), file, nullptr);
}

// The positions of the composition's picture tracks (every track that is not
// an audio track), in track order.
QList<int> videoTrackList(const QJsonArray& tracks)
{
    QList<int> list;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (readText(tracks.at(i).toObject().value("type")) != QLatin1String("audio"))
            list.append(int(i));
    }
    return list;
}

// Where a track stands among the picture tracks; a track that is none counts
// as standing after the picture tracks before it.
int videoPosition(const QList<int>& videoTracks, int track)
{
    return int(std::lower_bound(videoTracks.cbegin(), videoTracks.cend(), track) - videoTracks.cbegin());
}

} // namespace

QVariantList Timeline::motionTemplates() const
{
    QVariantList list;
    const QDir folder(motionTemplateFolder());
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*.vmotion")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        QByteArray bytes;
        if (!readMotionTemplateBytes(entry.absoluteFilePath(), &bytes))
            continue;
        const QJsonObject file = parsed(bytes);
        if (!validateMotionTemplate(file, nullptr))
            continue;
        const QJsonArray clips = file.value("clips").toArray();
        qint64 end = 0;
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            end = std::max<qint64>(end, qint64(readNumber(clip.value("start"), 0))
                                            + qint64(readNumber(clip.value("duration"), 0)));
        }
        list.append(QVariantMap{{"name", readText(file.value("name"))},
                                {"clips", int(clips.size())},
                                {"seconds", double(end) / std::max(readNumber(file.value("fps"), 30), 1.0)},
                                {"file", entry.absoluteFilePath()}});
    }
    return list;
}

bool Timeline::removeMotionTemplate(const QString& name)
{
    if (!QFile::remove(motionTemplateFile(name)))
        return false;
    templatesChanged();
    return true;
}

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

bool Timeline::importMotionTemplate(const QString& file)
{
    QJsonObject imported;
    if (!readTemplate(session, localFilePath(file), QStringLiteral("テンプレートを開けません"), &imported))
        return false;

    // Every clip must be a valid clip of a project before it is installed.
    const QJsonArray clips = imported.value("clips").toArray();
    QHash<QString, QString> probeIds;
    int next = 0;
    for (const QJsonValue& value : clips) {
        const QString id = readText(value.toObject().value("id"));
        if (!id.isEmpty())
            probeIds.insert(id, QStringLiteral("probe-%1").arg(next++));
    }
    QJsonArray probeClips;
    for (const QJsonValue& value : clips) {
        QJsonObject clip = value.toObject();
        const QString id = readText(clip.value("id"));
        clip.remove(QStringLiteral("trackOffset"));
        clip["id"] = id.isEmpty() ? QStringLiteral("probe-%1").arg(next++) : probeIds.value(id);
        remapParentBinding(clip, probeIds);
        clip["track"] = 0;
        probeClips.append(clip);
    }
    QJsonObject probe = defaultDocument();
    QJsonObject compositions = probe.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    main["clips"] = probeClips;
    compositions["main"] = main;
    probe["compositions"] = compositions;
    QString error;
    if (!validateDocument(probe, &error)) {
        session.notify(QStringLiteral("テンプレートの内容が不正です：") + error);
        return false;
    }

    const QString name = readText(imported.value("name"));
    if (!writeTemplate(imported, name)) {
        session.notify(QString::fromUtf8(timelinemessages::kTemplateNotSaved));
        return false;
    }
    templatesChanged();
    session.notify(QStringLiteral("テンプレート「%1」を読み込みました").arg(name));
    return true;
}

bool Timeline::saveMotionTemplate(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxTemplateName) {
        session.notify(QString::fromUtf8(timelinemessages::kTemplateNameLength));
        return false;
    }
    const QJsonObject composition = session.composition();
    const QJsonArray clips = composition.value("clips").toArray();
    const QList<int> videoTracks = videoTrackList(composition.value("tracks").toArray());
    const QStringList selected = session.selectedIds();

    QList<QJsonObject> taken;
    qint64 first = std::numeric_limits<qint64>::max();
    int lowest = std::numeric_limits<int>::max();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!selected.contains(readText(clip.value("id"))))
            continue;
        if (!motionTemplateClipTypes().contains(readText(clip.value("type")))) {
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

    QHash<QString, QString> templateIds;
    for (qsizetype i = 0; i < taken.size(); ++i)
        templateIds.insert(readText(taken.at(i).value("id")), QStringLiteral("layer-%1").arg(i + 1));
    QJsonArray templateClips;
    for (QJsonObject clip : std::as_const(taken)) {
        const QString parent = parentClipId(clip);
        if (!parent.isEmpty() && !templateIds.contains(parent)) {
            session.notify(QStringLiteral("親レイヤーも一緒に選択してテンプレートに保存してください。"));
            return false;
        }
        clip["id"] = templateIds.value(readText(clip.value("id")));
        remapParentBinding(clip, templateIds);
        for (const char* key : {"linkId", "follow", "maskTrack"})
            clip.remove(QLatin1String(key));
        clip["start"] = cliplist::startOf(clip) - first;
        // Counted among picture tracks, as inserting counts it.
        clip["trackOffset"] = videoPosition(videoTracks, cliplist::trackOf(clip)) - lowest;
        clip.remove(QStringLiteral("track"));
        templateClips.append(clip);
    }
    const QJsonObject file{{"format", kFormat},
                           {"name", trimmed},
                           {"fps", session.fps()},
                           {"width", session.canvasWidth()},
                           {"height", session.canvasHeight()},
                           {"clips", templateClips}};
    if (!writeTemplate(file, trimmed)) {
        session.notify(QString::fromUtf8(timelinemessages::kTemplateNotSaved));
        return false;
    }
    templatesChanged();
    session.notify(QStringLiteral("モーションテンプレート「%1」を保存しました").arg(trimmed));
    return true;
}

bool Timeline::insertMotionTemplate(const QString& name)
{
    QJsonObject file;
    if (!readTemplate(session, motionTemplateFile(name), QStringLiteral("テンプレートが見つかりません"), &file))
        return false;

    QJsonObject composition = session.composition();
    QJsonArray tracks = composition.value("tracks").toArray();
    QJsonArray clips = composition.value("clips").toArray();
    const double fps = session.fps();
    const int width = session.canvasWidth();
    const int height = session.canvasHeight();
    const double timeScale = fps / std::max(readNumber(file.value("fps"), fps), 1.0);
    const double sx = width / std::max(readNumber(file.value("width"), width), 1.0);
    const double sy = height / std::max(readNumber(file.value("height"), height), 1.0);

    const QJsonArray templateClips = file.value("clips").toArray();
    QHash<QString, QString> newIds;
    for (const QJsonValue& value : templateClips) {
        const QJsonObject clip = value.toObject();
        if (!readObject(clip.value("parentBinding")).isEmpty() && std::abs(sx - sy) > 1e-6) {
            session.notify(QStringLiteral("親子付けテンプレートは元と同じ縦横比のプロジェクトへ配置してください。"));
            return false;
        }
        const QString id = readText(clip.value("id"));
        if (!id.isEmpty())
            newIds.insert(id, newId());
    }

    QList<int> videoTracks = videoTrackList(tracks);
    const QJsonObject selected = session.selectedClip();
    const int selectedPosition = selected.isEmpty() ? -1 : videoTracks.indexOf(cliplist::trackOf(selected));
    const int base = std::max(selectedPosition, 0);
    const int playhead = session.frame();
    QString firstId;
    for (const QJsonValue& value : templateClips) {
        const QJsonObject source = value.toObject();
        const qsizetype index = base + readInt(source.value("trackOffset"), 0);
        while (index >= videoTracks.size() && tracks.size() < kMaxTracksPerComposition) {
            tracks.append(QJsonObject{{"name", QStringLiteral("映像 %1").arg(videoTracks.size() + 1)},
                                      {"type", "video"},
                                      {"visible", true},
                                      {"muted", false},
                                      {"locked", false}});
            videoTracks.append(int(tracks.size() - 1));
        }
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
        clip.remove(QStringLiteral("trackOffset"));
        const QString id = readText(source.value("id"));
        clip["id"] = id.isEmpty() ? newId() : newIds.value(id);
        remapParentBinding(clip, newIds);
        clip["track"] = track;
        clip["start"] = readNumber(clip.value("start"), 0) + playhead;
        if (firstId.isEmpty())
            firstId = readText(clip.value("id"));
        clips.append(clip);
    }
    if (clips.size() > kMaxClipsPerComposition) {
        session.notify(kClipLimit);
        return false;
    }

    composition["tracks"] = tracks;
    composition["clips"] = clips;
    const bool inserted = session.commitEdit([&] {
        session.pushUndo();
        session.storeComposition(composition);
        session.setSelection(firstId);
        session.markChanged();
    });
    if (inserted)
        session.notify(QStringLiteral("モーションテンプレート「%1」を挿入しました").arg(readText(file.value("name"))));
    return inserted;
}

} // namespace Studio
