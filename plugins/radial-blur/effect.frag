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

// The mean of 24 samples towards a centre, like a zoom: p0 strength, p1 and
// p2 the centre.
void main()
{
    vec2 c = params0.yz;
    vec2 d = qt_TexCoord0 - c;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 24; ++i)
        sum += texture(source, c + d * (1.0 - params0.x * float(i) / 23.0));
    fragColor = sum / 24.0 * qt_Opacity;
}
