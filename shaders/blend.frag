#version 440
// Meets a break layer (source) with the picture below it (backdrop). Both
// inputs and the output are premultiplied RGBA; the output is drawn with
// ordinary "over" blending onto whatever lies beneath the effect.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 blendParams; // x: blend code, y: 1 = blend in linear light
};

layout(binding = 1) uniform sampler2D backdrop;
layout(binding = 2) uniform sampler2D source;

vec3 unpremultiply(vec4 c)
{
    return c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
}

float toLinear(float c)
{
    return c < 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

float toSrgb(float c)
{
    return c < 0.0031308 ? 12.92 * c : 1.055 * pow(max(c, 0.0), 1.0 / 2.4) - 0.055;
}

float blendChannel(int mode, float b, float s)
{
    if (mode == 1)
        return b * s;
    if (mode == 2)
        return b + s - b * s;
    if (mode == 3)
        return b < 0.5 ? 2.0 * s * b : 1.0 - 2.0 * (1.0 - s) * (1.0 - b);
    if (mode == 4)
        return min(b, s);
    if (mode == 5)
        return max(b, s);
    if (mode == 6) {
        if (b <= 0.0)
            return 0.0;
        if (s >= 1.0)
            return 1.0;
        return min(1.0, b / (1.0 - s));
    }
    if (mode == 7) {
        if (b >= 1.0)
            return 1.0;
        if (s <= 0.0)
            return 0.0;
        return 1.0 - min(1.0, (1.0 - b) / s);
    }
    if (mode == 8)
        return s < 0.5 ? 2.0 * b * s : 1.0 - 2.0 * (1.0 - b) * (1.0 - s);
    if (mode == 9) {
        if (s <= 0.5)
            return b - (1.0 - 2.0 * s) * b * (1.0 - b);
        float d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : sqrt(b);
        return b + (2.0 * s - 1.0) * (d - b);
    }
    if (mode == 10)
        return abs(b - s);
    if (mode == 11)
        return b + s - 2.0 * b * s;
    if (mode == 12)
        return min(b + s, 1.0);
    if (mode == 13)
        return max(b - s, 0.0);
    return s;
}

void main()
{
    vec4 B = texture(backdrop, qt_TexCoord0);
    vec4 S = texture(source, qt_TexCoord0);
    float ab = B.a;
    float as = S.a;
    vec3 cb = unpremultiply(B);
    vec3 cs = unpremultiply(S);
    bool linear = blendParams.y > 0.5;
    if (linear) {
        cb = vec3(toLinear(cb.r), toLinear(cb.g), toLinear(cb.b));
        cs = vec3(toLinear(cs.r), toLinear(cs.g), toLinear(cs.b));
    }
    int mode = int(floor(blendParams.x + 0.5));
    vec3 mixed = clamp(vec3(blendChannel(mode, cb.r, cs.r),
                            blendChannel(mode, cb.g, cs.g),
                            blendChannel(mode, cb.b, cs.b)), 0.0, 1.0);
    vec3 co = cs * as * (1.0 - ab) + cb * ab * (1.0 - as) + mixed * as * ab;
    float ao = as + ab * (1.0 - as);
    if (linear && ao > 0.0001) {
        vec3 c = co / ao;
        co = vec3(toSrgb(c.r), toSrgb(c.g), toSrgb(c.b)) * ao;
    }
    fragColor = vec4(co, ao) * qt_Opacity;
}
