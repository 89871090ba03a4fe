/*
 * Finds the shift between two recordings by sliding one RMS outline over the other and keeping the
 * lag with the highest normalised correlation. The means are taken once over the compared
 * prefixes, and every lag reuses those centred values. A lag counts only with enough pairs and
 * some variation on both sides.
 */
#include "edit/audiosync.h"

#include "media/envelope.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Studio {
namespace {

constexpr qsizetype kMaxCompared = 12000;
constexpr qsizetype kMinCompared = 200;
constexpr qsizetype kMinPerLag = 100;

// The first count values, less their mean.
std::vector<double> centred(const QList<float>& values, qsizetype count)
{
    std::vector<double> result(values.cbegin(), values.cbegin() + count);
    double mean = 0;
    for (const double v : result)
        mean += v;
    if (!result.empty())
        mean /= double(result.size());
    for (double& v : result)
        v -= mean;
    return result;
}

} // namespace

double audioSyncOffset(const Envelope& first, const Envelope& second, double maxSeconds)
{
    const QList<float>& a = first.rms;
    const QList<float>& b = second.rms;
    const qsizetype n = std::min({a.size(), b.size(), kMaxCompared});
    if (n < kMinCompared)
        return 0.0;
    // An infinite or NaN limit leaves only lag 0 to compare; 2.5 s gives lags from -250 to 250.
    const double lagLimit = std::isfinite(maxSeconds) ? std::trunc(100 * maxSeconds) : 0;
    const qsizetype lags = qsizetype(std::clamp(lagLimit, 0.0, double(kMaxCompared)));
    const std::vector<double> x = centred(a, std::min(a.size(), n + lags));
    // At a negative d the loop reads y up to lags values past n, so the prefix is longer than n.
    const std::vector<double> y = centred(b, std::min(b.size(), n + lags));
    const qsizetype ySize = qsizetype(y.size());

    qsizetype best = 0;
    double bestScore = 0;
    bool found = false;
    for (qsizetype d = -lags; d <= lags; ++d) {
        // Every second value of a, where b has one at t - d.
        qsizetype t = std::max<qsizetype>(0, d);
        // Starting even samples the same values of a at every lag: d = 7 starts at t = 8 and reads
        // y from 1.
        t += t % 2;
        const qsizetype end = std::min(n, ySize + d);
        qsizetype m = 0;
        double sab = 0;
        double saa = 0;
        double sbb = 0;
        for (; t < end; t += 2) {
            const double u = x[std::size_t(t)];
            const double v = y[std::size_t(t - d)];
            sab += u * v;
            saa += u * u;
            sbb += v * v;
            ++m;
        }
        // Written as negated tests so that NaN sums are skipped along with zero ones.
        if (m < kMinPerLag || !(saa > 0) || !(sbb > 0))
            continue;
        const double score = sab / std::sqrt(saa * sbb);
        if (!found || score > bestScore) {
            found = true;
            best = d;
            bestScore = score;
        }
    }
    return double(best) / 100.0;
}

} // namespace Studio
