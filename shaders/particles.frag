#version 440
#extension GL_GOOGLE_include_directive : require
// Particles drawn from nothing but time, settings and position: three depth
// layers of cells, at most one particle per cell, its place, size and phase
// from a hash of the cell. Every frame stands on its own, so preview and
// export draw the same picture at the same time. Output premultiplied.

#include "common/ramp.glsl"

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 particleParams;  // time (seconds), density, size, speed
    vec4 particleStyle;   // style code (0 snow, 1 sparkle, 2 confetti, 3 bubbles, 4 bokeh), aspect, seed, -
    vec4 particleColor;   // premultiplied
};

vec3 hash3(vec2 p)
{
    vec3 q = vec3(dot(p, vec2(127.1, 311.7)), dot(p, vec2(269.5, 183.3)), dot(p, vec2(419.2, 371.9)));
    return fract(sin(q) * 43758.5453);
}

// 1 inside a fading edge: 1 up to e0, 0 from e1 on.
float inside(float e0, float e1, float x)
{
    return 1.0 - ramp(e0, e1, x);
}

vec3 confettiColour(float h)
{
    if (h < 0.2)
        return vec3(0.95, 0.30, 0.35);
    if (h < 0.4)
        return vec3(0.98, 0.80, 0.25);
    if (h < 0.6)
        return vec3(0.30, 0.75, 0.95);
    if (h < 0.8)
        return vec3(0.45, 0.90, 0.50);
    return vec3(0.80, 0.50, 0.95);
}

void main()
{
    float t = particleParams.x;
    float density = particleParams.y;
    float size = max(particleParams.z, 0.05);
    float speed = particleParams.w;
    int style = int(floor(particleStyle.x + 0.5));
    float aspect = particleStyle.y;
    float seed = particleStyle.z;
    // the particle colour's own rgb, unpremultiplied; its alpha applies at the end
    vec3 tint = particleColor.a > 0.0 ? particleColor.rgb / particleColor.a : vec3(0.0);

    vec2 p = vec2(qt_TexCoord0.x * aspect, qt_TexCoord0.y);
    vec4 sum = vec4(0.0);
    for (int layer = 0; layer < 3; ++layer) {
        float L = float(layer);
        float depth = 1.0 - 0.3 * L;
        float cells = (6.0 + 4.0 * L) / size;
        vec2 drift;
        if (style == 0 || style == 2)
            drift = vec2(0.0, -0.25 * t * speed * depth);
        else if (style == 3)
            drift = vec2(0.0, 0.2 * t * speed * depth);
        else
            drift = vec2(0.03 * t * speed, -0.02 * t * speed) * depth;
        vec2 q = (p + drift) * cells;
        vec2 cell = floor(q);
        for (int ox = -1; ox <= 1; ++ox) {
            for (int oy = -1; oy <= 1; ++oy) {
                vec2 id = cell + vec2(float(ox), float(oy));
                vec3 h = hash3(id + 37.0 * L + seed);
                if (h.x >= density)
                    continue;
                vec2 centre = id + 0.5 + (h.yz - 0.5) * 0.7;
                if (style == 0)
                    centre.x += 0.25 * sin(1.3 * t + 6.283 * h.y);
                vec2 d = q - centre;
                float r = (0.08 + 0.1 * h.z) * depth;
                vec3 c = tint;
                float a;
                if (style == 0) {
                    a = inside(0.4 * r, r, length(d));
                } else if (style == 1) {
                    float twinkle = 0.5 + 0.5 * sin(6.0 * t + 40.0 * h.y);
                    float cross = inside(0.0, 0.12 * r, abs(d.x)) * inside(0.0, 1.6 * r, abs(d.y))
                                  + inside(0.0, 0.12 * r, abs(d.y)) * inside(0.0, 1.6 * r, abs(d.x));
                    a = (cross + inside(0.0, 0.5 * r, length(d))) * twinkle;
                } else if (style == 2) {
                    float angle = t * (2.0 + 4.0 * h.z) + 6.283 * h.y;
                    vec2 e = vec2(cos(angle) * d.x + sin(angle) * d.y, -sin(angle) * d.x + cos(angle) * d.y);
                    a = inside(0.0, 0.02, max(abs(e.x) - 0.9 * r, abs(e.y) - 0.45 * r * abs(cos(1.7 * angle))));
                    c = confettiColour(h.y);
                } else if (style == 3) {
                    float ring = abs(length(d) - r);
                    a = 0.9 * inside(0.0, 0.18 * r, ring) + 0.12 * inside(0.0, r, length(d));
                } else {
                    a = 0.55 * inside(0.6 * r, 1.8 * r, length(d));
                }
                a = clamp(a, 0.0, 1.0) * depth;
                sum.rgb += c * a * (1.0 - sum.a);
                sum.a += a * (1.0 - sum.a);
            }
        }
    }
    fragColor = sum * particleColor.a * qt_Opacity;
}
