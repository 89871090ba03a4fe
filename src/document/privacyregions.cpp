/*
 * Checks a clip's privacy regions and turns them into the records the compositor draws for one
 * frame. evaluatePrivacy takes each enabled region in list order and places it either at its own
 * rectangle or around the box sampled from a motion track, then privacyRegion writes the drawn
 * form. The track is looked up in the stored clip, while the source time comes from the clip
 * passed in. Coordinates are fractions, not pixels, and the drawn x and y are a corner.
 */
#include "document/privacyregions.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/follow.h"
#include "document/jsonread.h"
#include "document/motiontracks.h"
#include "document/motiontrackview.h"
#include "document/privacyregionview.h"

#include <QColor>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace Studio {

using json::readObject;
using json::readText;

bool validatePrivacy(const QJsonObject& clip, QString* error)
{
    auto fail = [error] {
        if (error)
            *error = QStringLiteral("モザイク・ぼかしの設定が不正です（1クリップ8か所まで）");
        return false;
    };

    const QJsonValue value = clip.value(ClipView::kPrivacy);
    // A clip without the member fails too, so callers ask hasPrivacy first, as
    // validateClipMotionData does.
    if (!value.isArray())
        return fail();
    const QJsonArray regions = value.toArray();
    const QString type = ClipView(clip).type();
    // An empty list is fine on any type of clip; the type matters only once there is a region.
    if (regions.size() > kMaxPrivacyRegions
        || (!regions.isEmpty() && type != QLatin1String("video") && type != QLatin1String("image")
            && type != QLatin1String("composition")))
        return fail();

    // Only this clip's own tracks count, so a region cannot refer to a track in another clip.
    QSet<QString> trackIds;
    for (const QJsonValue& entry : ClipView(clip).motionTracks()) {
        const QJsonObject track = readObject(entry);
        trackIds.insert(MotionTrackView(track).id());
    }

    QSet<QString> ids;
    for (const QJsonValue& entry : regions) {
        const QJsonObject record = readObject(entry);
        const PrivacyRegionView region(record);
        using R = PrivacyRegionView;
        const QString id = region.id();
        if (id.isEmpty() || id.size() > 64 || ids.contains(id))
            return fail();
        ids.insert(id);
        const QString style = region.style();
        if (style != QLatin1String("mosaic") && style != QLatin1String("blur") && style != QLatin1String("fill"))
            return fail();
        const QString shape = region.shape();
        if (shape != QLatin1String("rect") && shape != QLatin1String("ellipse"))
            return fail();
        const QJsonValue smoothing = region.raw(R::kSmoothing);
        // Smoothing must also be whole: 2.5 lies in range but differs from its floor of 2. The
        // range test comes first, so the later conversion works on a real number.
        if (!numberInRange(region.raw(R::kStrength), 1, 200) || !numberInRange(region.raw(R::kFeather), 0, 1)
            || !numberInRange(region.raw(R::kPadding), 0, 3) || !numberInRange(smoothing, 0, 15)
            || smoothing.toDouble() != std::floor(smoothing.toDouble()))
            return fail();
        if (!region.raw(R::kHold).isBool())
            return fail();
        // "enabled" and "color" may be left out and are checked only when present, unlike "hold",
        // which is required.
        if (record.contains(R::kEnabled) && !region.raw(R::kEnabled).isBool())
            return fail();
        if (record.contains(R::kColor) && !QColor::isValidColorName(readText(region.raw(R::kColor))))
            return fail();
        // The rectangle must be valid even for a region tied to a track, although evaluatePrivacy
        // then draws the track's box instead.
        if (!numberInRange(region.raw(R::kX), -1, 2) || !numberInRange(region.raw(R::kY), -1, 2)
            || !numberInRange(region.raw(R::kW), 0.0001, 2) || !numberInRange(region.raw(R::kH), 0.0001, 2))
            return fail();
        // The member must be a string even when unused; an empty one marks a region that stays in
        // place.
        const QJsonValue trackId = region.raw(R::kTrackId);
        if (!trackId.isString() || (!trackId.toString().isEmpty() && !trackIds.contains(trackId.toString())))
            return fail();
    }
    return true;
}

QJsonObject privacyRegion(const QJsonObject& region, double x, double y, double w, double h)
{
    // The drawn region is the compositor's record: its members are the
    // shader's inputs, not the document's.
    const PrivacyRegionView view(region);
    const QString style = view.style();
    const QJsonValue color = view.raw(PrivacyRegionView::kColor);
    // Style becomes 1 for mosaic, 2 for blur and 3 for fill, and shape 0 for a rectangle or 1 for
    // an ellipse. An unknown style falls back to 1. The colour is black unless a string is stored.
    return QJsonObject{
        {"x", x},
        {"y", y},
        {"w", w},
        {"h", h},
        {"style", style == QLatin1String("blur") ? 2 : style == QLatin1String("fill") ? 3 : 1},
        {"shape", view.shape() == QLatin1String("ellipse") ? 1 : 0},
        {"strength", view.strength()},
        {"feather", view.feather()},
        {"color", color.isString() ? color.toString() : QStringLiteral("#000000")},
    };
}

QJsonArray evaluatePrivacy(const QJsonObject& document, const QJsonObject& clip, double frame)
{
    const QJsonArray regions = ClipView(clip).privacy();
    if (regions.isEmpty())
        return {};
    // The clips the compositor draws carry no tracks: the stored clip does.
    const QJsonObject stored = findClip(document, ClipView(clip).id());
    const double v = shownSourceTime(document, clip, frame);

    QJsonArray drawn;
    for (const QJsonValue& entry : regions) {
        const QJsonObject record = readObject(entry);
        const PrivacyRegionView region(record);
        if (!region.enabled())
            continue;
        const QString trackId = region.trackId();
        if (trackId.isEmpty()) {
            drawn.append(privacyRegion(record, region.x(), region.y(), region.w(), region.h()));
            continue;
        }
        const QJsonObject track = motionTrack(stored, trackId);
        // A region whose track is not found is left out, not drawn at its stored rectangle; the
        // same goes for a track that yields no box at this time.
        if (track.isEmpty())
            continue;
        const std::optional<TrackBox> box =
            sampleTrack(track, v, region.hold(), region.smoothing());
        if (!box)
            continue;
        // Padding is a share of the box added on both sides: 0.25 gives a factor of 1.5, so a
        // width of 0.2 becomes 0.3.
        const double grow = 1 + 2 * region.padding();
        const double w = box->width * grow;
        const double h = box->height * grow;
        // The sampled box is given by its centre. With a centre of 0.5 and a width of 0.3, the
        // left edge is 0.35.
        drawn.append(privacyRegion(record, box->x - w / 2, box->y - h / 2, w, h));
    }
    return drawn;
}

} // namespace Studio
