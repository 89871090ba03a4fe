#version 440
#extension GL_GOOGLE_include_directive : require
// Everything a clip does to its own pixels, in one pass over its picture:
// blur and glow, privacy regions, chroma key with spill suppression, the colour
// stages in the clip's order, the alpha stages (shape mask, key, path mask,
// person matte, wipe, iris, clock), glitch and flash. Input and output are
// premultiplied RGBA.
//
// Privacy regions are laid over the blurred and glowing picture, and the
// glitch reads its shifted channels from the picture with the regions applied:
// a region never shows what it hides, whatever else the clip does.
//
// Cost: software rasterisers (llvmpipe) run both sides of every branch, so
// work that a clip may not need sits in loops whose trip count is 0 when it is
// off (a loop ends as soon as no pixel of a block is left in it), and the
// colour stages, the LUT, the curves and the privacy regions can be left out
// at build time: STUDIO_GRADE_NO_COLOUR, STUDIO_GRADE_NO_LUT,
// STUDIO_GRADE_NO_CURVES and STUDIO_GRADE_NO_PRIVACY bake the variants that
// GradeEffect.qml picks when a clip would not change a pixel with them. Loop
// bounds come from uniforms, which OpenGL ES 2 does not allow; every other
// back end does.

#include "common/ramp.glsl"

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 grade;          // exposure, contrast, saturation, temperature
    vec4 effects;        // blur (pixels), glow, vignette, invert
    vec4 maskParams;     // shape mask (1 ellipse, 2 rectangle), feather, key threshold, -
    vec4 keyColor;
    vec4 chromaParams;   // key softness, spill suppression
    vec2 pixelSize;      // one pixel of the picture in texture units
    vec4 privacyRect0;   // x, y, w, h of the region's box in texture units
    vec4 privacyRect1;
    vec4 privacyRect2;
    vec4 privacyRect3;
    vec4 privacyRect4;
    vec4 privacyRect5;
    vec4 privacyRect6;
    vec4 privacyRect7;
    vec4 privacyParam0;  // style (1 mosaic, 2 blur, 3 fill), shape (1 ellipse), strength (pixels), feather
    vec4 privacyParam1;
    vec4 privacyParam2;
    vec4 privacyParam3;
    vec4 privacyParam4;
    vec4 privacyParam5;
    vec4 privacyParam6;
    vec4 privacyParam7;
    vec4 privacyColor0;
    vec4 privacyColor1;
    vec4 privacyColor2;
    vec4 privacyColor3;
    vec4 privacyColor4;
    vec4 privacyColor5;
    vec4 privacyColor6;
    vec4 privacyColor7;
    vec4 wipe;           // visible from, visible to, edge softness, 1 = along y
    vec4 lutParams;      // LUT size, mix, 1 = the clip has a LUT, image height when it carries an input range (else 0)
    vec4 matchScale;     // per-channel scale, 1 = colour match on
    vec4 matchOffset;
    vec4 matteParams;    // 1 = matte used, 1 = keep the background
    vec4 order0;         // colour stage codes 1..4 in order, 0 ends the list
    vec4 order1;         // codes 5..8
    vec4 wheelLift;
    vec4 wheelGamma;
    vec4 wheelGain;
    vec4 curveParams;    // 1 = the clip has curves
    vec4 pathMaskParams; // 1 = on, feather (pixels), 1 = inverted
    vec4 trans;          // iris radius, clock fraction, glitch, flash
};

layout(binding = 1) uniform sampler2D source;
layout(binding = 2) uniform sampler2D lut;
layout(binding = 3) uniform sampler2D curves;
layout(binding = 4) uniform sampler2D matte;
layout(binding = 5) uniform sampler2D pathMask;

const float goldenAngle = 2.39996;

vec3 unpremultiply(vec4 c)
{
    return c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
}

