/*
 * Turns ".cube" text into a checked table, and packs tables and tone curves into RGBA images.
 * Reading gathers everything in locals, and only a table that passes the count and domain checks
 * is moved into the caller's struct. Packing writes the tiles and, for an input range other than
 * 0..1, encodes six numbers below them; the reading side finds them by the same size and position
 * arithmetic, so both sides must change together. Curve text is parsed into points, evaluated at
 * 256 positions and stored as bytes. No state is kept between calls.
 */
#include "media/cubelut.h"

#include "platform/inputfile.h"

#include <QFile>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Studio {

namespace {

// The white-space separated tokens of one line; only the first few are kept,
// but count says how many there were.
struct Tokens
{
    std::array<QStringView, 4> items;
    int count = 0;

    // Past the last token this gives an empty view, which readNumber refuses, so callers need not
    // check the count first.
    QStringView at(int i) const { return i < int(items.size()) && i < count ? items[size_t(i)] : QStringView(); }
};

// The tokens are views into the line, so its text must outlive them.
Tokens tokenize(QStringView line)
{
    Tokens tokens;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !line[i].isSpace())
            ++i;
        if (i > start) {
            // Tokens past the fourth are still counted: "0 0 0 1" counts 4, so readCubeLut does
            // not mistake it for a colour of three numbers.
            if (tokens.count < int(tokens.items.size()))
                tokens.items[size_t(tokens.count)] = line.mid(start, i - start);
            ++tokens.count;
        }
    }
    return tokens;
}

// A number as the table stores it: finite, and within a 32-bit float.
bool readNumber(QStringView text, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value) && std::abs(value) <= double(FLT_MAX);
}

// A missing or malformed bound becomes 0 and is left to the domain check: "DOMAIN_MAX 1 1" gives
// blue a maximum of 0, which is refused against the default minimum of 0.
double numberOrZero(QStringView text)
{
    double value = 0;
    return readNumber(text, value) ? value : 0.0;
}

// The result is false in every case, so a caller can report and leave in one statement.
bool fail(QString* error, QStringView message)
{
    if (error)
        *error = message.toString();
    return false;
}

uchar toByte(double v)
{
    if (!(v > 0)) // also NaN
        return 0;
    // The limit is applied before rounding, so even infinity ends at 255; 0.5 becomes 127.5 and
    // rounds to 128.
    return uchar(std::lround(std::min(v * 255.0, 255.0)));
}

// One domain number as three bytes: sign and biased exponent, 16-bit fraction.
void encodeNumber(double v, uchar* rgb)
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    const double magnitude = std::abs(v);
    // Magnitudes below 2^-63, NaN and infinity keep the three zero bytes, which decode as 0.
    if (!(magnitude >= std::ldexp(1.0, -63)) || !std::isfinite(v))
        return;
    int exponent = int(std::floor(std::log2(magnitude)));
    long fraction = std::lround((magnitude / std::ldexp(1.0, exponent) - 1.0) * 65536.0);
    // Rounding can fill the fraction: 1.999999 gives 65536, which does not fit 16 bits, so it
    // carries into the exponent and is stored as 2.
    if (fraction >= 65536) {
        fraction = 0;
        ++exponent;
    } else if (fraction < 0) {
        fraction = 0;
    }
    // Keeps the biased exponent in 1..127: clear of the sign bit, and never 0, which decodeNumber
    // reads as the number zero.
    exponent = std::clamp(exponent, -63, 63);
    // For -2.5 the exponent is 1 and the fraction 0.25 * 65536 = 16384, so the bytes are 193, 64,
    // 0.
    rgb[0] = uchar((v < 0 ? 128 : 0) | (exponent + 64));
    rgb[1] = uchar(fraction >> 8);
    rgb[2] = uchar(fraction & 0xff);
}

// Reverses encodeNumber: 193, 64, 0 has the sign bit set and exponent 65, giving -(1 + 0.25) * 2 =
// -2.5.
double decodeNumber(const uchar* rgb)
{
    const int exponent = rgb[0] & 127;
    if (exponent == 0)
        return 0.0;
    const double magnitude = (1.0 + double((rgb[1] << 8) | rgb[2]) / 65536.0) * std::ldexp(1.0, exponent - 64);
    return (rgb[0] & 128) ? -magnitude : magnitude;
}

