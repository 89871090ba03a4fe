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

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float lum(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// Sepia, flicker, a vertical jolt, scratches, dust and a dark border, changing
// 18 times a second: p0 sepia, p1 scratches and dust, p2 flicker, p3 border.
void main()
{
    vec2 uv = qt_TexCoord0;
    float f = floor(18.0 * info.x);
    vec4 c = texture(source, clamp(uv + vec2(0.0, (hash(vec2(f, 3.0)) - 0.5) * 0.004 * params0.z), 0.0, 1.0));
    float l = lum(c.rgb);
    vec3 rgb = mix(c.rgb, vec3(1.07 * l, 0.86 * l, 0.62 * l), params0.x);
    rgb *= 1.0 + (hash(vec2(f, 1.0)) - 0.5) * 0.25 * params0.z;
    float scratch = hash(vec2(f, 4.0)) >= 0.5 ? ramp(0.0015, 0.0, abs(uv.x - hash(vec2(f, 9.0)))) : 0.0;
    rgb += 0.6 * params0.y * scratch;
    float dust = hash(floor(uv * info.yz / 2.0) + f) >= 0.9985 ? params0.y : 0.0;
    rgb -= 0.6 * dust;
    float v = ramp(0.85, 0.3, length(uv - 0.5));
    rgb *= mix(1.0, v, params0.w);
    fragColor = vec4(clamp(rgb, 0.0, 1.0) * c.a, c.a) * qt_Opacity;
}
