/*
 * Adjusts a map of already sampled clip values for one timeline frame. The in and out edges are
 * applied first, then text animation for text clips; both change the map directly and gather
 * shader settings in a shared record that starts neutral. Those settings are then written for
 * every clip, with or without a transition. Reframing comes last because it reads the scale the
 * earlier steps have left, and it adds its offset to the position already in the map.
 */
#include "document/cliptransitions.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/motiontracks.h"
#include "document/motiontrackview.h"
#include "document/reframeview.h"

#include <QJsonArray>

#include <algorithm>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;

// The smooth step used as easing by every edge.
double smooth(double p)
{
    // Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with a flat slope at both ends; callers keep p within 0
    // to 1.
    return p * p * (3 - 2 * p);
}

// The shader entries, starting neutral; edges narrow or strengthen them.
struct ShaderKeys {
    double wipeA = 0;
    double wipeB = 1;
    double wipeDir = 0;
    double irisR = 1;
    double clockA = 1;
    double glitch = 0;
    double flash = 0;
};

// Arithmetic on the numeric entries of the sample.
class Values
{
public:
    explicit Values(QVariantMap& map)
        : values(map)
    {
    }
    double get(const QString& key) const { return values.value(key).toDouble(); }
    void set(const QString& key, double v) { values.insert(key, v); }
    // A missing key reads as 0 and is stored as 0, so opacity and scale must be in the map before
    // an edge multiplies them. Adding to a missing key simply starts from 0.
    void multiply(const QString& key, double f) { set(key, get(key) * f); }
    void add(const QString& key, double d) { set(key, get(key) + d); }

private:
    QVariantMap& values;
};

void applyTransitionEdge(const QJsonObject& clip, bool inEdge, double local, int duration, double width,
                         double height, Values& values, ShaderKeys& keys)
{
    const QJsonObject record = readObject(clip.value(inEdge ? ClipView::kTransitionIn : ClipView::kTransitionOut));
    // Only an explicit false in "video" turns the picture side of a transition off.
    if (record.isEmpty() || !record.value("video").toBool(true))
        return;
    const double p = transitionProgress(record, local, duration, inEdge);
    if (p < 0)
        return;
    // The clamp matters for fractional frames: at local frame 9.5 of a 10-frame in edge the
    // progress is 10.5 / 10, just above 1.
    const double t = smooth(std::clamp(p, 0.0, 1.0));
    const double v = 1 - t;
    // Together, t is how far the clip is present, v what is still missing, and s the side. Halfway
    // through a slide on a 1920-wide canvas, the in edge adds 960 to x and the out edge subtracts
    // 960, so both move the same way.
    const double s = inEdge ? 1 : -1;

    const QString type = readText(record.value("type"));
    // The in edge lowers the upper bound and the out edge raises the lower one. Using min and max
    // means that when both edges overlap in a short clip, the narrower bound holds whatever the
    // order of the calls.
    auto wipe = [&] {
        if (inEdge)
            keys.wipeB = std::min(keys.wipeB, t);
        else
            keys.wipeA = std::max(keys.wipeA, v);
    };
    if (type == QLatin1String("dissolve") || type == QLatin1String("dip")) {
        values.multiply(QStringLiteral("opacity"), t);
    } else if (type == QLatin1String("wipe")) {
        wipe();
    } else if (type == QLatin1String("wipeUp")) {
        keys.wipeDir = 1;
        wipe();
    } else if (type == QLatin1String("slide")) {
        values.add(QStringLiteral("x"), s * v * width);
    } else if (type == QLatin1String("slideRight")) {
        values.add(QStringLiteral("x"), -s * v * width);
    } else if (type == QLatin1String("slideUp")) {
        values.add(QStringLiteral("y"), s * v * height);
    } else if (type == QLatin1String("slideDown")) {
        values.add(QStringLiteral("y"), -s * v * height);
    } else if (type == QLatin1String("zoom")) {
        values.multiply(QStringLiteral("scale"), 0.8 + 0.2 * t);
        values.multiply(QStringLiteral("opacity"), t);
    } else if (type == QLatin1String("blur")) {
        values.add(QStringLiteral("blur"), 24 * v);
        values.multiply(QStringLiteral("opacity"), t);
    } else if (type == QLatin1String("iris")) {
        keys.irisR = std::min(keys.irisR, t);
    } else if (type == QLatin1String("clock")) {
        keys.clockA = std::min(keys.clockA, t);
    } else if (type == QLatin1String("spin")) {
        values.add(QStringLiteral("rotation"), -s * 180 * v);
        values.multiply(QStringLiteral("scale"), 0.3 + 0.7 * t);
        // Reaches full opacity at t = 2/3, before the turn and the growth from 0.3 to 1 are done.
        values.multiply(QStringLiteral("opacity"), std::min(1.0, 1.5 * t));
    } else if (type == QLatin1String("whip")) {
        values.add(QStringLiteral("x"), 0.6 * s * v * width);
        values.add(QStringLiteral("blur"), 40 * v);
        values.multiply(QStringLiteral("opacity"), std::min(1.0, 2 * t));
    } else if (type == QLatin1String("crossZoom")) {
        values.multiply(QStringLiteral("scale"), 1 + 1.5 * v);
        values.add(QStringLiteral("blur"), 30 * v);
        values.multiply(QStringLiteral("opacity"), t);
    } else if (type == QLatin1String("glitch")) {
        keys.glitch = std::max(keys.glitch, v);
        // The clip is hidden outright for the weakest part of the edge, then appears at its full
        // opacity with the glitch still strong.
        if (t < 0.15)
            values.multiply(QStringLiteral("opacity"), 0);
    } else if (type == QLatin1String("flash")) {
        keys.flash = std::max(keys.flash, v);
    }
}

