#pragma once

// The easing curves shared by keyframes and audio volume envelopes. Pure: no
// project header; safe on any thread.

#include <QJsonArray>
#include <QString>

namespace Studio {

// The eased progress for a linear progress x (limited to 0..1 first). easing is
// one of linear, hold, easeIn, easeOut, easeInOut, easeInCubic, easeOutCubic,
// easeInOutCubic, back, elastic, bounce and bezier, compared with letter case;
// any other name, and "bezier" without a four-element curve, is linear. curve
// is [x1, y1, x2, y2] and is read only for "bezier". back, elastic and a bezier
// with y outside 0..1 overshoot; the result is not limited.
double ease(const QString& easing, const QJsonArray& curve, double x);

// y of the cubic bezier from (0, 0) through (x1, y1) and (x2, y2) to (1, 1) at
// the given x: at most 40 bisection steps, stopping within 1e-7 in x.
double solveCubicBezier(double x1, double y1, double x2, double y2, double x);

} // namespace Studio
