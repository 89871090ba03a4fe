#include "tasks/taskrules.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/motiontrim.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readText;

int roundHalfAway(double value)
{
    return int(std::round(value));
}

} // namespace

bool usesAnalysis(const QJsonObject& clip)
{
    if (!readList(clip.value("motionTracks")).isEmpty())
        return true;
    for (const char* key : {"removal", "matteId", "follow", "reframe"}) {
        if (clip.contains(QLatin1String(key)))
            return true;
    }
    return false;
}

double latestSourceUse(const QJsonObject& document, const QString& assetId, double fps)
{
    double need = 0;
    const QJsonObject compositions = document.value("compositions").toObject();
    for (auto it = compositions.begin(); it != compositions.end(); ++it) {
        for (const QJsonValue& value : readList(it->toObject().value("clips"))) {
            const QJsonObject clip = value.toObject();
            if (readText(clip.value("assetId")) != assetId)
                continue;
            const double start = readInt(clip.value("start"), 0);
            const double end = start + readInt(clip.value("duration"), 0);
            need = std::max(need, clipSourceTime(clip, start, fps));
            for (const RemapSegment& piece : timeRemapSegments(clip, start, end, fps))
                need = std::max({need, piece.sourceFrom, piece.sourceTo});
        }
    }
    return need;
}

int freezeFrameFor(const QJsonObject& clip, int playhead)
{
    const int start = readInt(clip.value("start"), 0);
    const int duration = readInt(clip.value("duration"), 0);
    const qint64 offset = std::max<qint64>(std::min<qint64>(qint64(playhead) - start, duration - 1), 0);
    return int(start + offset);
}

QJsonObject frozenClip(QJsonObject clip, const QString& assetId)
{
    clip["assetId"] = assetId;
    clip["type"] = QStringLiteral("image");
    clip["sourceIn"] = 0;
    clip["speed"] = 1;
    for (const char* key :
         {"timeRemap", "linkId", "audioSeparated", "removal", "motionTracks", "matteId", "follow", "reframe"})
        clip.remove(QLatin1String(key));
    return clip;
}

QList<int> sceneCutFrames(const QString& log, int start, double speed, int duration, double fps)
{
    static const QRegularExpression cut(QStringLiteral("pts_time:([0-9.]+)"));
    QList<int> frames;
    QRegularExpressionMatchIterator it = cut.globalMatch(log);
    while (it.hasNext()) {
        const double seconds = it.next().captured(1).toDouble();
        const int frame = start + roundHalfAway(fps * seconds / speed);
        if (!(start + 1 < frame && frame < start + duration - 1))
            continue;
        if (!frames.isEmpty() && frame - frames.last() < 2)
            continue;
        frames.append(frame);
    }
    return frames;
}

QJsonArray withSceneMarkers(const QJsonArray& markers, const QList<int>& frames)
{
    QList<QJsonObject> list;
    for (const QJsonValue& value : markers)
        list.append(value.toObject());
    for (int frame : frames)
        list.append(QJsonObject{{"frame", frame}, {"kind", "scene"}, {"label", QStringLiteral("シーン")}});
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return readNumber(a.value("frame"), 0) < readNumber(b.value("frame"), 0);
    });
    QJsonArray sorted;
    for (const QJsonObject& marker : std::as_const(list))
        sorted.append(marker);
    return sorted;
}

QJsonArray splitAtSceneCuts(const QJsonArray& clips, const QStringList& ids, const QList<int>& frames, double fps)
{
    QJsonArray current = clips;
    for (auto frame = frames.crbegin(); frame != frames.crend(); ++frame) {
        QHash<QString, QString> newLinks;
        QJsonArray next;
        for (const QJsonValue& value : std::as_const(current)) {
            QJsonObject left = value.toObject();
            const int duration = readInt(left.value("duration"), 0);
            const int into = *frame - readInt(left.value("start"), 0);
            if (!ids.contains(readText(left.value("id"))) || into < 1 || into > duration - 1) {
                next.append(left);
                continue;
            }
            QJsonObject right = left;
            left["duration"] = into;
            right["id"] = newId();
            right["start"] = *frame;
            right["duration"] = duration - into;
            right["sourceIn"] = readNumber(left.value("sourceIn"), 0) + readNumber(left.value("speed"), 1) * into / fps;
            right["animationOffset"] = readInt(left.value("animationOffset"), 0) + into;
            const QString link = readText(left.value("linkId"));
            if (!link.isEmpty()) {
                auto made = newLinks.find(link);
                if (made == newLinks.end())
                    made = newLinks.insert(link, newId());
                right["linkId"] = *made;
            }
            trimMotionTracks(left, fps);
            trimMotionTracks(right, fps);
            next.append(left);
            next.append(right);
        }
        current = next;
    }
    return current;
}

} // namespace Studio
