#include "document/linkedclips.h"

#include <QJsonArray>

namespace Studio {
namespace {

bool separatedVideo(const QJsonObject& clip)
{
    return clip.value("type").toString() == QLatin1String("video") && clip.value("audioSeparated").toBool(false);
}

bool isAudio(const QJsonObject& clip)
{
    return clip.value("type").toString() == QLatin1String("audio");
}

} // namespace

bool isLinkedPair(const QJsonObject& a, const QJsonObject& b)
{
    if (a.value("id") == b.value("id"))
        return false;
    const QJsonValue linkA = a.value("linkId");
    const QJsonValue linkB = b.value("linkId");
    const bool hasLinkA = linkA.isString() && !linkA.toString().isEmpty();
    const bool hasLinkB = linkB.isString() && !linkB.toString().isEmpty();
    if (hasLinkA || hasLinkB)
        return linkA == linkB;

    const QJsonValue asset = a.value("assetId");
    if (!asset.isString() || asset.toString().isEmpty() || asset != b.value("assetId")
        || a.value("start") != b.value("start") || a.value("duration") != b.value("duration"))
        return false;
    return (separatedVideo(a) && isAudio(b)) || (isAudio(a) && separatedVideo(b));
}

QJsonObject linkedPartner(const QJsonObject& composition, const QJsonObject& clip)
{
    const QJsonArray clips = composition.value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject other = value.toObject();
        if (isLinkedPair(clip, other))
            return other;
    }
    return {};
}

} // namespace Studio