void applyTextAnimation(const QJsonObject& clip, double local, int duration, QVariantMap& map, Values& values,
                        ShaderKeys& keys)
{
    const QJsonObject animation = readObject(clip.value("textAnimation"));
    // At least 1, as it divides the progress below.
    const int divisor = std::max(readInt(animation.value("frames"), 15), 1);
    for (const bool inEdge : {true, false}) {
        const QString name = readText(animation.value(QLatin1String(inEdge ? "in" : "out")));
        if (name.isEmpty() || name == QLatin1String("none"))
            continue;
        // With 15 frames, the first frame gives 1/15 and local frame 14 gives 1, where the in
        // animation is over. The out animation mirrors this from the clip's end, and a short text
        // can be inside both at once.
        const double p = (inEdge ? local + 1 : duration - local) / divisor;
        if (!(p < 1))
            continue;
        const double u = std::max(p, 0.0);
        if (name == QLatin1String("fade")) {
            values.multiply(QStringLiteral("opacity"), smooth(u));
        } else if (name == QLatin1String("slideUp")) {
            values.add(QStringLiteral("y"), 80 * (1 - smooth(u)));
            values.multiply(QStringLiteral("opacity"), smooth(u));
        } else if (name == QLatin1String("pop")) {
            const double r = u - 1;
            // An ease that overshoots: the factor is 0 at u = 0, about 1.09 at u = 0.5 and 1 at u
            // = 1. The max keeps rounding near the start from making the scale negative.
            values.multiply(QStringLiteral("scale"), std::max(0.0, 1 + 2.70158 * r * r * r + 1.70158 * r * r));
            values.multiply(QStringLiteral("opacity"), std::min(1.0, 3 * u));
        } else if (name == QLatin1String("wipe")) {
            // Uses the same bounds as the wipe transition, so the two combine, but moves evenly
            // because u is not smoothed.
            if (inEdge)
                keys.wipeB = std::min(keys.wipeB, u);
            else
                keys.wipeA = std::max(keys.wipeA, 1 - u);
        } else {
            // Per-character animations are drawn by the text layer from these entries.
            map.insert(inEdge ? QStringLiteral("textInType") : QStringLiteral("textOutType"), name);
            map.insert(inEdge ? QStringLiteral("textInP") : QStringLiteral("textOutP"), u);
        }
    }
}

// The clip's motion track named trackId. The clip maps the compositor draws from
// leave "motionTracks" out, so a clip without the key reads the tracks of its
// stored record.
QJsonArray reframeSamples(const QJsonObject& document, const QJsonObject& clip, const QString& trackId)
{
    const QString id = ClipView(clip).id();
    const bool stored = !clip.contains(ClipView::kMotionTracks) && !id.isEmpty();
    const QJsonObject track = motionTrack(stored ? findClip(document, id) : clip, trackId);
    return MotionTrackView(track).samples();
}

