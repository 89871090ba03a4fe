/*
 * Checks and stores the curve that maps a clip's frames to seconds of its source.
 * normalizeTimeRemap takes points counted from the clip's start, shifts them by the animation
 * offset, writes them into the clip and hands over to validateTimeRemap, which reads them back
 * from there. The first function ties the end points to the clip's length; the second checks
 * order, source range and the speed of each section.
 */
#include "document/timeremap.h"
#include "document/validation.h"

#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/timeremappointview.h"

#include <QJsonArray>

#include <cmath>

namespace Studio {
namespace {

// 0.1 and 8 widened by 1e-7; anything at or below kHold is a still picture.
constexpr double kHold = 1e-9;
constexpr double kSlowest = 0.0999999;
constexpr double kFastest = 8.0000001;

using validation::fail;

} // namespace

bool validateTimeRemap(const QJsonObject& clip, double assetSeconds, double fps, QString* error)
{
    const ClipView view(clip);
    if (!view.hasTimeRemap())
        return true;
    const QString type = view.type();
    if (type != QLatin1String("video") && type != QLatin1String("audio"))
        return fail(error, "タイムリマップは動画・音声で使用してください");

    const QJsonValue value = clip.value(ClipView::kTimeRemap);
    const QJsonArray points = value.toArray();
    if (!value.isArray() || points.size() < kMinRemapPoints || points.size() > kMaxRemapPoints
        || !std::isfinite(assetSeconds) || !(assetSeconds > 0))
        return fail(error, "時間カーブは2〜128点、長さの分かる素材を指定してください");

    // One below the lowest frame, so a first point at frame 0 passes the strictly rising test. A
    // frame read as -1 fails it.
    double previousFrame = -1;
    double previousSeconds = 0;
    bool first = true;
    for (const QJsonValue& entry : points) {
        const QJsonObject record = json::readObject(entry);
        const TimeRemapPointView point(record);
        const double frame = point.frame(-1);
        const double seconds = point.seconds(-1);
        if (!std::isfinite(frame) || frame != std::floor(frame) || !(frame > previousFrame) || frame < 0
            || frame > kMaxFrames || !std::isfinite(seconds) || seconds < 0 || seconds > assetSeconds + 1e-7)
            return fail(error, "時間カーブのフレーム順、または素材の秒数が範囲外です");
        if (!first) {
            // Frames rise strictly, so the divisor is at least 1. The absolute value lets a
            // section run backwards: at 30 fps, 2 seconds of source over 30 frames is speed 2
            // either way.
            const double speed = std::fabs((seconds - previousSeconds) * fps / (frame - previousFrame));
            // Written as a negated comparison so that a NaN speed is refused too.
            if (!(speed <= kFastest) || (speed > kHold && speed < kSlowest))
                return fail(error, "区間の速度は停止、または正逆0.1〜8倍にしてください");
        }
        previousFrame = frame;
        previousSeconds = seconds;
        first = false;
    }
    return true;
}

bool normalizeTimeRemap(QJsonObject& clip, const QVariantList& points, double assetSeconds, double fps,
                        QString* error)
{
    // Also guarantees that first() and last() below have a point to return.
    if (points.size() < kMinRemapPoints || points.size() > kMaxRemapPoints)
        return fail(error, "時間カーブは2〜128点にしてください");
    const double offset = ClipView(clip).animationOffset();
    const double duration = ClipView(clip).duration();
    QJsonArray stored;
    for (const QVariant& entry : points) {
        const QVariantMap point = entry.toMap();
        bool frameNumber = false;
        bool secondsNumber = false;
        const double frame = point.value(TimeRemapPointView::kFrame).toDouble(&frameNumber);
        const double seconds = point.value(TimeRemapPointView::kSeconds).toDouble(&secondsNumber);
        if (!frameNumber || !secondsNumber || !std::isfinite(frame) || frame != std::floor(frame) || frame < 0
            || frame > duration || !std::isfinite(seconds))
            return fail(error, "フレームと素材の秒数を確認してください");
        // With offset 12 and a 90-frame clip, points at 0 and 90 are stored as 12 and 102.
        stored.append(QJsonObject{{TimeRemapPointView::kFrame, offset + frame}, {TimeRemapPointView::kSeconds, seconds}});
    }
    const QJsonObject first = stored.first().toObject();
    const QJsonObject last = stored.last().toObject();
    if (TimeRemapPointView(first).frame(-1) != offset || TimeRemapPointView(last).frame(-1) != offset + duration)
        return fail(error, "最初の点は0、最後の点はクリップの長さにしてください");
    // Validation reads the curve from the clip, so it has to be inserted first. A refusal above
    // leaves the old curve in place; one from validateTimeRemap leaves the refused curve in the
    // clip, so callers must not keep the clip after false.
    clip.insert(ClipView::kTimeRemap, stored);
    return validateTimeRemap(clip, assetSeconds, fps, error);
}

} // namespace Studio
