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

// Two slowly wandering warm glows screened over the picture: p0 strength,
// p1 speed, p2 colour from red (0) to yellow (1).
void main()
{
    vec2 uv = qt_TexCoord0;
    vec4 c = texture(source, uv);
    float s = info.x * params0.y;
    vec2 g1 = vec2(0.1 + 0.3 * sin(0.7 * s), 0.2 + 0.2 * cos(0.5 * s));
    vec2 g2 = vec2(0.9 + 0.2 * cos(0.6 * s), 0.7 + 0.25 * sin(0.8 * s));
    float k1 = 2.2 * distance(uv, g1);
    float k2 = 2.5 * distance(uv, g2);
    float g = exp(-k1 * k1) + 0.7 * exp(-k2 * k2);
    vec3 colour = mix(vec3(1.0, 0.35, 0.15), vec3(1.0, 0.8, 0.35), params0.z);
    fragColor = vec4((1.0 - (1.0 - c.rgb) * (1.0 - colour * g * params0.x)) * c.a, c.a) * qt_Opacity;
}
