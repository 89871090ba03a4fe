#pragma once

// The grade effect's arithmetic in C++, pixel by pixel, for checking what
// GradeEffect.qml and grade.frag draw: first the uniforms as the effect derives
// them from a clip's sampled values and entry, then the shader on those
// uniforms with bilinear texture reads as a GPU filters them.

#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <array>

namespace StudioTest {

using Vec4 = std::array<double, 4>;

struct GradeUniforms {
    double opacity = 1;
    Vec4 grade{0, 1, 1, 0};
    Vec4 effects{0, 0, 0, 0};
    Vec4 maskParams{0, 0, 0, 0};
    Vec4 keyColor{0, 1, 0, 1};
    Vec4 chromaParams{0.12, 0, 0, 0};
    std::array<double, 2> pixelSize{1, 1};
    std::array<Vec4, 8> privacyRect{};
    std::array<Vec4, 8> privacyParam{};
    std::array<Vec4, 8> privacyColor{};
    Vec4 wipe{0, 1, 0.03, 0};
    Vec4 lutParams{2, 1, 0, 0};
    Vec4 matchScale{1, 1, 1, 0};
    Vec4 matchOffset{0, 0, 0, 0};
    Vec4 matteParams{0, 0, 0, 0};
    Vec4 order0{1, 2, 3, 4};
    Vec4 order1{5, 6, 7, 0};
    Vec4 wheelLift{0, 0, 0, 0};
    Vec4 wheelGamma{0, 0, 0, 0};
    Vec4 wheelGain{0, 0, 0, 0};
    Vec4 curveParams{0, 0, 0, 0};
    Vec4 pathMaskParams{0, 0, 0, 0};
    Vec4 trans{1, 1, 0, 0};
};

struct GradeInputs {
    QVariantMap values;
    QVariantMap clip;
    QVariantList privacy;
    double contentWidth = 64;
    double contentHeight = 36;
    QSize lutSize{4, 2}; // of the LUT image in use
    bool matteUsed = false;
    bool pathMaskUsed = false;
    double opacity = 1;
};

// The uniforms GradeEffect feeds grade.frag.
GradeUniforms gradeUniforms(const GradeInputs& inputs);

// The eight colour stage codes of an entry ("effectOrder", "effectsOff").
std::array<int, 8> stageCodes(const QVariantMap& clip);

// The textures the shader samples. Source and pathMask hold premultiplied
// RGBA (as the compositor's textures do); null images read as white.
struct GradeTextures {
    QImage source;
    QImage lut;
    QImage curves;
    QImage matte;
    QImage pathMask;
};

// Premultiplied RGBA straight from the shader's formulas (no clamping of
// colour between stages), each channel in 0..1.
Vec4 gradePixel(const GradeTextures& textures, const GradeUniforms& u, double uvX, double uvY);

// The whole picture at the given size, sampled at pixel centres, as an 8-bit
// premultiplied image (Format_RGBA8888_Premultiplied).
QImage gradeImage(const GradeTextures& textures, const GradeUniforms& u, const QSize& size);

// The shaders' shared ramp: Hermite smoothstep for either edge order, a hard
// step (1 from the edge on) for equal edges.
double ramp(double edge0, double edge1, double x);

} // namespace StudioTest
