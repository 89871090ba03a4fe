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

vec2 onePixel()
{
    return 1.0 / max(vec2(1.0), info.yz);
}

// The mean of 24 samples along a direction: p0 length (pixels), p1 angle
// (degrees).
void main()
{
    vec2 uv = qt_TexCoord0;
    float a = radians(params0.y);
    vec2 stride = vec2(cos(a), sin(a)) * params0.x * onePixel() / 23.0;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 24; ++i)
        sum += texture(source, clamp(uv + stride * (float(i) - 11.5), 0.0, 1.0));
    fragColor = sum / 24.0 * qt_Opacity;
}
