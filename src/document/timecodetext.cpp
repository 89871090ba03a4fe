/*
 * Converts between frame counts and timecode labels in integer arithmetic, using a whole nominal
 * rate such as 30 for 30000/1001. Drop-frame counting leaves out labels, not frames: formatting
 * adds the skipped labels to the frame number before splitting it into fields, and parsing
 * subtracts them again. Both directions must use the same drop count, or a label would not return
 * to its frame.
 */
#include "document/timecodetext.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Studio {
namespace {

QString twoDigits(qint64 n)
{
    // Two is a minimum width: frame 119 at a nominal 120 keeps three digits, which is why the
    // parser's pattern takes up to three.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The whole frames of a second at the rate, 0 when the rate is not usable.
qint64 nominalRate(int fpsNumerator, int fpsDenominator)
{
    if (fpsNumerator < 1 || fpsDenominator < 1)
        return 0;
    const double rounded = std::round(double(fpsNumerator) / double(fpsDenominator));
    return rounded < 1 || rounded > 120 ? 0 : qint64(rounded);
}

} // namespace

bool isDropFrameRate(int fpsNumerator, int fpsDenominator)
{
    if (fpsDenominator < 1)
        return false;
    // Cross-multiplied in 64 bits, so the fractions compare exactly, without rounding or overflow.
    const qint64 scaled = qint64(fpsNumerator) * 1001;
    return scaled == qint64(fpsDenominator) * 30000 || scaled == qint64(fpsDenominator) * 60000;
}

QString formatTimecode(qint64 frame, int fpsNumerator, int fpsDenominator, bool dropFrame)
{
    const qint64 nominal = nominalRate(fpsNumerator, fpsDenominator);
    if (nominal == 0)
        return {};

    qint64 f = frame < 0 ? 0 : frame;
    QChar separator = QLatin1Char(':');
    if (dropFrame && isDropFrameRate(fpsNumerator, fpsDenominator)) {
        // Labels skipped: `drop` at the start of every minute but each tenth.
        const qint64 drop = nominal / 15;
        // At nominal 30, drop is 2 and ten minutes hold 18000 - 18 = 17982 frames. The first
        // minute of a block is full, the other nine are 2 frames shorter. Frame 1800 gives extra
        // 1, becomes 1802 and reads 00:01:00;02; frame 17982 skips 18 labels and reads
        // 00:10:00;00.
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

qint64 parseTimecode(const QString& text, int fpsNumerator, int fpsDenominator, bool dropFrame)
{
    const qint64 nominal = nominalRate(fpsNumerator, fpsDenominator);
    if (nominal == 0 || (dropFrame && !isDropFrameRate(fpsNumerator, fpsDenominator)))
        return -1;
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,3}):([0-9]{2}):([0-9]{2})([:;])([0-9]{2,3})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch() || (match.capturedView(4) == QLatin1String(";") && !dropFrame))
        return -1;
    const qint64 hours = match.capturedView(1).toLongLong();
    const qint64 minutes = match.capturedView(2).toLongLong();
    const qint64 seconds = match.capturedView(3).toLongLong();
    const qint64 frames = match.capturedView(5).toLongLong();
    if (minutes > 59 || seconds > 59 || frames >= nominal)
        return -1;
    const qint64 drop = dropFrame ? nominal / 15 : 0;
    if (drop > 0 && minutes % 10 != 0 && seconds == 0 && frames < drop)
        return -1; // a label that drop-frame counting skips
    const qint64 totalMinutes = hours * 60 + minutes;
    // Every minute but each tenth takes off its drop: 00:01:00;02 at nominal 30 is 1802 - 2 =
    // 1800.
    return nominal * (totalMinutes * 60 + seconds) + frames - drop * (totalMinutes - totalMinutes / 10);
}

} // namespace Studio