// Moves the picture so that the tracked subject's average position comes to the canvas centre, as
// far as the picture's overhang allows. It leaves the values untouched when the clip is no video,
// or when samples, the asset's size or a usable sample are lacking.
void applyReframe(const QJsonObject& document, const QJsonObject& clip, double frame, double width, double height,
                  Values& values)
{
    const ClipView view(clip);
    const QJsonObject record = readObject(clip.value(ClipView::kReframe));
    if (record.isEmpty() || view.type() != QLatin1String("video"))
        return;
    const ReframeView reframe(record);
    const QJsonArray samples = reframeSamples(document, clip, reframe.trackId());
    const QJsonObject asset = assetById(document, view.assetId());
    const double aw = readNumber(asset.value(AssetView::kWidth), 0);
    const double ah = readNumber(asset.value(AssetView::kHeight), 0);
    if (samples.isEmpty() || aw <= 0 || ah <= 0)
        return;

    const double ts = shownSourceTime(document, clip, frame);

    // Held at 0 when no sample comes before the shown time, so the first one is used.
    const qsizetype centre = std::max<qsizetype>(samplesUpTo(samples, ts) - 1, 0);
    const int n = std::clamp(reframe.smoothing(12), 0, 90);
    const qsizetype first = std::max<qsizetype>(centre - n, 0);
    // The window has up to 2n + 1 samples, 25 with the default of 12, and is cut short at the ends
    // of the track rather than padded.
    const qsizetype last = std::min<qsizetype>(centre + n, samples.size() - 1);

    double sumX = 0;
    double sumY = 0;
    int valid = 0;
    for (qsizetype i = first; i <= last; ++i) {
        const QJsonArray sample = readList(samples.at(i));
        // Entry 5 marks a usable sample; a list too short to have it reads as false and is
        // skipped. Entries 1 and 2 are the position as fractions of the picture.
        if (!sample.at(5).toBool(false))
            continue;
        sumX += sample.at(1).toDouble(0);
        sumY += sample.at(2).toDouble(0);
        ++valid;
    }
    if (valid == 0)
        return;

    const double scale = values.get(QStringLiteral("scale"));
    // The smaller ratio fits the whole picture inside the canvas: 1920x1080 on 1080x1920 gives
    // 0.5625. At scale 3.2 it is then drawn 3456 wide.
    const double fit = std::min(width / aw, height / ah);
    const double pw = aw * fit * scale;
    const double ph = ah * fit * scale;
    // Half the overhang on each side, here (3456 - 1080) / 2 = 1188. A picture narrower than the
    // canvas gets 0, which holds it still and keeps the clamp's bounds in order.
    const double mx = std::max((pw - width) / 2, 0.0);
    const double my = std::max((ph - height) / 2, 0.0);
    // A mean x of 0.75 moves the picture by -0.25 * 3456 = -864. At 0.9 the move would be -1382.4
    // and is held at -1188, so no gap opens at the edge.
    values.add(QStringLiteral("x"), std::clamp(-(sumX / valid - 0.5) * pw, -mx, mx));
    values.add(QStringLiteral("y"), std::clamp(-(sumY / valid - 0.5) * ph, -my, my));
}

} // namespace

// Returns the share of the edge that is present, or -1 outside it. With 10 frames in a clip of 50,
// the in edge runs from 0.1 at local frame 0 to 1 at frame 9, and the out edge from 1 at frame 40
// to 0.1 at frame 49, so neither spends a whole frame fully hidden.
double transitionProgress(const QJsonObject& transition, double localFrame, int clipDuration, bool inEdge)
{
    const int frames = readInt(transition.value("frames"), 0);
    if (frames <= 0)
        return -1;
    if (inEdge)
        return localFrame < frames ? (localFrame + 1) / frames : -1;
    return localFrame >= clipDuration - frames ? (clipDuration - localFrame) / frames : -1;
}

void applyClipTransitions(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& values)
{
    const ClipView view(clip);
    const double local = frame - view.start();
    const int duration = view.duration();
    const double width = canvasWidth(document);
    const double height = canvasHeight(document);

    // Wraps the caller's map by reference, so changes made through it and direct inserts into the
    // map reach the same entries.
    Values access(values);
    ShaderKeys keys;
    applyTransitionEdge(clip, true, local, duration, width, height, access, keys);
    applyTransitionEdge(clip, false, local, duration, width, height, access, keys);
    if (view.type() == QLatin1String("text"))
        applyTextAnimation(clip, local, duration, values, access, keys);

    values.insert(QStringLiteral("wipeA"), keys.wipeA);
    values.insert(QStringLiteral("wipeB"), keys.wipeB);
    values.insert(QStringLiteral("wipeDir"), keys.wipeDir);
    values.insert(QStringLiteral("irisR"), keys.irisR);
    values.insert(QStringLiteral("clockA"), keys.clockA);
    values.insert(QStringLiteral("glitch"), keys.glitch);
    values.insert(QStringLiteral("flash"), keys.flash);

    applyReframe(document, clip, frame, width, height, access);
}

} // namespace Studio
