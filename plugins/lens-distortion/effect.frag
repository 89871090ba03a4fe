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

// Barrel (positive p0) or pincushion (negative) distortion, with p1 as zoom;
// outside the picture is transparent.
void main()
{
    vec2 d = (qt_TexCoord0 - 0.5) / params0.y;
    vec2 q = 0.5 + d * (1.0 + 1.2 * params0.x * dot(d, d));
    if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0)
        fragColor = vec4(0.0);
    else
        fragColor = texture(source, q) * qt_Opacity;
}
