// Effect plugin shader for Tavimor Studio: the contract is in docs/PLUGIN_SDK.md.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 params0;  // p0 .. p3
    vec4 params1;  // p4 .. p7
    vec4 info;     // time (seconds), width, height (pixels), 0
};

layout(binding = 1) uniform sampler2D source;

// A copy of shaders/common/ramp.glsl (a plugin shader is baked alone, so it
// cannot include it); a test keeps the two the same.
// Hermite ramp t² (3 - 2t) with t = clamp((x - edge0) / (edge1 - edge0), 0, 1).
// GLSL leaves smoothstep undefined unless edge0 < edge1; this one is defined
// for every order: edge0 > edge1 gives a falling ramp (1 up to edge1, 0 from
// edge0 on), and equal edges give a hard step that is 1 from the edge on.
float ramp(float edge0, float edge1, float x)
{
    if (edge0 == edge1)
        return x < edge0 ? 0.0 : 1.0;
    float t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

vec2 aspect()
{
    return vec2(info.y / max(1.0, info.z), 1.0);
}

// A light source with core, halo, rays and four ghosts towards the centre:
// p0 and p1 the source, p2 brightness, p3 tint from warm (-1) to cold (1).
void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 A = aspect();
    vec4 c = texture(source, uv);
    vec2 sun = params0.xy;
    vec2 d = (uv - sun) * A;
    float core = exp(-90.0 * dot(d, d));
    float halo = 0.35 * exp(-6.0 * dot(d, d));
    float rays = pow(abs(sin(6.0 * atan(d.y, d.x) + 0.3 * info.x)), 30.0) * exp(-5.0 * length(d)) * 0.6;
    vec3 tint = mix(vec3(1.0, 0.85, 0.6), vec3(0.6, 0.8, 1.0), 0.5 * params0.w + 0.5);
    vec3 light = tint * (core + halo + rays);
    for (int i = 1; i <= 4; ++i) {
        vec2 g = (uv - (sun + (vec2(0.5) - sun) * 0.45 * float(i))) * A;
        float size = 0.02 + 0.015 * float(i);
        light += tint.bgr * 0.18 * ramp(size, 0.6 * size, length(g));
    }
    fragColor = vec4(c.rgb + light * params0.z * c.a, c.a) * qt_Opacity;
}
