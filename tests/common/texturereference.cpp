/*
 * Recomputes texture lookups on the CPU in double precision, so that rendered pixels can be
 * compared with expected values. sampleBilinear() does the filtering; the other two turn a colour
 * or a curve input into texture coordinates and call it. The LUT lookup reads twice and mixes, the
 * curve lookup reads once and picks a channel.
 */
#include "common/texturereference.h"

#include "media/cubelut.h"

#include <algorithm>
#include <cmath>

namespace Studio {

std::array<double, 4> sampleBilinear(const QImage& source, double u, double v)
{
    const QImage image =
        source.format() == QImage::Format_RGBA8888 ? source : source.convertToFormat(QImage::Format_RGBA8888);
    const int width = image.width();
    const int height = image.height();
    // Without this, the clamps below would get an upper bound of -1, under their lower bound,
    // which std::clamp does not allow.
    if (width <= 0 || height <= 0)
        return {0, 0, 0, 0};
    // Width 4 and u = 0.5 give x = 1.5, an even mix of texels 1 and 2. At u = 0, x is -0.5 and
    // both neighbours clamp to texel 0, so the edge colour comes back whatever the weight.
    const double x = u * width - 0.5;
    const double y = v * height - 0.5;
    const double fx = x - std::floor(x);
    const double fy = y - std::floor(y);
    const int x0 = std::clamp(int(std::floor(x)), 0, width - 1);
    const int x1 = std::clamp(int(std::floor(x)) + 1, 0, width - 1);
    const int y0 = std::clamp(int(std::floor(y)), 0, height - 1);
    const int y1 = std::clamp(int(std::floor(y)) + 1, 0, height - 1);
    const uchar* top = image.constScanLine(y0);
    const uchar* bottom = image.constScanLine(y1);
    std::array<double, 4> result{};
    for (int c = 0; c < 4; ++c) {
        const double upper = top[x0 * 4 + c] * (1 - fx) + top[x1 * 4 + c] * fx;
        const double lower = bottom[x0 * 4 + c] * (1 - fx) + bottom[x1 * 4 + c] * fx;
        result[size_t(c)] = (upper * (1 - fy) + lower * fy) / 255.0;
    }
    return result;
}

std::array<double, 3> sampleLutImage(const QImage& lut, const std::array<double, 3>& colour)
{
    const QImage image = lut.format() == QImage::Format_RGBA8888 ? lut : lut.convertToFormat(QImage::Format_RGBA8888);
    const double n = lutImageSize(image);
    const double height = std::max(n, double(image.height()));
    std::array<double, 3> low;
    std::array<double, 3> high;
    lutImageDomain(image, low, high);
    std::array<double, 3> c;
    // With a range of 0 to 0.5, an input of 0.25 becomes 0.5. The two ends must differ, as their
    // distance is the divisor.
    for (size_t k = 0; k < 3; ++k)
        c[k] = std::clamp((std::clamp(colour[k], 0.0, 1.0) - low[k]) / (high[k] - low[k]), 0.0, 1.0);
    const double z = c[2] * (n - 1);
    const double z0 = std::floor(z);
    // At full blue z0 is already the last slice, so z1 stays there too. With n = 17 and blue 0.3,
    // z is 4.8: slices 4 and 5, mixed at 0.8.
    const double z1 = std::min(z0 + 1, n - 1);
    // The slices lie side by side, n texels each. The half texel keeps red on texel centres at
    // both ends, so filtering does not reach into the next slice: for n = 2, red 1 gives 1.5 / 4 =
    // 0.375.
    const double baseU = (c[0] * (n - 1) + 0.5) / (n * n);
    const double baseV = (c[1] * (n - 1) + 0.5) / height;
    const std::array<double, 4> lo = sampleBilinear(image, baseU + z0 / n, baseV);
    const std::array<double, 4> hi = sampleBilinear(image, baseU + z1 / n, baseV);
    const double f = z - z0;
    return {lo[0] + (hi[0] - lo[0]) * f, lo[1] + (hi[1] - lo[1]) * f, lo[2] + (hi[2] - lo[2]) * f};
}

double sampleCurveImage(const QImage& curves, int channel, double x)
{
    // On an image 256 texels wide, this puts x = 0 on the centre of the first texel and x = 1 on
    // that of the last.
    const double u = std::clamp(x, 0.0, 1.0) * 0.99609375 + 0.001953125;
    if (channel <= 0)
        return sampleBilinear(curves, u, 0.25)[0];
    // Channels 1 to 3 are the red, green and blue bytes of the lower half; a higher number reads
    // blue.
    return sampleBilinear(curves, u, 0.75)[size_t(std::min(channel, 3) - 1)];
}

} // namespace Studio
