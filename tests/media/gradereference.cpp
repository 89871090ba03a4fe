/*
 * Works out on the CPU what a clip's grade makes of its picture, one pixel at a time.
 * gradeUniforms() packs the clip's settings into small vectors, and gradePixel() and gradeImage()
 * turn the textures into plain bytes and hand both to pixel(). There the colour goes through blur
 * and glow, privacy regions, the key, the colour stages in the clip's order, then masks, wipe,
 * iris, clock, glitch and flash. Texture samples are premultiplied, the colour steps work on
 * straight colour, and the result is premultiplied again at the end.
 */
#include "gradereference.h"

#include "document/compositortables.h"

#include "common/texturereference.h"
#include "media/cubelut.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace StudioTest {

namespace {


// Bools, strings, NaN and infinities don't count as numbers, so the text "0.5" is refused although
// QVariant could convert it.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return std::isfinite(v.toDouble());
    default:
        return false;
    }
}

// The fallback stands in for a missing key as well as for a value that isNumber() refuses.
double number(const QVariantMap& map, const QString& key, double fallback)
{
    const QVariant v = map.value(key);
    return isNumber(v) ? v.toDouble() : fallback;
}

// Takes Qt's colour text, alpha first when it has eight digits: "#80ff0000" has alpha 128/255 =
// 0.502, so its red comes out as 0.502 too.
Vec4 premultipliedColour(const QString& text)
{
    const QColor c(text);
    return {c.redF() * c.alphaF(), c.greenF() * c.alphaF(), c.blueF() * c.alphaF(), c.alphaF()};
}

QStringList offNames(const QVariantMap& clip)
{
    QStringList names;
    for (const QVariant& v : clip.value("effectsOff").toList())
        names.append(v.toString());
    return names;
}

// Texture bytes as a GPU holds them, in a layout Studio::sampleBilinear reads
// channel for channel: premultiplied pictures keep their premultiplied bytes.
struct Prepared {
    QImage source, lut, curves, matte, pathMask;
};

// A missing texture becomes white, so that a mask without an image reads as full coverage. The
// flag says whether the sampler should see premultiplied bytes or straight ones.
QImage asTextureBytes(const QImage& image, bool premultiplied)
{
    if (image.isNull()) {
        QImage white(2, 2, QImage::Format_RGBA8888);
        white.fill(Qt::white);
        return white;
    }
    if (!premultiplied)
        return image.convertToFormat(QImage::Format_RGBA8888);
    QImage bytes = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Changes the label and not the bytes. Converting instead would divide by alpha, and
    // half-transparent red, stored as 128, 0, 0, 128, would be read back as full red.
    bytes.reinterpretAsFormat(QImage::Format_RGBA8888);
    return bytes;
}

Prepared prepare(const GradeTextures& t)
{
    // Opaque images (LUT, curves, white) are the same either way.
    return {asTextureBytes(t.source, true), asTextureBytes(t.lut, false), asTextureBytes(t.curves, false),
            asTextureBytes(t.matte, true), asTextureBytes(t.pathMask, true)};
}

// Straight colour, free to leave 0..1 between the stages; pixel() clamps it at the very end.
struct V3 {
    double r = 0, g = 0, b = 0;
};

Vec4 tex(const QImage& image, double u, double v)
{
    return Studio::sampleBilinear(image, u, v);
}

Vec4 add(const Vec4& a, const Vec4& b, double w)
{
    return {a[0] + b[0] * w, a[1] + b[1] * w, a[2] + b[2] * w, a[3] + b[3] * w};
}

Vec4 mix4(const Vec4& a, const Vec4& b, double t)
{
    Vec4 r;
    for (size_t i = 0; i < 4; ++i)
        r[i] = a[i] + (b[i] - a[i]) * t;
    return r;
}

// The weight isn't clamped, so values above 1 go past b; saturation above 1 depends on that.
double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Almost fully transparent pixels give black, which avoids dividing by an alpha near zero.
V3 unpremultiply(const Vec4& c)
{
    if (c[3] > 0.0001)
        return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    return {};
}

