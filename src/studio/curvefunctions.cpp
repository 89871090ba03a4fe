/*
 * Turns the editor's points into comma-separated text, lets parseCurvePoints() read that back and
 * evaluates the resulting curve; both public methods share this path.
 */
#include "studio/curvefunctions.h"

#include "media/cubelut.h"

#include <QStringList>

#include <algorithm>

namespace Studio {
namespace {

// The channel text the grade effect puts into its "image://lut/curve:" request.
CurvePoints channelPoints(const QVariantList& points)
{
    QStringList parts;
    for (const QVariant& point : points) {
        const QVariantList pair = point.toList();
        // Entries that are not two numbers are skipped and the others kept.
        if (pair.size() != 2)
            continue;
        bool okX = false;
        bool okY = false;
        const double x = pair.at(0).toDouble(&okX);
        const double y = pair.at(1).toDouble(&okY);
        if (!okX || !okY)
            continue;
        parts << QString::number(x, 'f', 4) << QString::number(y, 'f', 4);
    }
    return parseCurvePoints(parts.join(QLatin1Char(',')));
}

} // namespace

double CurveFunctions::evaluate(const QVariantList& points, double x) const
{
    return evaluateCurve(channelPoints(points), x);
}

QVariantList CurveFunctions::sample(const QVariantList& points, int count) const
{
    const CurvePoints curve = channelPoints(points);
    // Two or more keeps n - 1 above zero; a count of 5 gives x = 0, 0.25, 0.5, 0.75 and 1.
    const int n = std::max(2, count);
    QVariantList values;
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values.append(evaluateCurve(curve, double(i) / (n - 1)));
    return values;
}

} // namespace Studio
