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

// Maps brightness onto a ramp between a dark and a light colour: p0 and p1
// their hues, p2 how strong the colours are, p3 how much of the original stays.

vec3 colour(float hue, float strength)
{
    vec3 pure = clamp(abs(mod(hue / 60.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return mix(vec3(1.0), pure, strength);
}

void main()
{
    vec4 c = texture(source, qt_TexCoord0);
    vec3 straight = c.rgb / max(c.a, 1e-4);
    float l = lum(straight);
    vec3 dark = colour(params0.x, params0.z) * 0.18;
    vec3 light = mix(colour(params0.y, params0.z), vec3(1.0), 0.15);
    vec3 d = mix(dark, light, smoothstep(0.0, 1.0, l));
    fragColor = vec4(mix(d, straight, params0.w) * c.a, c.a) * qt_Opacity;
}