// Six texels divided by the image width of size², rounded up: size 2 gives 9 / 4 = 2 rows, size 3
// gives 14 / 9 = 1.
int domainRows(int size)
{
    return (6 + size * size - 1) / (size * size);
}

} // namespace

// The size line must come before the first data line, while domain lines may stand anywhere, since
// they are checked after the loop. If a size or domain line is repeated, the last one counts.
bool readCubeLut(const QString& path, CubeLut& lut, QString* error)
{
    // Only regular files of real file systems: the image provider reads on the
    // GUI thread, where a FIFO or a device would block for ever.
    QFile file;
    if (!platform::openInputFile(file, path) || file.size() > cubeMaxFileBytes)
        return fail(error, cubeOpenError);
    // A file that grows while it is read is bounded by the read too, which asks
    // for one byte beyond the size it has: Qt reserves what is asked for.
    QByteArray data = file.read(file.size() + 1);
    if (data.size() > cubeMaxFileBytes)
        return fail(error, cubeOpenError);
    if (data.isEmpty())
        return fail(error, cubeCountError);
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);

    int size = 0;
    double minimum[3] = {0, 0, 0};
    double maximum[3] = {1, 1, 1};
    std::vector<float> values;

    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        // Trimming also drops the carriage return of CRLF files. This string owns the text that
        // the tokens below point into.
        const QString line = QString::fromUtf8(QByteArrayView(data).sliced(start, end - start)).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;

        const Tokens tokens = tokenize(line);
        const QStringView keyword = tokens.at(0);
        auto is = [&](QStringView name) { return keyword.compare(name, Qt::CaseInsensitive) == 0; };
        if (is(u"TITLE"))
            continue;
        if (is(u"LUT_1D_SIZE"))
            return fail(error, cubeOneDimensionalError);
        if (is(u"LUT_3D_SIZE")) {
            bool ok = false;
            size = tokens.at(1).toInt(&ok);
            if (!ok)
                size = 0;
            // lutToImage accepts the same sizes and would draw the identity for others. Text that
            // is no integer, such as "33.0", has become 0 and is refused here too.
            if (size < 2 || size > 65)
                return fail(error, cubeSizeError);
            continue;
        }
        const bool isMin = is(u"DOMAIN_MIN");
        if (isMin || is(u"DOMAIN_MAX")) {
            double* bounds = isMin ? minimum : maximum;
            for (int c = 0; c < 3; ++c)
                bounds[c] = numberOrZero(tokens.at(c + 1));
            continue;
        }
        // Unknown keywords and malformed rows are passed over silently; a data row lost this way
        // shows up as a wrong count after the loop.
        if (tokens.count != 3)
            continue;
        double rgb[3];
        if (!readNumber(tokens.at(0), rgb[0]) || !readNumber(tokens.at(1), rgb[1]) || !readNumber(tokens.at(2), rgb[2]))
            continue;
        if (size == 0)
            return fail(error, cubeMissingSizeError);
        values.insert(values.end(), {float(rgb[0]), float(rgb[1]), float(rgb[2])});
    }

    // A file with no size line and no data would otherwise count as a valid
    // table of size 0.
    if (size == 0)
        return fail(error, cubeMissingSizeError);
    // Size 2 needs exactly 2 * 2 * 2 * 3 = 24 numbers; surplus rows are refused as well as missing
    // ones.
    if (values.size() != size_t(size) * size_t(size) * size_t(size) * 3)
        return fail(error, cubeCountError);

    // A colour is looked up at (c - min) / (max - min): a range that is empty,
    // falling, tiny or not finite would send it to infinity.
    for (size_t c = 0; c < 3; ++c) {
        if (!(std::fabs(minimum[c]) <= cubeMaxDomain && std::fabs(maximum[c]) <= cubeMaxDomain
              && maximum[c] - minimum[c] >= cubeMinDomainRange))
            return fail(error, cubeDomainError);
    }

    // Nothing before this point writes to the caller's table, so each earlier return leaves it as
    // it was.
    lut.size = size;
    lut.values = std::move(values);
    for (size_t c = 0; c < 3; ++c) {
        lut.domainMin[c] = minimum[c];
        lut.domainMax[c] = maximum[c];
    }
    return true;
}

