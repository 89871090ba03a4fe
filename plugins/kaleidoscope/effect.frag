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

vec2 aspect()
{
    return vec2(info.y / max(1.0, info.z), 1.0);
}

// Folds the picture into mirrored wedges around the centre: p0 wedges (at
// least 2), p1 rotation (degrees), p2 zoom.
void main()
{
    vec2 A = aspect();
    vec2 d = (qt_TexCoord0 - 0.5) * A / params0.z;
    float seg = 6.2831853 / max(2.0, floor(params0.x));
    float a = atan(d.y, d.x) + radians(params0.y);
    a = a - seg * floor(a / seg);
    a = min(a, seg - a);
    vec2 q = vec2(cos(a), sin(a)) * length(d) / A + 0.5;
    q = abs(1.0 - abs(1.0 - 2.0 * fract(q / 2.0)));
    fragColor = texture(source, q) * qt_Opacity;
}
