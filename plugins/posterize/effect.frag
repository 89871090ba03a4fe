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

// Each channel reduced to p0 levels (at least 2).
void main()
{
    vec4 c = texture(source, qt_TexCoord0);
    vec3 rgb = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
    float n = max(params0.x, 2.0) - 1.0;
    rgb = floor(rgb * n + 0.5) / n;
    fragColor = vec4(rgb * c.a, c.a) * qt_Opacity;
}