// In radians. Turning by this angle at each step keeps the samples from lining up in spokes.
constexpr double kGoldenAngle = 2.39996;

// Averages the centre and 24 points on a spiral. The square root spreads them evenly over the
// disk's area, from 0.144 of the radius for the first to 0.990 for the last, while the weight
// falls from 0.928 to 0.505. The radius counts in content pixels, which pixelSize turns into
// texture coordinates. The samples are premultiplied, so transparent ones add no colour.
Vec4 diskBlur(const Prepared& p, const GradeUniforms& u, double x, double y, double radius)
{
    Vec4 sum = tex(p.source, x, y);
    double total = 1;
    for (int i = 0; i < 24; ++i) {
        const double f = std::sqrt((i + 0.5) / 24.0);
        const double angle = i * kGoldenAngle;
        const double weight = 1 - 0.5 * f;
        sum = add(sum,
                  tex(p.source, x + std::cos(angle) * f * radius * u.pixelSize[0],
                      y + std::sin(angle) * f * radius * u.pixelSize[1]),
                  weight);
        total += weight;
    }
    return {sum[0] / total, sum[1] / total, sum[2] / total, sum[3] / total};
}

Vec4 mosaic(const Prepared& p, const GradeUniforms& u, double x, double y, double strength)
{
    // A block is strength pixels wide, and at least one, which also keeps the division below from
    // meeting zero. With strength 10 and a content width of 1000, x = 0.1234 falls into the block
    // from 0.12 to 0.13 and averages samples at 0.1225 and 0.1275, as does every other x in that
    // block.
    const double bx = u.pixelSize[0] * std::max(strength, 1.0);
    const double by = u.pixelSize[1] * std::max(strength, 1.0);
    const double ox = std::floor(x / bx) * bx;
    const double oy = std::floor(y / by) * by;
    Vec4 sum{};
    for (const auto& [fx, fy] : {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}})
        sum = add(sum, tex(p.source, ox + bx * fx, oy + by * fy), 0.25);
    return sum;
}

// Covers both versions of the pixel: plain, which the key is judged on, and shown, which is
// graded. Regions apply in list order, so a later one lies over an earlier one.
void privacyRegions(const Prepared& p, const GradeUniforms& u, double x, double y, Vec4& plain, Vec4& shown)
{
    for (size_t i = 0; i < 8; ++i) {
        const Vec4& rect = u.privacyRect[i];
        const Vec4& param = u.privacyParam[i];
        // Style 0 is off, and an empty rectangle has to be passed over because its half sizes are
        // divisors below.
        if (param[0] < 0.5 || rect[2] <= 0 || rect[3] <= 0)
            continue;
        const double hw = rect[2] / 2;
        const double hh = rect[3] / 2;
        const double px = (x - (rect[0] + hw)) / hw;
        const double py = (y - (rect[1] + hh)) / hh;
        // The distance is 1 on the region's edge in either shape, an ellipse or a rectangle.
        const double d = param[1] > 0.5 ? std::hypot(px, py) : std::max(std::abs(px), std::abs(py));
        // A feather of 0.2 covers fully up to distance 0.8 and fades to nothing at 1. The minimum
        // of 0.001 keeps the two edges apart.
        const double weight = 1 - ramp(1 - std::max(param[3], 0.001), 1, d);
        if (weight <= 0)
            continue;
        // Styles 1 and 2 are mosaic and blur, 3 a flat colour. Both covers are sampled from the
        // source picture, not from what blur, glow or an earlier region made of it.
        if (param[0] < 2.5) {
            const Vec4 cover = param[0] < 1.5 ? mosaic(p, u, x, y, param[2]) : diskBlur(p, u, x, y, param[2]);
            plain = mix4(plain, cover, weight);
            shown = mix4(shown, cover, weight);
        } else {
            const Vec4& c = u.privacyColor[i];
            // The colour is scaled by each version's own alpha, so a region leaves the picture's
            // transparency as it was.
            plain = mix4(plain, {c[0] * plain[3], c[1] * plain[3], c[2] * plain[3], plain[3]}, weight);
            shown = mix4(shown, {c[0] * shown[3], c[1] * shown[3], c[2] * shown[3], shown[3]}, weight);
        }
    }
}

