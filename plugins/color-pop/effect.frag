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

// Keeps the colours near one hue and turns the rest grey: p0 hue (degrees),
// p1 width (degrees), p2 softness.

// Hue, saturation and value (the branch-free form).
vec3 hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = c.b <= c.g ? vec4(c.g, c.b, K.x, K.y) : vec4(c.b, c.g, K.w, K.z);
    vec4 q = p.x <= c.r ? vec4(c.r, p.y, p.z, p.x) : vec4(p.x, p.y, p.w, c.r);
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

void main()
{
    vec4 c = texture(source, qt_TexCoord0);
    vec3 h = hsv(c.rgb / max(c.a, 1e-4));
    float diff = abs(fract(h.x - params0.x / 360.0 + 0.5) - 0.5) * 360.0;
    float half_ = params0.y / 2.0;
    float keep = (1.0 - smoothstep(half_, half_ * (1.0 + params0.z) + 1.0, diff)) * smoothstep(0.08, 0.2, h.y);
    fragColor = vec4(mix(vec3(lum(c.rgb)), c.rgb, keep), c.a) * qt_Opacity;
}
