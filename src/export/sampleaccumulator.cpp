/*
 * Averages the renders of one output frame into a single straight-alpha frame. A good reset()
 * sizes and zeroes four running sums a pixel, addSample() adds alpha-weighted linear colour and
 * plain alpha to them, and resolve() divides by what was gathered and encodes the result.
 * resolve() leaves the sums alone, so more samples may follow it. Both directions of the colour
 * conversion read one shared pair of tables.
 */
#include "export/sampleaccumulator.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Studio {
namespace {

// NaN and both infinities become 0, so an infinite half-float channel counts as 0 and not as 1.
// std::clamp alone would let NaN through to the integer cast in lookupTable(), where the
// conversion is undefined.
float unitValue(float v)
{
    if (!std::isfinite(v))
        return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

const SrgbLinearTables& srgbLinearTables()
{
    static const SrgbLinearTables tables = [] {
        SrgbLinearTables t;
        // Both ends are included: entry 0 stands for 0 and entry 4096 for 1, so a read in between
        // has a neighbour on each side.
        for (int i = 0; i <= 4096; ++i) {
            const double u = i / 4096.0;
            t.toLinear[size_t(i)] = float(u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4));
            t.toSrgb[size_t(i)] = float(u <= 0.0031308 ? 12.92 * u : 1.055 * std::pow(u, 1.0 / 2.4) - 0.055);
        }
        return t;
    }();
    return tables;
}

float lookupTable(const std::array<float, 4097>& table, float v)
{
    const float x = unitValue(v) * 4096.0f;
    // At v = 1, x is 4096. Holding i at 4095 makes f = 1, which takes the last entry in full and
    // keeps the i + 1 read inside the table.
    const int i = std::min(int(x), 4095);
    const float f = x - float(i);
    return (1.0f - f) * table[size_t(i)] + f * table[size_t(i) + 1];
}

float halfToFloat(quint16 half)
{
    const quint32 sign = quint32(half & 0x8000u) << 16;
    const quint32 exponent = (half >> 10) & 0x1fu;
    quint32 mantissa = half & 0x3ffu;
    quint32 bits = 0;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // Moves the exponent bias from 15 to 127 and the mantissa from 10 to 23 bits: 0x3c00 has
        // exponent 15, stored as 127, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // A subnormal half is a normal float.
        int shift = 0;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            ++shift;
        }
        // Half 0x0001 needs ten shifts to reach the implicit-one place, so the exponent is 103 and
        // the value 2^-24.
        bits = sign | (quint32(113 - shift) << 23) | ((mantissa & 0x3ffu) << 13);
    } else {
        bits = sign;
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool SampleAccumulator::reset(const QSize& size, bool sixteenBit)
{
    width = size.width();
    height = size.height();
    sixteen = sixteenBit;
    samples = 0;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return false;
    try {
        sums.assign(size_t(width) * size_t(height) * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        sums = {};
        sums.shrink_to_fit();
        return false;
    }
    return true;
}

bool SampleAccumulator::addSample(const QByteArray& bytes, bool yUp)
{
    const size_t pixels = size_t(width) * size_t(height);
    // The size check also keeps sums from a reset that refused a later size.
    if (sums.empty() || sums.size() != pixels * 4 || samples >= kMaxSamples
        || size_t(bytes.size()) != pixels * (sixteen ? 8 : 4))
        return false;

    const auto& decode = srgbLinearTables().toLinear;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    float pixel[4];
    for (int r = 0; r < height; ++r) {
        const int sourceRow = yUp ? height - 1 - r : r;
        float* out = sums.data() + size_t(r) * size_t(width) * 4;
        for (int c = 0; c < width; ++c, out += 4) {
            const size_t index = size_t(sourceRow) * size_t(width) + size_t(c);
            if (sixteen) {
                const uchar* p = data + index * 8;
                for (int k = 0; k < 4; ++k)
                    pixel[k] = unitValue(halfToFloat(qFromLittleEndian<quint16>(p + 2 * k)));
            } else {
                const uchar* p = data + index * 4;
                for (int k = 0; k < 4; ++k)
                    pixel[k] = float(p[k]) / 255.0f;
            }
            const float a = pixel[3];
            out[3] += a;
            if (a > 0.0f) {
                // The curve applies to straight colour, so alpha is divided out before the lookup
                // and multiplied back as the weight. An 8-bit 64 under alpha 128 is read at 0.5,
                // about 0.214 linear, and adds about 0.107.
                for (int k = 0; k < 3; ++k)
                    out[k] += lookupTable(decode, pixel[k] / a) * a;
            }
        }
    }
    ++samples;
    return true;
}

QByteArray SampleAccumulator::resolve() const
{
    if (samples == 0)
        return {};
    const auto& encode = srgbLinearTables().toSrgb;
    const size_t pixels = size_t(width) * size_t(height);
    const float scale = sixteen ? 65535.0f : 255.0f;
    QByteArray frame(qsizetype(pixels * (sixteen ? 8 : 4)), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(frame.data());
    const float count = float(samples);
    for (size_t i = 0; i < pixels; ++i) {
        const float* sum = sums.data() + i * 4;
        const float alpha = sum[3] / count;
        float channel[4];
        // count * alpha is the sum of the alphas, so uncovered samples do not darken the colour.
        // One opaque white and one empty sample give alpha 0.5 and colour 1 / (2 * 0.5) = 1,
        // written in 8 bits as 255 with alpha 128.
        for (int k = 0; k < 3; ++k)
            channel[k] = alpha > 0.0f ? lookupTable(encode, sum[k] / (count * alpha)) : 0.0f;
        channel[3] = alpha;
        for (int k = 0; k < 4; ++k) {
            const auto value = quint32(std::clamp(channel[k], 0.0f, 1.0f) * scale + 0.5f);
            if (sixteen)
                qToLittleEndian<quint16>(quint16(value), out + (i * 4 + size_t(k)) * 2);
            else
                out[i * 4 + size_t(k)] = uchar(value);
        }
    }
    return frame;
}

} // namespace Studio
