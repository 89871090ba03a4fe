#include "document/timecodetext.h"

#include <cmath>
#include <limits>

namespace Studio {
namespace {

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

bool isDropFrameRate(int fpsNumerator, int fpsDenominator)
{
    if (fpsDenominator < 1)
        return false;
    const qint64 scaled = qint64(fpsNumerator) * 1001;
    return scaled == qint64(fpsDenominator) * 30000 || scaled == qint64(fpsDenominator) * 60000;
}

QString formatTimecode(qint64 frame, int fpsNumerator, int fpsDenominator, bool dropFrame)
{
    if (fpsNumerator < 1 || fpsDenominator < 1)
        return {};
    const double rounded = std::round(double(fpsNumerator) / double(fpsDenominator));
    if (rounded < 1 || rounded > 120)
        return {};
    const qint64 nominal = qint64(rounded);

    qint64 f = frame < 0 ? 0 : frame;
    QChar separator = QLatin1Char(':');
    if (dropFrame && isDropFrameRate(fpsNumerator, fpsDenominator)) {
        // Labels skipped: `drop` at the start of every minute but each tenth.
        const qint64 drop = nominal / 15;
        const qint64 block = nominal * 600 - drop * 9;
        const qint64 minute = nominal * 60;
        const qint64 r = f % block;
        const qint64 extra = r < minute ? 0 : (r - minute) / (minute - drop) + 1;
        const qint64 skipped = drop * (9 * (f / block) + extra);
        // Only frames near the top of the 64-bit range could overflow; they keep the last label.
        f = f > std::numeric_limits<qint64>::max() - skipped ? std::numeric_limits<qint64>::max() : f + skipped;
        separator = QLatin1Char(';');
    }

    const qint64 seconds = f / nominal;
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits((seconds / 60) % 60) + QLatin1Char(':')
           + twoDigits(seconds % 60) + separator + twoDigits(f % nominal);
}

} // namespace Studio
