/*
 * Works out in doubles the colour a blended pixel should have, to hold against a rendered one.
 * Colours go in and out premultiplied; blendComposite divides the alpha out, mixes channel by
 * channel through blendChannel, and multiplies the alpha back in. No state is kept between calls.
 */
#include "blendreference.h"

#include "renderharness.h"

#include <algorithm>
#include <cmath>

namespace StudioTest {

Color4 premultiplied(double r, double g, double b, double a)
{
    return {r * a, g * a, b * a, a};
}

Color4 quantized(const Color4& c)
{
    // Halves round away from zero: 0.5 gives 127.5, then 128, so 128/255.
    auto q = [](double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0) / 255.0; };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

double srgbToLinear(double c)
{
    return c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    return c < 0.0031308 ? 12.92 * c : 1.055 * std::pow(std::max(c, 0.0), 1.0 / 2.4) - 0.055;
}

double blendChannel(int code, double b, double s)
{
    switch (code) {
    case 1:
        return b * s;
    case 2:
        return b + s - b * s;
    case 3:
        return b < 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case 4:
        return std::min(b, s);
    case 5:
        return std::max(b, s);
    case 6:
        // The backdrop test comes first, so b = 0 with s = 1 gives 0; the next test keeps 1 - s
        // from being a zero divisor.
        if (b <= 0)
            return 0;
        if (s >= 1)
            return 1;
        return std::min(1.0, b / (1 - s));
    case 7:
        if (b >= 1)
            return 1;
        if (s <= 0)
            return 0;
        return 1 - std::min(1.0, (1 - b) / s);
    case 8:
        // Code 3 with the roles swapped: b = 0.25, s = 0.75 gives 0.625 here but 0.375 there.
        return s < 0.5 ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
    case 9: {
        if (s <= 0.5)
            return b - (1 - 2 * s) * b * (1 - b);
        // Both curves give 0.5 at b = 0.25, so there is no jump.
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return b + (2 * s - 1) * (d - b);
    }
    case 10:
        return std::abs(b - s);
    case 11:
        return b + s - 2 * b * s;
    case 12:
        return std::min(b + s, 1.0);
    case 13:
        return std::max(b - s, 0.0);
    default:
        return s;
    }
}

Color4 blendComposite(int code, const Color4& backdrop, const Color4& source, bool linearLight, double opacity)
{
    const double ab = backdrop.a;
    const double as = source.a;
    double cb[3] = {0, 0, 0};
    double cs[3] = {0, 0, 0};
    // Nearly transparent inputs stay black, which avoids dividing by zero.
    if (ab > 0.0001) {
        cb[0] = backdrop.r / ab;
        cb[1] = backdrop.g / ab;
        cb[2] = backdrop.b / ab;
    }
    if (as > 0.0001) {
        cs[0] = source.r / as;
        cs[1] = source.g / as;
        cs[2] = source.b / as;
    }
    if (linearLight) {
        for (int i = 0; i < 3; ++i) {
            cb[i] = srgbToLinear(cb[i]);
            cs[i] = srgbToLinear(cs[i]);
        }
    }
    double co[3];
    for (int i = 0; i < 3; ++i) {
        const double mixed = std::clamp(blendChannel(code, cb[i], cs[i]), 0.0, 1.0);
        // Source alone, backdrop alone and overlap; with both alphas 0.5 each weighs 0.25, summing
        // to ao = 0.75.
        co[i] = cs[i] * as * (1 - ab) + cb[i] * ab * (1 - as) + mixed * as * ab;
    }
    const double ao = as + ab * (1 - as);
    // The transfer curve is not linear, so it must act on the colour with alpha divided out.
    if (linearLight && ao > 0.0001) {
        for (double& c : co)
            c = linearToSrgb(c / ao) * ao;
    }
    return {co[0] * opacity, co[1] * opacity, co[2] * opacity, ao * opacity};
}

Color4 over(const Color4& top, const Color4& bottom)
{
    const double k = 1 - top.a;
    return {top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k};
}

int channelDifference(const Color4& expected, const Rgba& got)
{
    const double e[4] = {expected.r, expected.g, expected.b, expected.a};
    const int g[4] = {got.r, got.g, got.b, got.a};
    int worst = 0;
    // Only the expected value needs rounding: 0.5 becomes 128, one off a rendered 127.
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, int(std::abs(std::round(e[i] * 255.0) - g[i])));
    return worst;
}

} // namespace StudioTest
