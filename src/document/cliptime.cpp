/*
 * Turns timeline frames into source seconds, either along a straight line from the clip's source
 * in and speed or through its time-remap curve. Segments take their end values from that same
 * conversion, so neighbouring segments agree at the cut they share. The shown time adds the
 * document's rate and then the clamp, which acts only on remapped video. Trimming the left edge
 * works the other way, from a wanted start frame to the members that keep the picture in place.
 */
#include "document/cliptime.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/timeremappointview.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readList;
using json::readObject;

double pointFrame(const QJsonArray& points, qsizetype i)
{
    const QJsonObject point = readObject(points.at(i));
    return TimeRemapPointView(point).frame(0);
}

double pointSeconds(const QJsonArray& points, qsizetype i)
{
    const QJsonObject point = readObject(points.at(i));
    return TimeRemapPointView(point).seconds(0);
}

} // namespace

double clipSourceTime(const QJsonObject& clip, double frame, double fps)
{
    const ClipView view(clip);
    const QJsonArray points = readList(clip.value(ClipView::kTimeRemap));
    const double start = view.start();
    // For a clip starting at frame 100 with source in 2 s and speed 2 at 30 fps, frame 130 gives 2
    // + 2 * 30 / 30 = 4 s. A remap curve replaces source in and speed altogether.
    if (points.isEmpty())
        return view.sourceIn() + view.speed() * (frame - start) / fps;
    return remapSeconds(points, view.localFrame(frame));
}

double remapSeconds(const QJsonArray& points, double local)
{
    const qsizetype count = points.size();
    if (count == 0)
        return 0;
    // The two end tests also settle a curve with a single point, and leave the search below with a
    // frame strictly between the first and last points.
    if (local <= pointFrame(points, 0))
        return pointSeconds(points, 0);
    if (local >= pointFrame(points, count - 1))
        return pointSeconds(points, count - 1);

    // Finds the first point at or after the local frame; this relies on frames stored in rising
    // order. For points at frames 0, 10 and 30 and local frame 20, it ends at index 2.
    qsizetype lo = 1;
    qsizetype hi = count - 1;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (local > pointFrame(points, mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    const double f0 = pointFrame(points, lo - 1);
    const double f1 = pointFrame(points, lo);
    const double s0 = pointSeconds(points, lo - 1);
    const double s1 = pointSeconds(points, lo);
    // The point before lies strictly below the local frame and this one does not, so the divisor
    // is above 0. Between (10, 5 s) and (30, 6 s), frame 20 gives 5 + 10 / 20 * 1 = 5.5 s.
    return s0 + (local - f0) / (f1 - f0) * (s1 - s0);
}

QList<RemapSegment> timeRemapSegments(const QJsonObject& clip, double fromFrame, double toFrame, double fps)
{
    QList<double> cuts{fromFrame};
    // Timeline positions are whole frames: a fractional value reads as the
    // default, exactly as the validator reads it.
    const ClipView view(clip);
    const QJsonArray points = readList(clip.value(ClipView::kTimeRemap));
    // Converts a point's clip-local frame to the timeline: with start 100 and animation offset 20,
    // a point at 50 falls on frame 130.
    const double shift = double(view.start()) - double(view.animationOffset());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double t = pointFrame(points, i) + shift;
        if (fromFrame < t && t < toFrame)
            cuts.append(t);
    }
    cuts.append(toFrame);

    QList<RemapSegment> segments;
    for (qsizetype i = 1; i < cuts.size(); ++i) {
        if (cuts.at(i) > cuts.at(i - 1))
            segments.append({cuts.at(i - 1), cuts.at(i), clipSourceTime(clip, cuts.at(i - 1), fps),
                             clipSourceTime(clip, cuts.at(i), fps)});
    }
    return segments;
}

double clampRemappedSourceTime(const QJsonObject& document, const QJsonObject& clip, double seconds)
{
    if (!clip.contains(ClipView::kTimeRemap) || clip.value(ClipView::kType) != QJsonValue(QStringLiteral("video")))
        return seconds;
    const QJsonValue assetId = clip.value(ClipView::kAssetId);
    const QJsonArray assets = DocumentView(document).assets();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = readObject(value);
        if (asset.value(AssetView::kId) != assetId)
            continue;
        const AssetView view(asset);
        const double duration = view.duration();
        const double rate = view.fps(30);
        if (!(duration > 0) || !(rate > 0))
            return seconds;
        // Stops one frame short of the end, where the last picture starts: 10 s at 25 fps gives
        // 9.96 s. A file shorter than one frame gives 0.
        const double limit = std::max(0.0, duration - 1.0 / rate);
        return std::max(0.0, std::min(seconds, limit));
    }
    return seconds;
}

TrimmedIn trimmedIn(const QJsonObject& clip, double wantedStart, double fps)
{
    const ClipView view(clip);
    const double start = view.start();
    const double duration = view.duration(1);
    const double givenSpeed = view.speed();
    // Speed divides below, so a stored 0 counts as 1.
    const double speed = givenSpeed != 0 ? givenSpeed : 1;
    const double sourceIn = view.sourceIn();
    const QString type = view.type();
    const bool usesSource = type == "video" || type == "audio" || type == "composition";
    // The small allowance keeps a source in that lies a rounding error below a
    // whole frame from losing that frame.
    const double lowest = usesSource && !view.hasTimeRemap()
        ? std::max(0.0, start - std::floor(sourceIn * fps / speed + 1e-6)) : 0.0;
    // Not std::clamp: a clip one frame long puts the upper bound below the lower.
    const double newStart = std::max(lowest, std::min(start + duration - 1, wantedStart));
    // Example: start 100, length 60, source in 1 s, speed 2 and 30 fps leave 15 frames of earlier
    // source, so a wanted start of 70 is held at 85. Source in becomes 0, the length 75 and the
    // animation offset falls by 15; the right edge stays at 160.
    return {newStart, usesSource ? std::max(0.0, sourceIn + (newStart - start) / fps * speed) : sourceIn,
            duration - (newStart - start), double(view.animationOffset()) + (newStart - start)};
}

QJsonObject assetById(const QJsonObject& document, const QString& id)
{
    const QJsonArray assets = DocumentView(document).assets();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = readObject(value);
        if (AssetView(asset).id() == id)
            return asset;
    }
    return {};
}

double documentFps(const QJsonObject& document)
{
    const DocumentView root(document);
    const int numerator = root.fpsNumerator(30);
    const int denominator = root.fpsDenominator(1);
    // For 30000 over 1001 this gives about 29.97. Treating a denominator below 2 as 1 rules out
    // division by zero or by a negative number.
    return double(numerator) / double(denominator < 2 ? 1 : denominator);
}

double shownSourceTime(const QJsonObject& document, const QJsonObject& clip, double frame)
{
    return clampRemappedSourceTime(document, clip, clipSourceTime(clip, frame, documentFps(document)));
}

} // namespace Studio
