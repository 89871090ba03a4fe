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

// Brightness differences along a light direction as relief: p0 strength, p1
// the light's angle (degrees), p2 how much of the colours shows.
void main()
{
    vec2 uv = qt_TexCoord0;
    float a = radians(params0.y);
    vec2 stride = vec2(cos(a), sin(a)) * onePixel();
    float d = lum(texture(source, uv + stride).rgb) - lum(texture(source, uv - stride).rgb);
    vec4 c = texture(source, uv);
    vec3 relief = mix(vec3(0.5 + d * params0.x), c.rgb + 0.5 * d * params0.x, params0.z);
    fragColor = vec4(clamp(relief, 0.0, 1.0) * c.a, c.a) * qt_Opacity;
}
