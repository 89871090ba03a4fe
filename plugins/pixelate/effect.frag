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

// Square blocks of p0 pixels.
void main()
{
    vec2 block = max(params0.x, 1.0) * onePixel();
    fragColor = texture(source, (floor(qt_TexCoord0 / block) + 0.5) * block) * qt_Opacity;
}
