#pragma once

// The motion-blur sample accumulator: blends the premultiplied RGBA renders
// of one output frame (8-bit or half-float) into one frame of straight alpha,
// averaging colour in linear light weighted by coverage and coverage plainly.
// Alpha formats pass through it even with one sample. Pure CPU code.

#include <QByteArray>
#include <QSize>

#include <array>
#include <vector>

namespace Studio {

// The sRGB transfer functions as two tables of 4097 entries over 0..1, made
// once per process on first use.
struct SrgbLinearTables {
    std::array<float, 4097> toLinear;
    std::array<float, 4097> toSrgb;
};
const SrgbLinearTables& srgbLinearTables();

// A table read at v (clamped to 0..1), linearly between neighbouring entries.
float lookupTable(const std::array<float, 4097>& table, float v);

class SampleAccumulator
{
public:
    static constexpr int kMaxSamples = 32;
    static constexpr int kMaxSide = 4096;

    // Starts a frame of that size and depth. False when a side is outside
    // 1..4096 (the sums stay as they were) or the memory is not there (the
    // sums become empty).
    bool reset(const QSize& size, bool sixteenBit);
    // Adds one readback: W x H x 4 bytes (8-bit) or W x H x 8 bytes (four
    // half-floats a pixel), rows from the bottom when yUp. False, adding
    // nothing, for a wrong size, after 32 samples or without a good reset.
    bool addSample(const QByteArray& bytes, bool yUp);
    // The blended frame, top row first, straight alpha with sRGB colour, one
    // byte a channel or two (little-endian); empty before the first sample.
    QByteArray resolve() const;

    int count() const { return samples; }

private:
    int width = 0;
    int height = 0;
    bool sixteen = false;
    int samples = 0;
    std::vector<float> sums;
};

// An IEEE half-float as a float.
float halfToFloat(quint16 half);

} // namespace Studio