// Tap i (0..23) of the disk pattern: distance sqrt((i + 0.5) / 24) of the
// radius on a golden-angle spiral.
vec2 diskTap(int i, float radius)
{
    float f = sqrt((float(i) + 0.5) / 24.0);
    float angle = float(i) * goldenAngle;
    return vec2(cos(angle), sin(angle)) * (f * radius) * pixelSize;
}

float diskWeight(int i)
{
    return 1.0 - 0.5 * sqrt((float(i) + 0.5) / 24.0);
}

// The source averaged over a disk of the given radius in pixels: the centre
// texel with weight 1 and `taps` (24, or 0 to skip the work) spiral taps,
// outer taps weighted less.
vec4 diskBlur(vec2 uv, vec4 centre, float radius, int taps)
{
    vec4 sum = centre;
    float total = 1.0;
    for (int i = 0; i < taps; ++i) {
        float weight = diskWeight(i);
        sum += texture(source, uv + diskTap(i, radius)) * weight;
        total += weight;
    }
    return sum / total;
}

#ifndef STUDIO_GRADE_NO_PRIVACY
// Region i's box, parameters and colour.
void regionAt(int i, out vec4 rect, out vec4 param, out vec4 color)
{
    if (i == 0) {
        rect = privacyRect0; param = privacyParam0; color = privacyColor0;
    } else if (i == 1) {
        rect = privacyRect1; param = privacyParam1; color = privacyColor1;
    } else if (i == 2) {
        rect = privacyRect2; param = privacyParam2; color = privacyColor2;
    } else if (i == 3) {
        rect = privacyRect3; param = privacyParam3; color = privacyColor3;
    } else if (i == 4) {
        rect = privacyRect4; param = privacyParam4; color = privacyColor4;
    } else if (i == 5) {
        rect = privacyRect5; param = privacyParam5; color = privacyColor5;
    } else if (i == 6) {
        rect = privacyRect6; param = privacyParam6; color = privacyColor6;
    } else {
        rect = privacyRect7; param = privacyParam7; color = privacyColor7;
    }
}

bool regionUsed(vec4 rect, vec4 param)
{
    return param.x >= 0.5 && rect.z > 0.0 && rect.w > 0.0;
}

// Slots after the last used one need no visit.
int regionCount()
{
    int count = 0;
    if (regionUsed(privacyRect0, privacyParam0)) count = 1;
    if (regionUsed(privacyRect1, privacyParam1)) count = 2;
    if (regionUsed(privacyRect2, privacyParam2)) count = 3;
    if (regionUsed(privacyRect3, privacyParam3)) count = 4;
    if (regionUsed(privacyRect4, privacyParam4)) count = 5;
    if (regionUsed(privacyRect5, privacyParam5)) count = 6;
    if (regionUsed(privacyRect6, privacyParam6)) count = 7;
    if (regionUsed(privacyRect7, privacyParam7)) count = 8;
    return count;
}
#endif

// The privacy regions, in order, over two pictures at once: `plain` (the
// source, which the key measures) and `shown` (what the clip shows after blur
// and glow). Mosaic and blur cover with the source texture itself, not with
// what earlier regions drew.
void privacyRegions(vec2 uv, inout vec4 plain, inout vec4 shown)
{
#ifndef STUDIO_GRADE_NO_PRIVACY
    int count = regionCount();
    for (int i = 0; i < count; ++i) {
        vec4 rect;
        vec4 param;
        vec4 color;
        regionAt(i, rect, param, color);
        if (!regionUsed(rect, param))
            continue;
        vec2 halfSize = rect.zw * 0.5;
        vec2 p = (uv - (rect.xy + halfSize)) / halfSize;
        float d = param.y > 0.5 ? length(p) : max(abs(p.x), abs(p.y));
        float weight = 1.0 - ramp(1.0 - max(param.w, 0.001), 1.0, d);
        if (weight <= 0.0)
            continue;
        if (param.x < 2.5) {
            // mosaic: the mean of 4 points of the pixel's block; blur: the
            // disk blur, its centre as tap 0
            bool blocks = param.x < 1.5;
            vec2 block = pixelSize * max(param.z, 1.0);
            vec2 origin = floor(uv / block) * block;
            int taps = blocks ? 4 : 25;
            vec4 sum = vec4(0.0);
            float total = 0.0;
            for (int t = 0; t < taps; ++t) {
                vec2 at;
                float w;
                if (blocks) {
                    at = origin + block * vec2(t == 1 || t == 3 ? 0.75 : 0.25, t >= 2 ? 0.75 : 0.25);
                    w = 1.0;
                } else if (t == 0) {
                    at = uv;
                    w = 1.0;
                } else {
                    at = uv + diskTap(t - 1, param.z);
                    w = diskWeight(t - 1);
                }
                sum += texture(source, at) * w;
                total += w;
            }
            vec4 cover = sum / total;
            plain = mix(plain, cover, weight);
            shown = mix(shown, cover, weight);
        } else {
            plain = mix(plain, vec4(color.rgb * plain.a, plain.a), weight);
            shown = mix(shown, vec4(color.rgb * shown.a, shown.a), weight);
        }
    }
#endif
}