// The source at another place with its privacy regions applied, for the glitch. Reading the source
// directly there would pull uncovered picture back in. The second target is scratch, as
// privacyRegions() fills two.
Vec4 privateTexel(const Prepared& p, const GradeUniforms& u, double x, double y)
{
    Vec4 c = tex(p.source, x, y);
    Vec4 unused = c;
    privacyRegions(p, u, x, y, c, unused);
    return c;
}

V3 lutLookup(const Prepared& p, V3 c)
{
    const auto looked = Studio::sampleLutImage(p.lut, {c.r, c.g, c.b});
    return {looked[0], looked[1], looked[2]};
}

// Row 0 holds the curve shared by the three channels and is applied first; its result is then
// looked up in row 1, 2 or 3 for red, green or blue.
V3 curves(const Prepared& p, V3 c)
{
    const V3 m{Studio::sampleCurveImage(p.curves, 0, c.r), Studio::sampleCurveImage(p.curves, 0, c.g),
               Studio::sampleCurveImage(p.curves, 0, c.b)};
    return {Studio::sampleCurveImage(p.curves, 1, m.r), Studio::sampleCurveImage(p.curves, 2, m.g),
            Studio::sampleCurveImage(p.curves, 3, m.b)};
}

// Applies the stage with this code, which is its position in Studio::gradeStageNames() plus one. A
// listed stage whose own switch is off, or whose code has no case, leaves the colour as it is.
V3 colourStage(const Prepared& p, const GradeUniforms& u, int stage, V3 c, double x, double y)
{
    switch (stage) {
    case 1:
        if (u.matchScale[3] > 0.5)
            c = {c.r * u.matchScale[0] + u.matchOffset[0], c.g * u.matchScale[1] + u.matchOffset[1],
                 c.b * u.matchScale[2] + u.matchOffset[2]};
        break;
    case 2:
        if (u.lutParams[2] > 0.5) {
            const V3 looked = lutLookup(p, c);
            c = {mix(c.r, looked.r, u.lutParams[1]), mix(c.g, looked.g, u.lutParams[1]),
                 mix(c.b, looked.b, u.lutParams[1])};
        }
        break;
    case 3: {
        // Exposure counts in stops and contrast turns around 0.5: at exposure 1 and contrast 1.5,
        // 0.4 becomes 0.8 and then 0.95. Nothing is clamped in between, so a later stage can bring
        // bright values back.
        const double e = std::exp2(u.grade[0]);
        c = {c.r * e, c.g * e, c.b * e};
        c = {(c.r - 0.5) * u.grade[1] + 0.5, (c.g - 0.5) * u.grade[1] + 0.5, (c.b - 0.5) * u.grade[1] + 0.5};
        // Rec. 709 luma weights; saturation 0 leaves this grey and 1 the colour unchanged.
        const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        c = {mix(l, c.r, u.grade[2]), mix(l, c.g, u.grade[2]), mix(l, c.b, u.grade[2])};
        c.r += 0.08 * u.grade[3];
        c.b -= 0.08 * u.grade[3];
        break;
    }
    case 4: {
        double ch[3] = {c.r, c.g, c.b};
        for (size_t i = 0; i < 3; ++i) {
            // Gain, then lift, then gamma, and the order matters. Lift fades out towards white, so
            // a channel at 1 stays there. A gamma of 1 gives the exponent 0.5, which takes 0.25 to
            // 0.5.
            ch[i] *= 1 + u.wheelGain[i];
            ch[i] += u.wheelLift[i] * (1 - ch[i]);
            // A negative base with a fractional exponent would give NaN, hence the floor at 0.
            ch[i] = std::pow(std::max(ch[i], 0.0), std::exp2(-u.wheelGamma[i]));
        }
        c = {ch[0], ch[1], ch[2]};
        break;
    }
    case 5:
        if (u.curveParams[0] > 0.5)
            c = curves(p, c);
        break;
    case 6:
        // The amount blends towards the negative, so 0.5 turns every colour into mid grey.
        c = {mix(c.r, 1 - c.r, u.effects[3]), mix(c.g, 1 - c.g, u.effects[3]), mix(c.b, 1 - c.b, u.effects[3])};
        break;
    case 7: {
        // The factor brings the corners to a distance of 1, where the darkening is full; it starts
        // at 0.3. Texture coordinates are used, so a wide picture gets an ellipse.
        const double edge = std::hypot((x - 0.5) * 1.4142, (y - 0.5) * 1.4142);
        const double f = 1 - u.effects[2] * ramp(0.3, 1.0, edge);
        c = {c.r * f, c.g * f, c.b * f};
        break;
    }
    default:
        break;
    }
    return c;
}

