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

// Shifts red one way and blue the other: p0 pixels, p1 how much the shift
// points outward from the centre instead of sideways.
void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 offset = mix(vec2(1.0, 0.0), 2.0 * (uv - 0.5), params0.y) * params0.x * onePixel();
    vec4 c = texture(source, uv);
    fragColor = vec4(texture(source, uv + offset).r, c.g, texture(source, uv - offset).b, c.a) * qt_Opacity;
}
