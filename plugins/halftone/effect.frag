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

float lum(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// Rotated printing dots: p0 dot cell size (pixels), p1 screen angle
// (degrees), p2 above 0.5 prints each channel, else grey.
void main()
{
    vec2 X = qt_TexCoord0 * info.yz;
    float a = radians(params0.y);
    vec2 p = vec2(cos(a) * X.x + sin(a) * X.y, -sin(a) * X.x + cos(a) * X.y) / params0.x;
    vec2 centre = (floor(p) + 0.5) * params0.x;
    centre = vec2(cos(a) * centre.x - sin(a) * centre.y, sin(a) * centre.x + cos(a) * centre.y) / info.yz;
    vec4 c = texture(source, clamp(centre, 0.0, 1.0));
    float d = length(fract(p) - 0.5);
    vec3 ink = params0.z > 0.5 ? 1.0 - c.rgb : vec3(1.0 - lum(c.rgb));
    vec3 edge = 0.55 * sqrt(ink);
    vec3 dots = smoothstep(edge, edge + 0.08, vec3(d));
    fragColor = vec4(dots * c.a, c.a) * qt_Opacity;
}