// The mask's red channel, averaged over the same spiral as diskBlur() but with 25 equal weights,
// hence the plain division. A feather under half a pixel takes the single sample.
double pathCoverage(const Prepared& p, const GradeUniforms& u, double x, double y)
{
    const double feather = u.pathMaskParams[1];
    double sum = tex(p.pathMask, x, y)[0];
    if (feather < 0.5)
        return sum;
    for (int i = 0; i < 24; ++i) {
        const double f = std::sqrt((i + 0.5) / 24.0);
        const double angle = i * kGoldenAngle;
        sum += tex(p.pathMask, x + std::cos(angle) * f * feather * u.pixelSize[0],
                   y + std::sin(angle) * f * feather * u.pixelSize[1])[0];
    }
    return sum / 25;
}

Vec4 pixel(const Prepared& p, const GradeUniforms& u, double x, double y)
{
    const Vec4 texel = tex(p.source, x, y);
    Vec4 plain = texel;
    Vec4 shown = texel;

    const double blur = u.effects[0];
    const double glow = u.effects[1];
    if (blur > 0.01 || glow > 0.01) {
        // One blurred sample serves blur and glow, with the larger of the two radii: blur 2 and
        // glow 1 give radius 5.
        const Vec4 b = diskBlur(p, u, x, y, std::max(blur, 5 * glow));
        if (blur > 0.01)
            shown = b;
        for (size_t i = 0; i < 3; ++i)
            shown[i] += b[i] * glow * 0.65;
        // The glow also raises alpha, as its light would otherwise have nothing to show on outside
        // the picture's edge.
        shown[3] = std::max(shown[3], b[3] * std::min(glow, 1.0));
    }
    // Has to come after blur and glow, which would spread the covered area's picture over its
    // cover, and before the key and the glitch.
    privacyRegions(p, u, x, y, plain, shown);

    // The key is judged on the picture without blur and glow, so softening a clip doesn't move its
    // keyed edge.
    const V3 keySource = unpremultiply(plain);
    double alpha = shown[3];
    V3 c = unpremultiply(shown);

    double keyAlpha = 1;
    const double threshold = u.maskParams[2];
    if (threshold > 0) {
        const double softness = u.chromaParams[0];
        const double d =
            std::sqrt(std::pow(keySource.r - u.keyColor[0], 2) + std::pow(keySource.g - u.keyColor[1], 2)
                      + std::pow(keySource.b - u.keyColor[2], 2));
        // With threshold 0.3 and softness 0.12, a colour 0.30 away from the key is gone, one at
        // 0.36 is half there and one at 0.42 is kept. Without softness the edge is a hard step.
        keyAlpha = softness > 0 ? ramp(threshold, threshold + softness, d) : (d < threshold ? 0 : 1);
        // Spill removal is strongest near the key colour and fades out over a further 0.5 of
        // distance.
        const double spill =
            u.chromaParams[1] * (1 - ramp(threshold + softness, threshold + softness + 0.5, d));
        const double kr = u.keyColor[0], kg = u.keyColor[1], kb = u.keyColor[2];
        // Works for keys that are clearly green or clearly blue, by more than 0.05. That channel
        // is pulled down towards the larger of the other two; with another key colour the picture
        // keeps its tint.
        if (kg > std::max(kr, kb) + 0.05)
            c.g = mix(c.g, std::min(c.g, std::max(c.r, c.b)), spill);
        else if (kb > std::max(kr, kg) + 0.05)
            c.b = mix(c.b, std::min(c.b, std::max(c.r, c.g)), spill);
    }

    const double codes[8] = {u.order0[0], u.order0[1], u.order0[2], u.order0[3],
                             u.order1[0], u.order1[1], u.order1[2], u.order1[3]};
    for (double code : codes) {
        // The codes are stored as doubles, so they are rounded first. The first 0 ends the list,
        // which relies on stageCodes() leaving no gaps.
        const int stage = int(std::floor(code + 0.5));
        if (stage <= 0)
            break;
        c = colourStage(p, u, stage, c, x, y);
    }

    // Shape 1 is a circle that ends at 0.5 from the centre, shape 2 a rectangle that ends at 0.45.
    // Feather moves the start of the fade inwards: at 1 the circle starts fading at 0.28 instead
    // of 0.48.
    const int shape = int(std::floor(u.maskParams[0] + 0.5));
    if (shape == 1)
        alpha *= 1 - ramp(0.48 - 0.2 * u.maskParams[1], 0.5, std::hypot(x - 0.5, y - 0.5));
    else if (shape == 2)
        alpha *= 1 - ramp(0.43 - 0.2 * u.maskParams[1], 0.45, std::max(std::abs(x - 0.5), std::abs(y - 0.5)));

    alpha *= keyAlpha;

    if (u.pathMaskParams[0] > 0.5) {
        const double m = std::clamp(pathCoverage(p, u, x, y), 0.0, 1.0);
        alpha *= u.pathMaskParams[2] > 0.5 ? 1 - m : m;
    }

    if (u.matteParams[0] > 0.5) {
        // Tightens the matte's soft edge: values up to 0.3 count as nothing, from 0.7 as full, and
        // 0.5 stays 0.5.
        const double m = ramp(0.3, 0.7, tex(p.matte, x, y)[0]);
        alpha *= u.matteParams[1] > 0.5 ? 1 - m : m;
    }

    const double soft = std::max(u.wipe[2], 0.0001);
    const double along = u.wipe[3] > 0.5 ? y : x;
    // The soft edges lie outside the span from wipe[0] to wipe[1], so the defaults 0 and 1 leave
    // the whole picture untouched.
    alpha *= ramp(u.wipe[0] - soft, u.wipe[0], along) * (1 - ramp(u.wipe[1], u.wipe[1] + soft, along));

    if (u.trans[0] < 0.999) {
        // Half the diagonal is 0.7071, so the iris just reaches the corners at 1. Near 1 the step
        // is skipped, as its soft edge would otherwise dim them.
        const double r = u.trans[0] * 0.7072;
        alpha *= 1 - ramp(r - 0.01, r + 0.01, std::hypot(x - 0.5, y - 0.5));
    }
    if (u.trans[1] < 0.999) {
        // Turns the direction from the centre into a share of a clockwise turn that starts at the
        // top: the right side gives 0.25, the left side -0.25, which wraps to 0.75.
        const double turn = std::atan2(x - 0.5, -(y - 0.5)) / (2 * M_PI) + 1;
        const double a = turn - std::floor(turn);
        alpha *= 1 - ramp(u.trans[1] - 0.004, u.trans[1] + 0.004, a);
    }

    const double glitch = u.trans[2];
    if (glitch > 0.001) {
        // The picture is cut into 24 rows, and the fraction of a large sine gives each row a
        // repeatable pseudo-random number, renewed as glitch passes steps of 0.05. Rows from 0.55
        // up are shifted: 0.8 at full glitch gives 0.036, plus the base 0.012.
        const double band = std::floor(24 * y);
        const double s = std::sin(91.7 * band + 13.1 * std::floor(20 * glitch)) * 43758.5453;
        const double n = s - std::floor(s);
        const double shift = n >= 0.55 ? (n - 0.5) * 0.12 * glitch : 0;
        const double o = shift + 0.012 * glitch;
        // Red is taken from one side and blue from the other while green stays, which makes the
        // colour fringes.
        c.r = mix(c.r, privateTexel(p, u, std::clamp(x + o, 0.0, 1.0), y)[0], glitch);
        c.b = mix(c.b, privateTexel(p, u, std::clamp(x - o, 0.0, 1.0), y)[2], glitch);
    }

    const double flash = u.trans[3];
    if (flash > 0.001) {
        const double f = std::clamp(flash, 0.0, 1.0);
        c = {mix(c.r, 1, f), mix(c.g, 1, f), mix(c.b, 1, f)};
    }

    const double o = u.opacity;
    // Colour is clamped before it is multiplied by alpha, so no channel ends up larger than the
    // alpha beside it.
    return {std::clamp(c.r, 0.0, 1.0) * alpha * o, std::clamp(c.g, 0.0, 1.0) * alpha * o,
            std::clamp(c.b, 0.0, 1.0) * alpha * o, alpha * o};
}

} // namespace

