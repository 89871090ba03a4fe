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

// Circular waves travelling outwards: p0 strength, p1 waves, p2 speed, p3 the
// centre's horizontal place.
void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 A = aspect();
    vec2 c = vec2(params0.w, 0.5);
    vec2 d = (uv - c) * A;
    float r = length(d);
    float w = sin(6.2831853 * (r * params0.y - info.x * params0.z)) * params0.x * ramp(0.9, 0.0, r);
    vec2 q = uv + (r > 0.0 ? d / r : vec2(0.0)) * w / A;
    fragColor = texture(source, clamp(q, 0.0, 1.0)) * qt_Opacity;
}
