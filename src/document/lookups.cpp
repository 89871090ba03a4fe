#include "document/lookups.h"

#include "document/jsonread.h"
#include "document/limits.h"
#include "document/timecodetext.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>

namespace Studio {

using json::readInt;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

qint64 clipEnd(const QJsonObject& clip)
{
    // Latin-1 keys: this runs over every clip on every edit.
    return qint64(readInt(clip.value(QLatin1String("start")), 0)) + readInt(clip.value(QLatin1String("duration")), 0);
}

} // namespace

int compositionDuration(const QJsonObject& composition)
{
    qint64 end = 1;
    const QJsonArray clips = composition.value("clips").toArray();
    for (const QJsonValue& value : clips)
        end = std::max(end, clipEnd(value.toObject()));
    return int(std::min<qint64>(end, kMaxFrames));
}

int CompositionLength::of(const QJsonObject& composition)
{
    qint64 end = 1;
    const QJsonArray list = composition.value("clips").toArray();
    QList<QJsonObject> nowClips;
    QList<qint64> nowEnds;
    nowClips.reserve(list.size());
    nowEnds.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        nowClips.append(list.at(i).toObject());
        const QJsonObject& clip = nowClips.constLast();
        nowEnds.append(i < clips.size() && clips.at(i) == clip ? ends.at(i) : clipEnd(clip));
        end = std::max(end, nowEnds.constLast());
    }
    clips = std::move(nowClips);
    ends = std::move(nowEnds);
    return int(std::min<qint64>(end, kMaxFrames));
}

QJsonObject compositionIn(const QJsonObject& document, const QString& id)
{
    return document.value("compositions").toObject().value(id).toObject();
}

QJsonObject clipIn(const QJsonObject& composition, const QString& id)
{
    for (const QJsonValue& value : composition.value("clips").toArray()) {
        if (json::readText(value.toObject().value("id")) == id)
            return value.toObject();
    }
    return {};
}

QJsonObject trackAt(const QJsonObject& composition, int index)
{
    const QJsonArray tracks = composition.value("tracks").toArray();
    if (index < 0 || index >= tracks.size())
        return {};
    return tracks.at(index).toObject();
}

bool trackLocked(const QJsonObject& composition, int index)
{
    return trackAt(composition, index).value("locked").toBool(false);
}

bool trackAccepts(const QJsonObject& composition, int index, const QString& clipType)
{
    const QJsonObject track = trackAt(composition, index);
    if (track.isEmpty())
        return false;
    if (clipType == QLatin1String("composition"))
        return true;
    return (clipType == QLatin1String("audio")) == (track.value("type").toString() == QLatin1String("audio"));
}

bool assetHasAudio(const QJsonObject& document, const QString& assetId)
{
    const QJsonArray assets = document.value("assets").toArray();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        if (asset.value("id").toString() == assetId)
            return asset.value("hasAudio").toBool(false);
    }
    return false;
}

int canvasWidth(const QJsonObject& document)
{
    return document.value("width").toInt(1920);
}

int canvasHeight(const QJsonObject& document)
{
    return document.value("height").toInt(1080);
}

bool hasDropFrameRate(const QJsonObject& document)
{
    return isDropFrameRate(readInt(document.value("fpsNumerator"), 0), readInt(document.value("fpsDenominator"), 0));
}

bool usesDropFrame(const QJsonObject& document)
{
    return document.value("dropFrameTimecode").toBool(false) && hasDropFrameRate(document);
}

QString documentTimecode(const QJsonObject& document, qint64 frame)
{
    return formatTimecode(frame, readInt(document.value("fpsNumerator"), 0),
                          readInt(document.value("fpsDenominator"), 0), usesDropFrame(document));
}

} // namespace Studio
