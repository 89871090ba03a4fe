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

// Unsharp mask against the 4 neighbours: p0 amount, p1 their distance (pixels).
void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 stride = params0.y * onePixel();
    vec4 c = texture(source, uv);
    vec4 b = (texture(source, uv + vec2(stride.x, 0.0)) + texture(source, uv - vec2(stride.x, 0.0))
              + texture(source, uv + vec2(0.0, stride.y)) + texture(source, uv - vec2(0.0, stride.y))) / 4.0;
    fragColor = vec4(clamp(c.rgb + (c.rgb - b.rgb) * params0.x, 0.0, c.a), c.a) * qt_Opacity;
}
