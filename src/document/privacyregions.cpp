#include "document/privacyregions.h"

#include "document/jsonread.h"
#include "document/motiondata.h"

#include <QColor>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace Studio {

using json::readList;
using json::readObject;
using json::readText;

bool validatePrivacy(const QJsonObject& clip, QString* error)
{
    auto fail = [error] {
        if (error)
            *error = QStringLiteral("モザイク・ぼかしの設定が不正です（1クリップ8か所まで）");
        return false;
    };

    const QJsonValue value = clip.value("privacy");
    if (!value.isArray())
        return fail();
    const QJsonArray regions = value.toArray();
    const QString type = readText(clip.value("type"));
    if (regions.size() > kMaxPrivacyRegions
        || (!regions.isEmpty() && type != QLatin1String("video") && type != QLatin1String("image")
            && type != QLatin1String("composition")))
        return fail();

    QSet<QString> trackIds;
    for (const QJsonValue& track : readList(clip.value("motionTracks")))
        trackIds.insert(readText(readObject(track).value("id")));

    QSet<QString> ids;
    for (const QJsonValue& entry : regions) {
        const QJsonObject region = readObject(entry);
        const QString id = readText(region.value("id"));
        if (id.isEmpty() || id.size() > 64 || ids.contains(id))
            return fail();
        ids.insert(id);
        const QString style = readText(region.value("style"));
        if (style != QLatin1String("mosaic") && style != QLatin1String("blur") && style != QLatin1String("fill"))
            return fail();
        const QString shape = readText(region.value("shape"));
        if (shape != QLatin1String("rect") && shape != QLatin1String("ellipse"))
            return fail();
        const QJsonValue smoothing = region.value("smoothing");
        if (!numberInRange(region.value("strength"), 1, 200) || !numberInRange(region.value("feather"), 0, 1)
            || !numberInRange(region.value("padding"), 0, 3) || !numberInRange(smoothing, 0, 15)
            || smoothing.toDouble() != std::floor(smoothing.toDouble()))
            return fail();
        if (!region.value("hold").isBool())
            return fail();
        if (region.contains(QLatin1String("enabled")) && !region.value("enabled").isBool())
            return fail();
        if (region.contains(QLatin1String("color")) && !QColor::isValidColorName(readText(region.value("color"))))
            return fail();
        if (!numberInRange(region.value("x"), -1, 2) || !numberInRange(region.value("y"), -1, 2)
            || !numberInRange(region.value("w"), 0.0001, 2) || !numberInRange(region.value("h"), 0.0001, 2))
            return fail();
        const QJsonValue trackId = region.value("trackId");
        if (!trackId.isString() || (!trackId.toString().isEmpty() && !trackIds.contains(trackId.toString())))
            return fail();
    }
    return true;
}

} // namespace Studio