// A smooth step from 0 to 1: a quarter of the way gives 0.156, halfway 0.5. Equal edges give a
// hard step in place of a division by zero.
double ramp(double edge0, double edge1, double x)
{
    if (edge0 == edge1)
        return x < edge0 ? 0 : 1;
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The clip's stages as codes, packed to the front with zeros behind. Names that are unknown,
// switched off or repeated are dropped: the second name, the first and the second again give 2, 1,
// 0 and so on. An empty order means the standard one, while stages left out of a given order don't
// run.
std::array<int, 8> stageCodes(const QVariantMap& clip)
{
    QStringList names;
    for (const QVariant& v : clip.value("effectOrder").toList())
        names.append(v.toString());
    if (names.isEmpty())
        names = Studio::gradeStageNames();
    const QStringList off = offNames(clip);
    std::array<int, 8> codes{};
    size_t count = 0;
    for (const QString& name : names) {
        const int code = int(Studio::gradeStageNames().indexOf(name)) + 1;
        // An unknown name has index -1 and so code 0. The search for repeats covers just the part
        // filled so far.
        if (code <= 0 || off.contains(name) || std::find(codes.begin(), codes.begin() + count, code) != codes.begin() + count)
            continue;
        if (count < codes.size())
            codes[count++] = code;
    }
    return codes;
}

GradeUniforms gradeUniforms(const GradeInputs& in)
{
    const QVariantMap& v = in.values;
    const QVariantMap& clip = in.clip;
    const QStringList off = offNames(clip);
    // Zero is the off value of each setting this is used for: blur, glow, mask shape and key
    // threshold. The colour stages are switched off in stageCodes() instead.
    const auto unlessOff = [&](const QString& name, double value) { return off.contains(name) ? 0.0 : value; };

    GradeUniforms u;
    u.opacity = in.opacity;
    u.grade = {number(v, "exposure", 0), number(v, "contrast", 1), number(v, "saturation", 1),
               number(v, "temperature", 0)};
    u.effects = {unlessOff("blur", number(v, "blur", 0)), unlessOff("glow", number(v, "glow", 0)),
                 number(v, "vignette", 0), number(v, "invert", 0)};
    u.maskParams = {unlessOff("mask", number(v, "mask", 0)), number(v, "feather", 0),
                    unlessOff("key", number(v, "chroma", 0)), 0};
    const QString key = clip.value("keyColor").toString();
    u.keyColor = premultipliedColour(key.isEmpty() ? QStringLiteral("#00ff00") : key);
    u.chromaParams = {number(v, "chromaSoftness", 0.12), number(v, "chromaSpill", 0), 0, 0};
    // The size of one content pixel in texture coordinates; a content size of 0 counts as 1.
    u.pixelSize = {1 / std::max(1.0, in.contentWidth), 1 / std::max(1.0, in.contentHeight)};
    for (size_t i = 0; i < 8; ++i) {
        u.privacyColor[i] = premultipliedColour("#000000");
        // There are eight slots, and regions beyond the eighth are ignored.
        if (qsizetype(i) >= in.privacy.size())
            continue;
        const QVariantMap r = in.privacy.at(qsizetype(i)).toMap();
        u.privacyRect[i] = {number(r, "x", 0), number(r, "y", 0), number(r, "w", 0), number(r, "h", 0)};
        u.privacyParam[i] = {number(r, "style", 0), number(r, "shape", 0), number(r, "strength", 0),
                             number(r, "feather", 0)};
        const QString colour = r.value("color").toString();
        if (!colour.isEmpty())
            u.privacyColor[i] = premultipliedColour(colour);
    }
    u.wipe = {number(v, "wipeA", 0), number(v, "wipeB", 1), 0.03, number(v, "wipeDir", 0)};
    const bool hasLut = !clip.value("lutId").toString().isEmpty();
    // The LUT image is as wide as the square of its edge length, so a width of 1089 means 33. The
    // minimum of 2 covers a missing image.
    const int lutSize = std::max(2, int(std::lround(std::sqrt(double(in.lutSize.width())))));
    u.lutParams = {double(lutSize), number(v, "lutMix", 1), hasLut ? 1.0 : 0.0,
                   in.lutSize.height() > lutSize ? double(in.lutSize.height()) : 0.0};
    const QVariantList match = clip.value("colorMatch").toList();
    // All six values have to be finite numbers, three scales and then three offsets; otherwise the
    // match is left off as a whole.
    const bool matchOn = match.size() == 6 && std::all_of(match.begin(), match.end(), isNumber);
    if (matchOn) {
        u.matchScale = {match[0].toDouble(), match[1].toDouble(), match[2].toDouble(), 1};
        u.matchOffset = {match[3].toDouble(), match[4].toDouble(), match[5].toDouble(), 0};
    }
    u.matteParams = {in.matteUsed ? 1.0 : 0.0, clip.value("matteMode").toString() == "background" ? 1.0 : 0.0, 0, 0};
    const std::array<int, 8> codes = stageCodes(clip);
    u.order0 = {double(codes[0]), double(codes[1]), double(codes[2]), double(codes[3])};
    u.order1 = {double(codes[4]), double(codes[5]), double(codes[6]), double(codes[7])};
    u.wheelLift = {number(v, "liftR", 0), number(v, "liftG", 0), number(v, "liftB", 0), 0};
    u.wheelGamma = {number(v, "gammaR", 0), number(v, "gammaG", 0), number(v, "gammaB", 0), 0};
    u.wheelGain = {number(v, "gainR", 0), number(v, "gainG", 0), number(v, "gainB", 0), 0};
    u.curveParams = {clip.contains("curves") ? 1.0 : 0.0, 0, 0, 0};
    const QVariant invert = clip.value("maskInvert");
    // Inverting needs a real bool; a 1 or the text "true" doesn't count.
    u.pathMaskParams = {in.pathMaskUsed && !off.contains("pathMask") ? 1.0 : 0.0, number(v, "maskFeather", 0),
                        invert.typeId() == QMetaType::Bool && invert.toBool() ? 1.0 : 0.0, 0};
    // Iris and clock default to 1, fully open, so a clip without transitions passes both
    // unchanged.
    u.trans = {number(v, "irisR", 1), number(v, "clockA", 1), number(v, "glitch", 0), number(v, "flash", 0)};
    return u;
}

// Converts all the textures at each call, so gradeImage() is the one to use for more than a few
// pixels.
Vec4 gradePixel(const GradeTextures& textures, const GradeUniforms& u, double uvX, double uvY)
{
    return pixel(prepare(textures), u, uvX, uvY);
}

QImage gradeImage(const GradeTextures& textures, const GradeUniforms& u, const QSize& size)
{
    const Prepared p = prepare(textures);
    QImage out(size, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            // Samples at pixel centres: in a picture 4 wide, the first column is read at 0.125.
            const Vec4 c = pixel(p, u, (x + 0.5) / size.width(), (y + 0.5) / size.height());
            for (size_t i = 0; i < 4; ++i)
                line[x * 4 + int(i)] = uchar(std::lround(std::clamp(c[i], 0.0, 1.0) * 255));
        }
    }
    return out;
}

} // namespace StudioTest
