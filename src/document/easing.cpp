/*
 * Maps linear progress to eased progress by the curve's name. ease() limits x to 0..1 with unit()
 * and then takes the first branch whose name matches; a name without a branch falls through to the
 * linear value. For "bezier" it calls solveCubicBezier(), which searches for the curve parameter
 * that gives x and then computes y there, using bezierAxis() for both coordinates. Nothing is kept
 * between calls.
 */
#include "document/easing.h"

#include <cmath>

namespace Studio {
namespace {

constexpr int kBezierSteps = 40;
constexpr double kBezierTolerance = 1e-7;

// Limits to 0..1; NaN counts as 0 so that sampling never yields NaN from it.
double unit(double x)
{
    return x > 0 ? (x < 1 ? x : 1) : 0;
}

// One coordinate of the curve at parameter s. The end points are fixed at 0 and 1, so the first
// term vanishes and the last is plain s cubed.
double bezierAxis(double a, double b, double s)
{
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

// Four parabolas that meet at the limits tested. For t = 0.5 the second applies: u is about
// -0.0455, giving 0.015625 + 0.75 = 0.765625.
double bounce(double t)
{
    constexpr double n = 7.5625;
    if (t < 0.36363636363636365)
        return n * t * t;
    if (t < 0.7272727272727273) {
        const double u = t - 0.5454545454545454;
        return n * u * u + 0.75;
    }
    if (t < 0.9090909090909091) {
        const double u = t - 0.8181818181818182;
        return n * u * u + 0.9375;
    }
    const double u = t - 0.9545454545454546;
    return n * u * u + 0.984375;
}

} // namespace

double solveCubicBezier(double x1, double y1, double x2, double y2, double x)
{
    // Halving the interval needs x to rise with s, which holds while x1 and x2 lie in 0..1; ease()
    // limits both.
    double lo = 0;
    double hi = 1;
    double s = x;
    for (int step = 0; step < kBezierSteps; ++step) {
        const double at = bezierAxis(x1, x2, s);
        if (std::fabs(at - x) < kBezierTolerance)
            break;
        if (x > at)
            lo = s;
        else
            hi = s;
        s = (lo + hi) / 2;
    }
    return bezierAxis(y1, y2, s);
}

double ease(const QString& easing, const QJsonArray& curve, double x)
{
    const double t = unit(x);
    if (easing == QLatin1String("hold"))
        return 0;
    if (easing == QLatin1String("easeIn"))
        return t * t;
    if (easing == QLatin1String("easeOut"))
        return 1 - (1 - t) * (1 - t);
    if (easing == QLatin1String("easeInOut"))
        return t * t * (3 - 2 * t);
    if (easing == QLatin1String("easeInCubic"))
        return t * t * t;
    if (easing == QLatin1String("easeOutCubic")) {
        const double r = 1 - t;
        return 1 - r * r * r;
    }
    if (easing == QLatin1String("easeInOutCubic")) {
        if (t < 0.5)
            return 4 * t * t * t;
        const double r = 2 - 2 * t;
        return 1 - r * r * r * 0.5;
    }
    if (easing == QLatin1String("back")) {
        const double r = t - 1;
        return 1 + 2.70158 * r * r * r + 1.70158 * r * r;
    }
    if (easing == QLatin1String("elastic")) {
        // The formula gives about 1.0005 at t = 1, so the ends are returned exactly.
        if (t <= 0 || t >= 1)
            return t;
        return std::pow(2.0, -10 * t) * std::sin((10 * t - 0.75) * 2.0943951023931953) + 1;
    }
    if (easing == QLatin1String("bounce"))
        return bounce(t);
    if (easing == QLatin1String("bezier") && curve.size() == 4) {
        return solveCubicBezier(unit(curve.at(0).toDouble(0)), curve.at(1).toDouble(0),
                                unit(curve.at(2).toDouble(0)), curve.at(3).toDouble(0), t);
    }
    return t;
}

} // namespace Studio
