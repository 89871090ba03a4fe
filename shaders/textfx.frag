#version 440
#extension GL_GOOGLE_include_directive : require
// Draws a title's glyphs (source, premultiplied) with up to two outlines and a
// soft drop shadow under them: the shadow, then the second outline, then the
// first, then the glyphs, each laid over the one before. An outline is the
// glyph alpha dilated by its radius (3 rings of 16 taps); the shadow is the
// alpha around the offset point averaged over 25 taps in a golden-angle
// spiral. A horizontal window (reveal) can hide the texture left and right.
//
// Work a title does not need sits in loops whose trip count is 0 (a software
// rasteriser runs both sides of a branch, but a loop stops when no pixel of a
// block is left in it).

#include "common/ramp.glsl"

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 outlineColor;   // premultiplied; transparent without the first outline
    vec4 outline2Color;  // premultiplied; transparent without the second outline
    vec4 shadowColor;    // premultiplied
    vec4 widths;         // outline, outline2, shadow strength, shadow blur (pixels)
    vec4 geometry;       // shadow offset x, y (pixels, right and down), width, height
    vec4 reveal;         // window left, right, softness (texture units), -
};

layout(binding = 1) uniform sampler2D source;

const float kPi = 3.14159265;

// The largest alpha within radius pixels of uv: the centre and 3 rings of 16.
float dilated(vec2 uv, vec2 texel, float radius)
{
    float a = texture(source, uv).a;
    int rings = radius < 0.5 ? 0 : 3;
    for (int k = 1; k <= rings; ++k) {
        float r = radius * float(k) / 3.0;
        for (int d = 0; d < 16; ++d) {
            float angle = float(d) * kPi / 8.0;
            a = max(a, texture(source, uv + vec2(cos(angle), sin(angle)) * r * texel).a);
        }
    }
    return a;
}

// The mean alpha of the point and 24 taps spread over radius pixels, boosted.
float softAlpha(vec2 uv, vec2 texel, float radius)
{
    float sum = texture(source, uv).a;
    for (int i = 0; i < 24; ++i) {
        float distance = sqrt((float(i) + 0.5) / 24.0) * radius;
        float angle = float(i) * 2.39996;
        sum += texture(source, uv + vec2(cos(angle), sin(angle)) * distance * texel).a;
    }
    return min(1.0, sum / 25.0 * 1.6);
}

vec4 over(vec4 src, vec4 dst)
{
    return src + dst * (1.0 - src.a);
}

void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 texel = 1.0 / geometry.zw;
    float outline = widths.x;
    float outline2 = widths.y;
    float shadow = widths.z;

    vec4 fill = texture(source, uv);
    float a1 = dilated(uv, texel, outline);
    float a2 = outline2 > 0.0 ? dilated(uv, texel, outline + outline2) : a1;

    vec4 colour = vec4(0.0);
    if (shadow > 0.0) {
        float s = softAlpha(uv - geometry.xy * texel, texel, outline + outline2 + widths.w);
        colour = shadowColor * s * shadow;
    }
    colour = over(outline2Color * a2, colour);
    colour = over(outlineColor * a1, colour);
    colour = over(fill, colour);

    float soft = max(reveal.z, 0.0001);
    colour *= ramp(reveal.x - soft, reveal.x, uv.x) * (1.0 - ramp(reveal.y, reveal.y + soft, uv.x));
    fragColor = colour * qt_Opacity;
}
