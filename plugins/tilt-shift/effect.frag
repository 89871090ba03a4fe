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

// Blur outside a horizontal band and more saturation (a miniature look): p0
// the band's place, p1 its width, p2 blur (pixels), p3 saturation.
void main()
{
    vec2 uv = qt_TexCoord0;
    float k = smoothstep(params0.y, params0.y + 0.25, abs(uv.y - params0.x));
    vec2 stride = params0.z * k * onePixel();
    vec4 c = vec4(0.0);
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            c += texture(source, clamp(uv + vec2(float(x), float(y)) * stride * 0.5, 0.0, 1.0));
    c /= 25.0;
    vec3 rgb = mix(vec3(lum(c.rgb)), c.rgb, 1.0 + params0.w);
    fragColor = vec4(clamp(rgb, 0.0, c.a), c.a) * qt_Opacity;
}
