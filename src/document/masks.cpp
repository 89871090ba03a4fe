/*
 * Builds, samples and validates mask outlines stored as lists of six-number points.
 * validateClipMasks enforces the point format and the rising key frames that maskShapeAt relies on
 * when it picks two neighbouring keys and blends them. maskPreset supplies outlines in the same
 * format. Nothing is kept between calls.
 */
#include "document/masks.h"
#include "document/refusals.h"
#include "document/validation.h"

#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/maskview.h"

#include <QJsonValue>

#include <cmath>

namespace Studio {
namespace {

using json::readList;
using json::readObject;

using validation::fail;

// The references are tested on the raw members, because the view's readers would turn a missing
// one into 0 and hide the fault.
bool validMaskTrack(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject record = value.toObject();
    const MaskTrackView track(record);
    auto finiteNumber = [&record](QLatin1String key) {
        const QJsonValue v = record.value(key);
        return v.isDouble() && std::isfinite(v.toDouble());
    };
    return !track.sourceId().isEmpty() && !track.trackId().isEmpty() && finiteNumber(MaskTrackView::kReferenceX)
           && finiteNumber(MaskTrackView::kReferenceY);
}

} // namespace

QJsonArray maskPreset(const QString& kind)
{
    if (kind == QLatin1String("ellipse")) {
        // 0.3 times the quarter-circle Bezier constant 0.55228
        constexpr double k = 0.16569;
        // Handles are offsets from their own point. At the top point (0.5, 0.2) the incoming one
        // reaches left and the outgoing one right, which makes the path run clockwise.
        return QJsonArray{QJsonArray{0.5, 0.2, -k, 0, k, 0}, QJsonArray{0.8, 0.5, 0, -k, 0, k},
                          QJsonArray{0.5, 0.8, k, 0, -k, 0}, QJsonArray{0.2, 0.5, 0, k, 0, -k}};
    }
    return QJsonArray{QJsonArray{0.2, 0.2, 0, 0, 0, 0}, QJsonArray{0.8, 0.2, 0, 0, 0, 0},
                      QJsonArray{0.8, 0.8, 0, 0, 0, 0}, QJsonArray{0.2, 0.8, 0, 0, 0, 0}};
}

QJsonArray maskShapeAt(const QJsonObject& mask, double local)
{
    const QJsonArray keys = MaskView(mask).keys();
    if (keys.isEmpty())
        return MaskView(mask).points();
    // The record is held in a named local because the view keeps a reference to it and cannot take
    // a temporary.
    const auto frameOf = [](const QJsonValue& key) {
        const QJsonObject record = readObject(key);
        return MaskKeyView(record).frame();
    };
    const auto pointsOf = [](const QJsonValue& key) {
        const QJsonObject record = readObject(key);
        return MaskKeyView(record).points();
    };
    // These two end tests also catch a mask with a single key, so the search below has at least
    // two keys to work with.
    if (local <= frameOf(keys.first()))
        return pointsOf(keys.first());
    if (local >= frameOf(keys.last()))
        return pointsOf(keys.last());
    // Finds the first key at or after local, stopping at the last one. With keys at 0, 10 and 20
    // and local 14, next becomes 2 and the blend runs from key 10 to key 20.
    qsizetype next = 1;
    while (next < keys.size() - 1 && frameOf(keys.at(next)) < local)
        ++next;
    const QJsonArray from = pointsOf(keys.at(next - 1));
    const QJsonArray to = pointsOf(keys.at(next));
    const double fromFrame = frameOf(keys.at(next - 1));
    const double toFrame = frameOf(keys.at(next));
    // Requiring a later frame keeps the division below from dividing by zero when two keys share a
    // frame.
    if (from.size() != to.size() || !(toFrame > fromFrame))
        return from;
    // At local 14 between frames 10 and 20, t is 0.4, so a coordinate going from 0.2 to 0.7
    // becomes 0.4.
    const double t = (local - fromFrame) / (toFrame - fromFrame);
    QJsonArray blended;
    for (qsizetype p = 0; p < from.size(); ++p) {
        const QJsonArray a = readList(from.at(p));
        const QJsonArray b = readList(to.at(p));
        QJsonArray point;
        // Positions and handles are blended alike, and a number missing from a point counts as 0.
        for (int k = 0; k < 6; ++k) {
            const double va = json::readNumber(a.at(k), 0);
            point.append(va + (json::readNumber(b.at(k), 0) - va) * t);
        }
        blended.append(point);
    }
    return blended;
}

bool isValidMaskPoints(const QJsonArray& points)
{
    if (points.size() < 3 || points.size() > 64)
        return false;
    for (const QJsonValue& point : points) {
        if (!point.isArray())
            return false;
        const QJsonArray numbers = point.toArray();
        if (numbers.size() != 6)
            return false;
        for (const QJsonValue& n : numbers) {
            if (!n.isDouble())
                return false;
            const double v = n.toDouble();
            // One range covers all six numbers, so handle offsets are limited just as positions
            // are. Positions may lie well outside the 0 to 1 box.
            if (!std::isfinite(v) || v < -4 || v > 5)
                return false;
        }
    }
    return true;
}

bool validateClipMasks(const QJsonObject& clip, QString* error)
{
    const ClipView view(clip);
    // The track link is tested before the early return below, so a bad link fails even on a clip
    // without masks.
    if (view.hasMaskTrack() && !validMaskTrack(view.maskTrack()))
        return fail(error, "マスクの追従設定が不正です");
    if (!view.hasMasks())
        return true;

    const QJsonArray masks = view.masks();
    if (masks.size() > kMaxMasksPerClip)
        return fail(error, refusals::kMaskLimit);

    for (const QJsonValue& value : masks) {
        const QJsonObject record = readObject(value);
        const MaskView mask(record);
        // The base outline must be valid even when the mask has keys and maskShapeAt would not use
        // it.
        if (!isValidMaskPoints(mask.points()))
            return fail(error, "マスクの形が不正です（3〜64点）");
        // A mask without a mode is accepted, but one that is present must be exactly one of the
        // two texts.
        if (mask.hasMode()) {
            const QJsonValue mode = mask.mode();
            if (!mode.isString()
                || (mode.toString() != QLatin1String("add") && mode.toString() != QLatin1String("subtract")))
                return fail(error, "マスクの種類が不正です");
        }
        const QJsonArray keys = mask.keys();
        if (keys.size() > kMaxMaskKeys)
            return fail(error, "マスクのキーが多すぎます");
        // Starting at -1 lets the first key sit on frame 0. Frames must then strictly rise: 0, 10,
        // 20 passes, while 0, 10, 10 fails at the third key.
        int previous = -1;
        for (const QJsonValue& keyValue : keys) {
            const QJsonObject keyRecord = readObject(keyValue);
            const MaskKeyView key(keyRecord);
            // A fractional or missing frame reads as -1 and so fails.
            const int frame = key.wholeFrame(-1);
            if (frame < 0 || frame <= previous || !isValidMaskPoints(key.points()))
                return fail(error, "マスクのキーが不正です");
            previous = frame;
        }
    }
    return true;
}

} // namespace Studio