bool hasUnitDomain(const CubeLut& lut)
{
    // The comparison is exact on purpose of use: a bound of 1.0001 already makes lutToImage add
    // the domain rows.
    return lut.domainMin == std::array<double, 3>{0, 0, 0} && lut.domainMax == std::array<double, 3>{1, 1, 1};
}

CubeLut identityLut(int size)
{
    CubeLut lut;
    // A size of at least 2 also keeps the divisor n - 1 below from being zero.
    lut.size = std::clamp(size, 2, 65);
    const int n = lut.size;
    lut.values.reserve(size_t(n) * n * n * 3);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                lut.values.insert(lut.values.end(),
                                  {float(double(r) / (n - 1)), float(double(g) / (n - 1)), float(double(b) / (n - 1))});
    return lut;
}

QImage lutToImage(const CubeLut& lut)
{
    const int n = lut.size;
    // A table that does not fit its size is drawn as the identity. The recursion ends after one
    // step, because identityLut(2) passes this test.
    if (n < 2 || n > 65 || lut.values.size() != size_t(n) * n * n * 3)
        return lutToImage(identityLut(2));
    const bool unit = hasUnitDomain(lut);
    QImage image(n * n, n + (unit ? 0 : domainRows(n)), QImage::Format_RGBA8888);
    if (!unit) {
        // A new QImage has uninitialised pixels, and the six texels do not fill the extra rows.
        image.fill(0);
        for (int k = 0; k < 6; ++k) {
            // The texels wrap at the image width: for size 2, four pixels wide, k = 4 (DOMAIN_MAX
            // green) lands in row 3, column 0.
            uchar* pixel = image.scanLine(n + k / (n * n)) + (k % (n * n)) * 4;
            encodeNumber(k < 3 ? lut.domainMin[size_t(k)] : lut.domainMax[size_t(k - 3)], pixel);
            pixel[3] = 255;
        }
    }
    for (int g = 0; g < n; ++g) {
        uchar* row = image.scanLine(g);
        for (int b = 0; b < n; ++b) {
            for (int r = 0; r < n; ++r) {
                // With size 33, red 1, green 2, blue 3 is entry 3 * 1089 + 2 * 33 + 1 = 3334 and
                // goes to column 3 * 33 + 1 = 100 of row 2.
                const float* entry = &lut.values[(size_t(b) * n * n + size_t(g) * n + r) * 3];
                uchar* pixel = row + (b * n + r) * 4;
                pixel[0] = toByte(entry[0]);
                pixel[1] = toByte(entry[1]);
                pixel[2] = toByte(entry[2]);
                pixel[3] = 255;
            }
        }
    }
    return image;
}

int lutImageSize(const QImage& image)
{
    // The width is the size squared, so 1089 gives 33. A null image has width 0 and gives 2.
    return std::max(2, int(std::lround(std::sqrt(double(image.width())))));
}

void lutImageDomain(const QImage& source, std::array<double, 3>& minimum, std::array<double, 3>& maximum)
{
    minimum = {0, 0, 0};
    maximum = {1, 1, 1};
    const int n = lutImageSize(source);
    // The height alone tells whether a range is stored: a size 2 image has 2 rows without one and
    // 4 with it. The defaults set above stand when it is absent.
    if (source.height() < n + domainRows(n) || source.width() != n * n)
        return;
    // decodeNumber needs the bytes in red, green, blue order, whatever format the image arrives
    // in.
    const QImage image =
        source.format() == QImage::Format_RGBA8888 ? source : source.convertToFormat(QImage::Format_RGBA8888);
    for (int k = 0; k < 6; ++k) {
        const double v = decodeNumber(image.constScanLine(n + k / (n * n)) + (k % (n * n)) * 4);
        (k < 3 ? minimum[size_t(k)] : maximum[size_t(k - 3)]) = v;
    }
}