#ifndef STUDIO_GRADE_NO_LUT
// Number k (0..5) of the input range carried below the tiles: DOMAIN_MIN red,
// green and blue, then DOMAIN_MAX, one texel each, sign and exponent biased by
// 64 in red, the 16-bit fraction after the leading 1 in green and blue.
float lutDomainNumber(float k)
{
    float n = lutParams.x;
    float width = n * n;
    vec2 texel = vec2(mod(k, width), n + floor(k / width));
    vec3 b = floor(texture(lut, (texel + 0.5) / vec2(width, lutParams.w)).rgb * 255.0 + 0.5);
    float exponent = mod(b.r, 128.0);
    float magnitude = exponent < 0.5 ? 0.0 : (1.0 + (b.g * 256.0 + b.b) / 65536.0) * exp2(exponent - 64.0);
    return b.r > 127.5 ? -magnitude : magnitude;
}

// Red and green are filtered by the texture inside a blue slice; blue is
// interpolated here between the two slices around it. A table with an input
// range other than 0..1 is looked up at the colour mapped from that range.
vec3 lutLookup(vec3 c)
{
    float n = lutParams.x;
    float height = max(n, lutParams.w);
    // a loop, not a branch: no work for the tables (nearly all) without a range
    int ranges = lutParams.w > n + 0.5 ? 1 : 0;
    for (int i = 0; i < ranges; ++i) {
        vec3 low = vec3(lutDomainNumber(0.0), lutDomainNumber(1.0), lutDomainNumber(2.0));
        vec3 high = vec3(lutDomainNumber(3.0), lutDomainNumber(4.0), lutDomainNumber(5.0));
        c = clamp((c - low) / (high - low), 0.0, 1.0);
    }
    float z = c.b * (n - 1.0);
    float z0 = floor(z);
    float z1 = min(z0 + 1.0, n - 1.0);
    vec2 base = vec2((c.r * (n - 1.0) + 0.5) / (n * n), (c.g * (n - 1.0) + 0.5) / height);
    vec3 lo = texture(lut, base + vec2(z0 / n, 0.0)).rgb;
    vec3 hi = texture(lut, base + vec2(z1 / n, 0.0)).rgb;
    return mix(lo, hi, z - z0);
}
#endif

#ifndef STUDIO_GRADE_NO_CURVES
float curveColumn(float x)
{
    return clamp(x, 0.0, 1.0) * 0.99609375 + 0.001953125;
}

vec3 applyCurves(vec3 rgb)
{
    vec3 m = vec3(texture(curves, vec2(curveColumn(rgb.r), 0.25)).r,
                  texture(curves, vec2(curveColumn(rgb.g), 0.25)).r,
                  texture(curves, vec2(curveColumn(rgb.b), 0.25)).r);
    return vec3(texture(curves, vec2(curveColumn(m.r), 0.75)).r,
                texture(curves, vec2(curveColumn(m.g), 0.75)).g,
                texture(curves, vec2(curveColumn(m.b), 0.75)).b);
}
#endif

