#include "document/privacyregions.h"

#include "document/cliptime.h"
#include "document/follow.h"
#include "document/jsonread.h"
#include "document/motiontracks.h"

#include <QColor>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace Studio {

using json::readInt;
using json::readList;
using json::readNumber;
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

QJsonObject privacyRegion(const QJsonObject& region, double x, double y, double w, double h)
{
    const QString style = readText(region.value("style"));
    const QJsonValue color = region.value("color");
    return QJsonObject{
        {"x", x},
        {"y", y},
        {"w", w},
        {"h", h},
        {"style", style == QLatin1String("blur") ? 2 : style == QLatin1String("fill") ? 3 : 1},
        {"shape", readText(region.value("shape")) == QLatin1String("ellipse") ? 1 : 0},
        {"strength", readNumber(region.value("strength"), 0)},
        {"feather", readNumber(region.value("feather"), 0)},
        {"color", color.isString() ? color.toString() : QStringLiteral("#000000")},
    };
}

QJsonArray evaluatePrivacy(const QJsonObject& document, const QJsonObject& clip, double frame)
{
    const QJsonArray regions = readList(clip.value("privacy"));
    if (regions.isEmpty())
        return {};
    // The clips the compositor draws carry no tracks: the stored clip does.
    const QJsonObject stored = findClip(document, readText(clip.value("id")));
    const double v = shownSourceTime(document, clip, frame);

    QJsonArray drawn;
    for (const QJsonValue& entry : regions) {
        const QJsonObject region = readObject(entry);
        if (!region.value("enabled").toBool(true))
            continue;
        const QString trackId = readText(region.value("trackId"));
        if (trackId.isEmpty()) {
            drawn.append(privacyRegion(region, readNumber(region.value("x"), 0), readNumber(region.value("y"), 0),
                                       readNumber(region.value("w"), 0), readNumber(region.value("h"), 0)));
            continue;
        }
        const QJsonObject track = motionTrack(stored, trackId);
        if (track.isEmpty())
            continue;
        const std::optional<TrackBox> box =
            sampleTrack(track, v, region.value("hold").toBool(false), readInt(region.value("smoothing"), 0));
        if (!box)
            continue;
        const double grow = 1 + 2 * readNumber(region.value("padding"), 0);
        const double w = box->width * grow;
        const double h = box->height * grow;
        drawn.append(privacyRegion(region, box->x - w / 2, box->y - h / 2, w, h));
    }
    return drawn;
}

} // namespace Studio