CurvePoints parseCurvePoints(QStringView text)
{
    const QList<QStringView> parts = text.split(u',', Qt::SkipEmptyParts);
    if (parts.size() % 2 != 0 || parts.size() > 32)
        return {};
    CurvePoints points;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        bool okX = false;
        bool okY = false;
        const double x = parts[i].toDouble(&okX);
        const double y = parts[i + 1].toDouble(&okY);
        if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y) || x < 0 || x > 1 || y < 0 || y > 1)
            return {};
        // Strictly rising x keeps each segment's width above zero, which evaluateCurve divides by.
        if (!points.isEmpty() && !(x > points.last().x()))
            return {};
        points.append(QPointF(x, y));
    }
    // Empty text ends here too, having no parts, and so does a single point.
    if (points.size() < 2)
        return {};
    return points;
}

double evaluateCurve(const CurvePoints& curve, double x)
{
    const qsizetype n = curve.size();
    if (n < 2)
        return x;
    if (x <= curve.first().x())
        return curve.first().y();
    if (x >= curve.last().x())
        return curve.last().y();

    // The slope of the straight line across each segment; the tangents at the points are derived
    // from these.
    std::vector<double> d(size_t(n - 1));
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const double step = curve[k + 1].x() - curve[k].x();
        d[size_t(k)] = step > 0 ? (curve[k + 1].y() - curve[k].y()) / step : 0.0;
    }
    std::vector<double> m(static_cast<size_t>(n));
    m[0] = d[0];
    m[size_t(n - 1)] = d[size_t(n - 2)];
    for (qsizetype k = 1; k + 1 < n; ++k) {
        const double before = d[size_t(k - 1)];
        const double after = d[size_t(k)];
        // Where the slope changes sign or is flat on one side the tangent is 0, so a peak stays at
        // its point. Otherwise it is the mean: slopes 2 and 0.5 give 1.25.
        m[size_t(k)] = before * after <= 0 ? 0.0 : (before + after) / 2;
    }
    // Limit the tangents so that no segment overshoots: this keeps the curve
    // monotone wherever its points are.
    for (size_t k = 0; k + 1 < size_t(n); ++k) {
        // A level segment needs level tangents at both ends, or the cubic would bulge away from
        // it.
        if (d[k] == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / d[k];
        const double b = m[k + 1] / d[k];
        const double length2 = a * a + b * b;
        // The tangents, relative to the segment's slope, are kept within a circle of radius 3: 4
        // and 3 have length 5, so t = 0.6 gives 2.4 and 1.8. Later segments can only shrink a
        // shared tangent, so the limit holds for those already done.
        if (length2 > 9) {
            const double t = 3 / std::sqrt(length2);
            m[k] = t * a * d[k];
            m[k + 1] = t * b * d[k];
        }
    }

    qsizetype k = 0;
    // Here x lies strictly between the end points; the search stops at the last segment at the
    // latest.
    while (k < n - 2 && x > curve[k + 1].x())
        ++k;
    const double h = curve[k + 1].x() - curve[k].x();
    const double t = (x - curve[k].x()) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Cubic Hermite form: t = 0 gives the left point's y and t = 1 the right one's. The tangents
    // are per unit of x, so h scales them to t.
    return (2 * t3 - 3 * t2 + 1) * curve[k].y() + (t3 - 2 * t2 + t) * h * m[size_t(k)]
        + (-2 * t3 + 3 * t2) * curve[k + 1].y() + (t3 - t2) * h * m[size_t(k + 1)];
}

QImage curveImage(QStringView channels)
{
    const QList<QStringView> parts = channels.split(u'/');
    CurvePoints curves[4];
    // Parts after the fourth are ignored. An absent or refused part leaves no points, for which
    // evaluateCurve returns x, so column i stores i.
    for (int c = 0; c < 4; ++c)
        curves[c] = c < parts.size() ? parseCurvePoints(parts[c]) : CurvePoints();

    QImage image(256, 2, QImage::Format_RGBA8888);
    uchar* master = image.scanLine(0);
    uchar* rgb = image.scanLine(1);
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        const uchar grey = toByte(evaluateCurve(curves[0], x));
        master[i * 4 + 0] = grey;
        master[i * 4 + 1] = grey;
        master[i * 4 + 2] = grey;
        master[i * 4 + 3] = 255;
        // Curve 0 is the master, so red, green and blue come from curves 1 to 3.
        for (int c = 0; c < 3; ++c)
            rgb[i * 4 + c] = toByte(evaluateCurve(curves[c + 1], x));
        rgb[i * 4 + 3] = 255;
    }
    return image;
}

} // namespace Studio