float stageCode(int i)
{
    float code;
    if (i < 4)
        code = i == 0 ? order0.x : i == 1 ? order0.y : i == 2 ? order0.z : order0.w;
    else
        code = i == 4 ? order1.x : i == 5 ? order1.y : i == 6 ? order1.z : order1.w;
    return floor(code + 0.5);
}

// The colour stages in the entry's order. Every stage is written once, in
// the default order; an order is cut into runs that rise through that
// sequence, and one pass over the sequence applies one run. The default
// order is a single pass; any other costs one pass per run.
vec3 colourStages(vec3 rgb, vec2 uv)
{
    // the run of each stage code 1..7, -1 when the stage does not run
    vec4 runA = vec4(-1.0); // codes 1..4
    vec4 runB = vec4(-1.0); // codes 5..7
    float run = 0.0;
    float previous = 0.0;
    float runs = 0.0;
    for (int i = 0; i < 8; ++i) {
        float code = stageCode(i);
        // the list ends at the first code that rounds to 0 or less
        if (code <= 0.0)
            break;
        if (code <= previous)
            run += 1.0;
        previous = code;
        if (code == 1.0) runA.x = run;
        else if (code == 2.0) runA.y = run;
        else if (code == 3.0) runA.z = run;
        else if (code == 4.0) runA.w = run;
        else if (code == 5.0) runB.x = run;
        else if (code == 6.0) runB.y = run;
        else if (code == 7.0) runB.z = run;
        runs = run + 1.0;
    }

    for (int pass = 0; pass < int(runs); ++pass) {
        float p = float(pass);
        if (runA.x == p && matchScale.w > 0.5)
            rgb = rgb * matchScale.rgb + matchOffset.rgb;
#ifndef STUDIO_GRADE_NO_LUT
        if (runA.y == p && lutParams.z > 0.5)
            rgb = mix(rgb, lutLookup(clamp(rgb, 0.0, 1.0)), lutParams.y);
#endif
        if (runA.z == p) {
            rgb *= exp2(grade.x);
            rgb = (rgb - 0.5) * grade.y + 0.5;
            float luminance = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
            rgb = mix(vec3(luminance), rgb, grade.z);
            rgb.r += 0.08 * grade.w;
            rgb.b -= 0.08 * grade.w;
        }
        if (runA.w == p) {
            rgb *= 1.0 + wheelGain.rgb;
            rgb += wheelLift.rgb * (1.0 - rgb);
            rgb = pow(max(rgb, vec3(0.0)), exp2(-wheelGamma.rgb));
        }
#ifndef STUDIO_GRADE_NO_CURVES
        if (runB.x == p && curveParams.x > 0.5)
            rgb = applyCurves(rgb);
#endif
        if (runB.y == p)
            rgb = mix(rgb, 1.0 - rgb, effects.w);
        if (runB.z == p) {
            float edge = length((uv - 0.5) * 1.4142);
            rgb *= 1.0 - effects.z * ramp(0.3, 1.0, edge);
        }
    }
    return rgb;
}

