/*
 * Turns one frame into three scope pictures and serves them as images. analyze counts the frame's
 * pixels into 256 x 256 histograms, draws each histogram in its own colour, then moves the
 * finished pictures in and raises the revision under the mutex before it emits updated.
 * ScopesProvider fetches them through Scopes::picture, which takes the same mutex, so a request
 * gets a complete picture, old or new.
 */
#include "media/scopes.h"

#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Studio {

namespace {

// The side matches the 256 levels of an 8-bit channel, so a level gives its row without scaling.
constexpr int kSide = 256;

// One counter per picture position of a 256 x 256 scope.
using Histogram = std::vector<quint32>;

Histogram emptyHistogram()
{
    return Histogram(size_t(kSide * kSide), 0);
}

int roundHalfAway(double value)
{
    return int(std::round(value));
}

// Draws the counters into a panel of picture at x offset: black, and each
// counted position in colour at a log-scaled intensity.
void drawHistogram(QImage& picture, int offset, const Histogram& counts, QRgb colour)
{
    // At least 1, because an empty histogram would otherwise divide by log1p(0), which is 0.
    const quint32 largest = std::max<quint32>(1, *std::max_element(counts.begin(), counts.end()));
    const double scale = 255.0 / std::log1p(double(largest));
    for (int y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y)) + offset;
        for (int x = 0; x < kSide; ++x) {
            const quint32 count = counts[size_t(y * kSide + x)];
            if (count == 0)
                continue;
            // The log scale keeps rare positions visible: with a largest count of 100, a count of
            // 1 gets intensity 38, where a linear scale would give 3.
            const int d = std::clamp(roundHalfAway(std::log1p(double(count)) * scale), 0, 255);
            if (d > 0)
                line[x] = qRgb(qRed(colour) * d / 255, qGreen(colour) * d / 255, qBlue(colour) * d / 255);
        }
    }
}

QImage blackPicture(int width)
{
    QImage picture(width, kSide, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

} // namespace

Scopes::Scopes(QObject* parent)
    : QObject(parent)
{
}

void Scopes::analyze(QImage frame)
{
    if (frame.isNull())
        return;
    // Only the width is limited, which bounds the counting work. The fast transformation picks
    // existing pixels instead of blending, so no colours appear that the frame lacks.
    if (frame.width() > kSide)
        frame = frame.scaledToWidth(kSide, Qt::FastTransformation);
    const QImage source = frame.convertToFormat(QImage::Format_RGB888);
    const int width = source.width();

    Histogram luma = emptyHistogram();
    std::array<Histogram, 3> channels{emptyHistogram(), emptyHistogram(), emptyHistogram()};
    Histogram vectors = emptyHistogram();
    for (int y = 0; y < source.height(); ++y) {
        const uchar* line = source.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Spreads a narrow frame over the full scope: at width 128, x = 5 goes to column 10.
            const int column = x * kSide / width;
            const int r = line[x * 3];
            const int g = line[x * 3 + 1];
            const int b = line[x * 3 + 2];
            const int level = std::clamp(roundHalfAway(0.2126 * r + 0.7152 * g + 0.0722 * b), 0, 255);
            // Row 0 is the top of the picture, so 255 - level puts white at the top and black at
            // the bottom.
            ++luma[size_t((255 - level) * kSide + column)];
            const int values[3] = {r, g, b};
            for (int c = 0; c < 3; ++c)
                ++channels[size_t(c)][size_t((255 - values[c]) * kSide + column)];

            const double rf = r / 255.0;
            const double gf = g / 255.0;
            const double bf = b / 255.0;
            const double cb = -0.1146 * rf - 0.3854 * gf + 0.5 * bf;
            const double cr = 0.5 * rf - 0.4542 * gf - 0.0458 * bf;
            // Grey has no chroma and lands in the centre at (128, 128). Pure red has cb -0.1146
            // and cr 0.5, which gives (100, 8), near the top since rows count downwards.
            const int vx = std::clamp(roundHalfAway(cb * 240 + 128), 0, 255);
            const int vy = std::clamp(roundHalfAway(128 - cr * 240), 0, 255);
            ++vectors[size_t(vy * kSide + vx)];
        }
    }

    QImage newWaveform = blackPicture(kSide);
    drawHistogram(newWaveform, 0, luma, qRgb(140, 240, 200));
    QImage newParade = blackPicture(kSide * 3);
    const QRgb paradeColours[3] = {qRgb(255, 90, 90), qRgb(90, 240, 120), qRgb(100, 150, 255)};
    for (int c = 0; c < 3; ++c)
        drawHistogram(newParade, c * kSide, channels[size_t(c)], paradeColours[c]);
    QImage newVectorscope = blackPicture(kSide);
    drawHistogram(newVectorscope, 0, vectors, qRgb(170, 255, 190));

    {
        QMutexLocker lock(&mutex);
        waveform = std::move(newWaveform);
        parade = std::move(newParade);
        vectorscope = std::move(newVectorscope);
        ++currentRevision;
    }
    // Emitted after the lock is released: a directly connected slot that calls revision() or
    // picture() would otherwise deadlock on the non-recursive mutex.
    Q_EMIT updated();
}

int Scopes::revision() const
{
    QMutexLocker lock(&mutex);
    return currentRevision;
}

QImage Scopes::picture(const QString& mode) const
{
    QMutexLocker lock(&mutex);
    if (mode == QLatin1String("parade"))
        return parade;
    if (mode == QLatin1String("vectorscope"))
        return vectorscope;
    return waveform;
}

ScopesProvider::ScopesProvider(Scopes* scopesObject)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , scopes(scopesObject)
{
}

QImage ScopesProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    // Only the part before the first slash selects the picture; the revision after it just makes
    // the URL differ.
    QImage image = scopes ? scopes->picture(id.section(u'/', 0, 0)) : QImage();
    if (image.isNull())
        image = blackPicture(kSide);
    if (size)
        *size = image.size();
    return image;
}

} // namespace Studio
