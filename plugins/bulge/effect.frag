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

// Inflates (positive strength) or pinches (negative) the picture inside a
// circle: p0 strength, p1 radius, p2 and p3 the centre.
void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 A = aspect();
    vec2 c = params0.zw;
    vec2 d = (uv - c) * A;
    float r = length(d) / params0.y;
    // at the very centre d is 0 and any factor keeps it there; the guard keeps
    // a negative power of 0 from making it 0 times infinity
    if (r < 1.0)
        d *= mix(1.0, pow(max(r, 1e-6), 0.9 * params0.x), 1.0 - r * r);
    fragColor = texture(source, clamp(c + d / A, 0.0, 1.0)) * qt_Opacity;
}
