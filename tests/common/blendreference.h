#pragma once

// The compositor's blend formula in plain C++, for comparing rendered pixels.

namespace StudioTest {

struct Rgba;

// A premultiplied RGBA colour, channels in 0..1.
struct Color4 {
    double r = 0, g = 0, b = 0, a = 0;
};

// A straight (unpremultiplied) colour with an alpha, premultiplied.
Color4 premultiplied(double r, double g, double b, double a);
// The colour as an 8-bit texture stores it (each channel rounded to 1/255).
Color4 quantized(const Color4& c);

double srgbToLinear(double c);
double linearToSrgb(double c);

// The separable blend function of one code, per channel (b backdrop, s source),
// not clamped.
double blendChannel(int code, double b, double s);

// A break layer (source) met with the picture below it (backdrop), both
// premultiplied; the result premultiplied and multiplied by opacity.
Color4 blendComposite(int code, const Color4& backdrop, const Color4& source, bool linearLight,
                      double opacity = 1.0);

// Premultiplied source-over: top drawn onto bottom.
Color4 over(const Color4& top, const Color4& bottom);

// Largest difference of one channel between the expected colour, rounded to
// 8 bits, and a rendered pixel, in 0..255.
int channelDifference(const Color4& expected, const Rgba& got);

} // namespace StudioTest
