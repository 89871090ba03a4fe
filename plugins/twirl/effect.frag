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

// Twists the picture around a centre, most in the middle and not at all from
// the radius on: p0 angle (degrees), p1 radius, p2 and p3 the centre.
void main()
{
    vec2 A = aspect();
    vec2 c = params0.zw;
    vec2 d = (qt_TexCoord0 - c) * A;
    float k = clamp(1.0 - length(d) / params0.y, 0.0, 1.0);
    float a = radians(params0.x) * k * k;
    vec2 rd = vec2(d.x * cos(a) - d.y * sin(a), d.x * sin(a) + d.y * cos(a));
    fragColor = texture(source, clamp(c + rd / A, 0.0, 1.0)) * qt_Opacity;
}
