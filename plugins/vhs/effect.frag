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

// Tape look: wobbling lines, colour bleeding, scan lines and noise: p0
// bleeding, p1 scan lines, p2 wobble, p3 noise.
void main()
{
    vec2 uv = qt_TexCoord0;
    float t = info.x;
    float wobble = sin(40.0 * uv.y + 8.0 * t) * 0.0015 * params0.z
                   + (hash(vec2(floor(120.0 * uv.y), floor(30.0 * t))) - 0.5) * 0.004 * params0.z;
    vec2 q = vec2(uv.x + wobble, uv.y);
    float s = 0.004 * params0.x;
    vec3 rgb = vec3(texture(source, q + vec2(s, 0.0)).r, texture(source, q).g, texture(source, q - vec2(s, 0.0)).b);
    float a = texture(source, q).a;
    rgb *= 1.0 - 0.25 * params0.y * (0.5 + 0.5 * sin(uv.y * info.z * 3.14159));
    rgb += (hash(uv * info.yz + t) - 0.5) * 0.15 * params0.w;
    fragColor = vec4(clamp(rgb, 0.0, 1.0) * a, a) * qt_Opacity;
}
