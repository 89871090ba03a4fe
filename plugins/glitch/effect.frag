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

float hash1(float s)
{
    return fract(sin(s) * 43758.5453);
}

// Random horizontal bands shifted sideways and red and blue split, changing
// over time: p0 strength, p1 speed.
void main()
{
    vec2 uv = qt_TexCoord0;
    float f = floor(info.x * max(params0.y, 0.01) * 8.0);
    float band = floor(24.0 * uv.y);
    float shift = hash1(3.1 * band + f) >= 0.7 ? (hash1(band + 13.0 * f) - 0.5) * 0.08 * params0.x : 0.0;
    vec2 q = vec2(uv.x + shift, uv.y);
    float s = 0.006 * params0.x;
    vec4 c = texture(source, q);
    fragColor = vec4(texture(source, q + vec2(s, 0.0)).r, c.g, texture(source, q - vec2(s, 0.0)).b, c.a) * qt_Opacity;
}
