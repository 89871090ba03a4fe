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

vec2 onePixel()
{
    return 1.0 / max(vec2(1.0), info.yz);
}

// The picture's edges as lines (Sobel): p0 strength, p1 above 0.5 draws dark
// lines on white, p2 how much of the colours shows.
void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 o = onePixel();
    float l[9];
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            l[(j + 1) * 3 + (i + 1)] = lum(texture(source, uv + vec2(float(i), float(j)) * o).rgb);
    float gx = (l[2] + 2.0 * l[5] + l[8]) - (l[0] + 2.0 * l[3] + l[6]);
    float gy = (l[6] + 2.0 * l[7] + l[8]) - (l[0] + 2.0 * l[1] + l[2]);
    float e = clamp(length(vec2(gx, gy)) * params0.x, 0.0, 1.0);
    vec4 c = texture(source, uv);
    bool inverted = params0.y > 0.5;
    float strength = inverted ? 1.0 - e : e;
    fragColor = vec4(mix(vec3(strength), c.rgb * strength, params0.z) * c.a, c.a) * qt_Opacity;
}
