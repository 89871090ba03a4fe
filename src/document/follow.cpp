/*
 * Reads motion tracks at a source time and moves a clip along with a tracked point. For a clip
 * with a follow record, applyFollow asks followedPoint for a canvas position; that converts the
 * timeline frame to source time, takes a smoothed box from sampleTrack and maps it through the
 * source clip's fit, scale, rotation and position. Failure at one of these steps travels back as
 * an empty optional, which applyFollow turns into zero opacity.
 */
#include "document/follow.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/documentview.h"
#include "document/followview.h"
#include "document/jsonread.h"
#include "document/keyframevalue.h"
#include "document/motiontracks.h"
#include "document/motiontrackview.h"

#include <QJsonArray>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readList;
using json::readNumber;
using json::readObject;

constexpr double kTimeTolerance = 1e-7;
constexpr double kPi = 3.14159265358979323846;

// Each sample is an array holding time, centre x, centre y, width, height and a valid flag, at
// indices 0 to 5. A missing number reads as 0 and a missing flag as lost.
class Samples
{
public:
    explicit Samples(QJsonArray list)
        : samples(std::move(list))
    {
    }
    qsizetype size() const { return samples.size(); }
    QJsonArray at(qsizetype i) const { return readList(samples.at(i)); }
    double time(qsizetype i) const { return at(i).at(0).toDouble(0); }
    bool valid(qsizetype i) const { return at(i).at(5).toBool(false); }

    // Mean box over sample k and its valid neighbours, at most s on each side.
    TrackBox window(qsizetype k, int s) const
    {
        // Sample k itself is not checked, so callers pass a valid one. With k = 5, s = 2 and
        // sample 3 lost, the window runs from 4 to 7 and the mean divides by 4.
        qsizetype first = k;
        while (first > 0 && k - first < s && valid(first - 1))
            --first;
        qsizetype last = k;
        while (last + 1 < size() && last - k < s && valid(last + 1))
            ++last;
        TrackBox sum;
        for (qsizetype i = first; i <= last; ++i) {
            const QJsonArray sample = at(i);
            sum.x += sample.at(1).toDouble(0);
            sum.y += sample.at(2).toDouble(0);
            sum.width += sample.at(3).toDouble(0);
            sum.height += sample.at(4).toDouble(0);
        }
        const double count = double(last - first + 1);
        return {sum.x / count, sum.y / count, sum.width / count, sum.height / count};
    }

private:
    QJsonArray samples;
};

TrackBox blend(const TrackBox& a, const TrackBox& b, double f)
{
    return {(1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y, (1 - f) * a.width + f * b.width,
            (1 - f) * a.height + f * b.height};
}

} // namespace

std::optional<TrackBox> sampleTrack(const QJsonObject& track, double v, bool hold, int smoothing)
{
    const MotionTrackView view(track);
    const QJsonArray list = view.samples();
    const Samples samples(list);
    if (samples.size() == 0)
        return std::nullopt;
    if (v < samples.time(0) - kTimeTolerance || v >= readNumber(view.sourceEnd(), 0))
        return std::nullopt;

    // The same tolerance as in the check above lets a time just short of a sample count as
    // reaching it; the max keeps the index at 0 when the count is 0.
    qsizetype n = std::max<qsizetype>(samplesUpTo(list, v + kTimeTolerance) - 1, 0);
    if (!samples.valid(n)) {
        if (!hold)
            return std::nullopt;
        // The walk stops just before a lost sample, so the blend below is not taken for a held
        // box.
        while (n > 0 && !samples.valid(n))
            --n;
        if (!samples.valid(n))
            return std::nullopt;
    }

    const int s = std::clamp(smoothing, 0, 15);
    const TrackBox here = samples.window(n, s);
    if (n + 1 < samples.size() && samples.valid(n + 1)) {
        const double t0 = samples.time(n);
        // The tolerance can leave v slightly before t0, hence the clamp. Between samples at 1.0
        // and 1.1, v = 1.025 gives f = 0.25, a quarter of the way to the next window.
        const double f = std::clamp((v - t0) / (samples.time(n + 1) - t0), 0.0, 1.0);
        return blend(here, samples.window(n + 1, s), f);
    }
    return here;
}