void main()
{
    vec2 uv = qt_TexCoord0;
    vec4 texel = texture(source, uv);
    vec4 plain = texel;
    vec4 shown = texel;

    float blur = effects.x;
    float glow = effects.y;
    bool blurred = blur > 0.01 || glow > 0.01;
    vec4 b = diskBlur(uv, texel, max(blur, 5.0 * glow), blurred ? 24 : 0);
    if (blurred) {
        if (blur > 0.01)
            shown = b;
        shown.rgb += b.rgb * glow * 0.65;
        shown.a = max(shown.a, b.a * min(glow, 1.0));
    }
    privacyRegions(uv, plain, shown);

    vec3 keySource = unpremultiply(plain);
    float alpha = shown.a;
    vec3 rgb = unpremultiply(shown);

    float keyAlpha = 1.0;
    float threshold = maskParams.z;
    if (threshold > 0.0) {
        float softness = chromaParams.x;
        float d = distance(keySource, keyColor.rgb);
        // with no softness the key is hard: 0 below the threshold, 1 from it on
        keyAlpha = ramp(threshold, threshold + max(softness, 0.0), d);
        float spill = chromaParams.y * (1.0 - ramp(threshold + softness, threshold + softness + 0.5, d));
        vec3 k = keyColor.rgb;
        if (k.g > max(k.r, k.b) + 0.05)
            rgb.g = mix(rgb.g, min(rgb.g, max(rgb.r, rgb.b)), spill);
        else if (k.b > max(k.r, k.g) + 0.05)
            rgb.b = mix(rgb.b, min(rgb.b, max(rgb.r, rgb.g)), spill);
    }

#ifndef STUDIO_GRADE_NO_COLOUR
    rgb = colourStages(rgb, uv);
#endif

    float shape = floor(maskParams.x + 0.5);
    if (shape == 1.0)
        alpha *= 1.0 - ramp(0.48 - 0.2 * maskParams.y, 0.5, length(uv - 0.5));
    else if (shape == 2.0)
        alpha *= 1.0 - ramp(0.43 - 0.2 * maskParams.y, 0.45, max(abs(uv.x - 0.5), abs(uv.y - 0.5)));

    alpha *= keyAlpha;

    if (pathMaskParams.x > 0.5) {
        // feathered: the plain mean of the centre and 24 disk taps
        float feather = pathMaskParams.y;
        int taps = feather < 0.5 ? 0 : 24;
        float coverage = texture(pathMask, uv).r;
        for (int i = 0; i < taps; ++i)
            coverage += texture(pathMask, uv + diskTap(i, feather)).r;
        coverage /= float(taps + 1);
        float m = clamp(coverage, 0.0, 1.0);
        alpha *= pathMaskParams.z > 0.5 ? 1.0 - m : m;
    }

    if (matteParams.x > 0.5) {
        float m = ramp(0.3, 0.7, texture(matte, uv).r);
        alpha *= matteParams.y > 0.5 ? 1.0 - m : m;
    }

    float soft = max(wipe.z, 0.0001);
    float along = wipe.w > 0.5 ? uv.y : uv.x;
    alpha *= ramp(wipe.x - soft, wipe.x, along) * (1.0 - ramp(wipe.y, wipe.y + soft, along));

    if (trans.x < 0.999) {
        float r = trans.x * 0.7072;
        alpha *= 1.0 - ramp(r - 0.01, r + 0.01, length(uv - 0.5));
    }

    if (trans.y < 0.999) {
        float turn = fract(atan(uv.x - 0.5, -(uv.y - 0.5)) / 6.28318530718 + 1.0);
        alpha *= 1.0 - ramp(trans.y - 0.004, trans.y + 0.004, turn);
    }

    float glitch = trans.z;
    bool glitching = glitch > 0.001;
    float band = floor(24.0 * uv.y);
    float n = fract(sin(91.7 * band + 13.1 * floor(20.0 * glitch)) * 43758.5453);
    float shift = n >= 0.55 ? (n - 0.5) * 0.12 * glitch : 0.0;
    vec2 o = vec2(shift + 0.012 * glitch, 0.0);
    // red from the right, blue from the left, both as the privacy regions
    // leave the source
    for (int k = 0; k < (glitching ? 2 : 0); ++k) {
        vec2 at = clamp(k == 0 ? uv + o : uv - o, 0.0, 1.0);
        vec4 c = texture(source, at);
        vec4 unused = c;
        privacyRegions(at, c, unused);
        if (k == 0)
            rgb.r = mix(rgb.r, c.r, glitch);
        else
            rgb.b = mix(rgb.b, c.b, glitch);
    }

    float flash = trans.w;
    if (flash > 0.001)
        rgb = mix(rgb, vec3(1.0), clamp(flash, 0.0, 1.0));

    fragColor = vec4(clamp(rgb, 0.0, 1.0) * alpha, alpha) * qt_Opacity;
}
