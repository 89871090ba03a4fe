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

// Red and blue shifted in opposite directions: p0 pixels, p1 angle (degrees),
// p2 how much the angle wobbles over time.
void main()
{
    vec2 uv = qt_TexCoord0;
    float a = radians(params0.y) + sin(7.0 * info.x) * params0.z;
    vec2 off = vec2(cos(a), sin(a)) * params0.x * onePixel();
    vec4 c = texture(source, uv);
    fragColor = vec4(texture(source, clamp(uv + off, 0.0, 1.0)).r, c.g,
                     texture(source, clamp(uv - off, 0.0, 1.0)).b, c.a) * qt_Opacity;
}