namespace {

// Where the followed point sits on the canvas, as the source clip shows its
// picture there; nothing when the source cannot be used at this frame.
std::optional<QPointF> followedPoint(const QJsonObject& document, const FollowView& follow, double frame)
{
    const QJsonObject source = findClip(document, follow.sourceId());
    const ClipView shown(source);
    const int start = shown.start();
    const int duration = shown.duration();
    // A source that follows another clip is refused, so follows never chain or loop. The end is
    // exclusive: start 10 with duration 20 covers frames 10 up to, but not including, 30.
    if (source.isEmpty() || shown.hasFollow() || frame < start || frame >= double(start) + duration)
        return std::nullopt;

    const QJsonObject track = motionTrack(source, follow.trackId());
    if (MotionTrackView(track).samples().isEmpty())
        return std::nullopt;

    const double v = shownSourceTime(document, source, frame);
    // A fractional smoothing passes the document check but counts as none.
    const std::optional<TrackBox> box = sampleTrack(track, v, follow.hold(), follow.smoothing());
    if (!box)
        return std::nullopt;
    const double px = box->x;
    // With centre 0.4, height 0.2 and anchor -0.5, py is 0.3, the top edge of the box.
    const double py = box->y + follow.anchor() * box->height;

    const QJsonObject asset = assetById(document, shown.assetId());
    const double w = readNumber(asset.value(AssetView::kWidth), 0);
    const double h = readNumber(asset.value(AssetView::kHeight), 0);
    // The sizes are divisors in the fit below, so they must be positive.
    if (asset.isEmpty() || w <= 0 || h <= 0)
        return std::nullopt;

    const double local = shown.localFrame(frame);
    const double scale = paramValueAt(source, QStringLiteral("scale"), local, 1);
    const double rotation = paramValueAt(source, QStringLiteral("rotation"), local, 0);
    const double sourceX = paramValueAt(source, QStringLiteral("x"), local, 0);
    const double sourceY = paramValueAt(source, QStringLiteral("y"), local, 0);

    const double canvasW = readNumber(document.value(DocumentView::kWidth), 0);
    const double canvasH = readNumber(document.value(DocumentView::kHeight), 0);
    // The smaller ratio keeps the whole picture inside the canvas at scale 1. A 3840 by 2160 asset
    // on a 1920 by 1080 canvas gives 0.5, and px = 0.75 then lies 480 to the side of the picture's
    // centre.
    const double fit = std::min(canvasW / w, canvasH / h) * scale;
    const double dx = (px - 0.5) * w * fit;
    const double dy = (py - 0.5) * h * fit;
    const double theta = rotation * kPi / 180;
    // The rotation turns about the picture's centre, so the source's position is added only
    // afterwards.
    return QPointF(std::cos(theta) * dx - std::sin(theta) * dy + sourceX,
                   std::sin(theta) * dx + std::cos(theta) * dy + sourceY);
}

} // namespace

void applyFollow(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample)
{
    const QJsonObject record = readObject(clip.value(ClipView::kFollow));
    if (record.isEmpty())
        return;
    const FollowView follow(record);
    const std::optional<QPointF> point = followedPoint(document, follow, frame);
    if (!point) {
        sample.insert(QStringLiteral("opacity"), 0.0);
        return;
    }
    const double x = sample.value(QStringLiteral("x")).toDouble();
    const double y = sample.value(QStringLiteral("y")).toDouble();
    // The clip moves by how far the point has left its reference: x 0, offset 20, point 480 and
    // reference 450 give 50. The sample's own x and y stay in the sum, so the clip's own movement
    // is kept.
    sample.insert(QStringLiteral("x"), x + follow.offsetX() + point->x() - follow.referenceX());
    sample.insert(QStringLiteral("y"), y + follow.offsetY() + point->y() - follow.referenceY());
}

} // namespace Studio
