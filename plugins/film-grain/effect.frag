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

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float lum(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// Grain that changes 24 times a second, strongest in the mid-tones: p0
// amount, p1 grain size (pixels), p2 how coloured it is.
void main()
{
    vec2 uv = qt_TexCoord0;
    vec4 c = texture(source, uv);
    vec2 cell = floor(uv * info.yz / params0.y);
    float f = floor(24.0 * info.x);
    float n = hash(cell + f) - 0.5;
    vec3 noise = mix(vec3(n), vec3(n, hash(cell + f + 7.0) - 0.5, hash(cell + f + 13.0) - 0.5), params0.z);
    float w = 1.0 - abs(2.0 * lum(c.rgb) - 1.0) * 0.6;
    fragColor = vec4(clamp(c.rgb + noise * params0.x * w * c.a, 0.0, 1.0), c.a) * qt_Opacity;
}
