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

// p0 rounded: 0 mirrors the left half onto the right, 1 the top half onto the
// bottom, 2 both.
void main()
{
    vec2 uv = qt_TexCoord0;
    float m = floor(params0.x + 0.5);
    if (m != 1.0 && uv.x > 0.5)
        uv.x = 1.0 - uv.x;
    if (m >= 1.0 && uv.y > 0.5)
        uv.y = 1.0 - uv.y;
    fragColor = texture(source, uv) * qt_Opacity;
}
