#pragma once

#include <QImage>

#include <array>

namespace Studio {

// C++ reference of the grade shader's texture reads, for checking renders.
// Images are expected in QImage::Format_RGBA8888 (others are converted first).

// Bilinear sample with clamp-to-edge, as a GPU filters a smooth texture:
// (u, v) in texture coordinates, texel centres at (i + 0.5) / size. Channels
// come back in 0..1.
std::array<double, 4> sampleBilinear(const QImage& image, double u, double v);

// The shader's LUT lookup of a colour through a LUT image: red and green
// filtered inside the two blue slices around the colour, blue mixed between
// them. The colour is clamped to 0..1 first, then mapped from the input range
// the image carries (0..1 when it carries none) and clamped again.
std::array<double, 3> sampleLutImage(const QImage& lut, const std::array<double, 3>& rgb);

// The shader's curve lookup: channel 0 is the master curve, 1 to 3 the red,
// green and blue curves.
double sampleCurveImage(const QImage& curves, int channel, double x);

} // namespace Studio
