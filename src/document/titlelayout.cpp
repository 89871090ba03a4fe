/*
 * Computes how title text looks without a font engine: which characters show at which alpha, how
 * glyphs shift and scale, and where lines and boxes land. revealRichText splits the text with
 * titleLines, numbers the characters across the lines, and looks up karaokeHighlights and
 * revealAlphas by that number; glyphMotions expects the same numbering. Both animation paths share
 * sweep and spreadOf. No state is kept between calls, and map values pass through number and text,
 * which replace wrong types with a fallback.
 */
#include "document/titlelayout.h"

#include <QColor>
#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace Studio {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A number of the variant form (any numeric type, finite); otherwise the fallback.
double number(const QVariant& value, double fallback)
{
    // The stored type decides, so a bool or a numeric string such as "5" gives the fallback
    // instead of being converted.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : fallback;
    }
    default:
        return fallback;
    }
}

QString text(const QVariant& value)
{
    // A stored number gives an empty string here, not its digits.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool isGlyphMotionType(const QString& name)
{
    return name == QLatin1String("charRise") || name == QLatin1String("charPop") || name == QLatin1String("charDrop");
}

// The share of character i already in (or still out) at progress p, over a
// front `spread` characters wide.
double sweep(double p, int n, double spread, int i)
{
    // With n = 10, spread = 3 and p = 0.5 the front stands at 6.5: character 3 gives 1, character
    // 5 gives 0.5 and character 7 gives 0. Adding spread to n lets the last character reach 1 by p
    // = 1.
    return std::clamp((p * (n + spread) - i) / spread, 0.0, 1.0);
}

double spreadOf(int n)
{
    // At least 1, because sweep divides by it; 10 characters give a front 3 wide.
    return std::max(1.0, 0.3 * n);
}

QColor colourOr(const QVariant& value, const char* fallback)
{
    // A missing, non-string or unparsable value makes an invalid QColor and so ends in the
    // fallback.
    const QColor colour(text(value));
    return colour.isValid() ? colour : QColor(QString::fromLatin1(fallback));
}

QString escaped(const QString& character)
{
    // Takes one character at a time, so the ampersand of an entity just produced is not escaped
    // again.
    if (character == QLatin1String("&"))
        return QStringLiteral("&amp;");
    if (character == QLatin1String("<"))
        return QStringLiteral("&lt;");
    if (character == QLatin1String(">"))
        return QStringLiteral("&gt;");
    if (character == QLatin1String("\""))
        return QStringLiteral("&quot;");
    return character;
}

} // namespace

int titleAlignment(const QVariantMap& entry)
{
    // Compared exactly: 0.5 or a text value counts as centre.
    const double align = number(entry.value(QStringLiteral("textAlign")), 1);
    if (align == 0)
        return 0;
    if (align == 2)
        return 2;
    return 1;
}

bool titleGlyphMotion(const QVariantMap& entry)
{
    // Read from the entry and not from the sample, so the answer does not depend on which edge is
    // running at a frame.
    const QVariantMap animation = entry.value(QStringLiteral("textAnimation")).toMap();
    if (isGlyphMotionType(text(animation.value(QStringLiteral("in"))))
        || isGlyphMotionType(text(animation.value(QStringLiteral("out")))))
        return true;
    const auto loop = entry.constFind(QStringLiteral("textLoop"));
    return loop != entry.constEnd() && text(*loop) != QLatin1String("none");
}

bool titleCharacterReveal(const QVariantMap& entry, const QVariantMap& values)
{
    if (titleGlyphMotion(entry))
        return false;
    // Only the presence of the keys counts; revealAlphas treats every type except typewriter as a
    // soft sweep.
    return values.contains(QStringLiteral("textInType")) || values.contains(QStringLiteral("textOutType"))
           || entry.contains(QStringLiteral("karaoke"));
}

QVector<QStringList> titleLines(const QString& source)
{
    // Starts with one empty line, so an empty text still has a line and "a\n" has two.
    QVector<QStringList> lines(1);
    // Code points keep a surrogate pair together as one character, which the character counts rely
    // on.
    const QList<uint> points = source.toUcs4();
    for (int i = 0; i < points.size(); ++i) {
        const uint point = points.at(i);
        if (point == '\r' || point == '\n') {
            if (point == '\r' && i + 1 < points.size() && points.at(i + 1) == '\n')
                ++i;
            lines.append(QStringList());
            continue;
        }
        const char32_t character = char32_t(point);
        lines.last().append(QString::fromUcs4(&character, 1));
    }
    return lines;
}

QVector<double> revealAlphas(int n, const QVariantMap& values)
{
    QVector<double> alphas(std::max(0, n), 1.0);
    const double spread = spreadOf(n);
    const auto inType = values.constFind(QStringLiteral("textInType"));
    if (inType != values.constEnd()) {
        const double p = number(values.value(QStringLiteral("textInP")), 0);
        const bool typewriter = text(*inType) == QLatin1String("typewriter");
        // The small term keeps a product just under a whole number from losing a character: 0.29 *
        // 100 is slightly below 29 in floating point.
        const double shown = std::floor(p * n + 1e-6);
        for (int i = 0; i < n; ++i)
            alphas[i] = typewriter ? (i < shown ? 1.0 : 0.0) : sweep(p, n, spread, i);
    }
    const auto outType = values.constFind(QStringLiteral("textOutType"));
    if (outType != values.constEnd()) {
        // Here the progress is the share still shown: 1 keeps all characters, 0 none, and the last
        // ones leave first.
        const double q = number(values.value(QStringLiteral("textOutP")), 0);
        const bool typewriter = text(*outType) == QLatin1String("typewriter");
        const double kept = std::ceil(q * n - 1e-6);
        // Multiplied into the in alphas, so overlapping edges combine instead of the later one
        // winning.
        for (int i = 0; i < n; ++i)
            alphas[i] *= typewriter ? (i < kept ? 1.0 : 0.0) : sweep(q, n, spread, i);
    }
    return alphas;
}

QVector<bool> karaokeHighlights(const QVariantList& words, double local, int n)
{
    QVector<bool> lit(std::max(0, n), false);
    long long index = 0;
    for (const QVariant& wordValue : words) {
        const QVariantList word = wordValue.toList();
        const double start = number(word.value(0), 0);
        const double end = number(word.value(1), 0);
        // A negative count becomes 0, so index never moves backwards.
        const long long count = std::max(0LL, (long long)number(word.value(2), 0));
        // A word [30, 60, 4] at frame 40 gives ceil(4 * 10 / 30) = 2 characters; from frame 60 on
        // it gives all 4. The divisor is at least 1, even for a word shorter than a frame.
        long long done = 0;
        if (local >= end)
            done = count;
        else if (local >= start)
            done = (long long)std::ceil(count * (local - start) / std::max(1.0, end - start));
        // The words may count more characters than the text has, hence the bound by n.
        for (long long k = 0; k < done && index + k < n; ++k)
            lit[int(index + k)] = true;
        index += count;
        if (index >= n)
            break;
    }
    return lit;
}

QString revealRichText(const QVariantMap& entry, const QVariantMap& values, double currentFrame)
{
    const QVector<QStringList> lines = titleLines(text(entry.value(QStringLiteral("text"))));
    int n = 0;
    for (const QStringList& line : lines)
        n += line.size();

    const QColor base = colourOr(entry.value(QStringLiteral("color")), "#ffffff");
    QVector<bool> lit(n, false);
    // Stays invalid without karaoke words, but is not read then, since lit is all false.
    QColor highlight;
    const QVariantMap karaoke = entry.value(QStringLiteral("karaoke")).toMap();
    if (karaoke.contains(QStringLiteral("words"))) {
        highlight = colourOr(karaoke.value(QStringLiteral("color")), "#ffd84a");
        // Word times count from the clip's start, currentFrame from the timeline's.
        const double local = currentFrame - number(entry.value(QStringLiteral("start")), 0);
        lit = karaokeHighlights(karaoke.value(QStringLiteral("words")).toList(), local, n);
    }
    const QVector<double> alphas = revealAlphas(n, values);

    QString rich;
    // Runs on across lines and skips breaks, as n was summed; lit and alphas are indexed by it.
    int i = 0;
    for (int l = 0; l < lines.size(); ++l) {
        if (l > 0)
            rich += QStringLiteral("<br>");
        for (const QString& character : lines.at(l)) {
            const QColor& colour = lit.at(i) ? highlight : base;
            // The reveal alpha scales the colour's own: a colour at 0.5 with a reveal of 0.5 is
            // written as 0.250.
            rich += QStringLiteral("<span style=\"color:rgba(%1,%2,%3,%4)\">%5</span>")
                        .arg(colour.red())
                        .arg(colour.green())
                        .arg(colour.blue())
                        .arg(QString::number(colour.alphaF() * alphas.at(i), 'f', 3), escaped(character));
            ++i;
        }
    }
    return rich;
}

QVector<GlyphMotion> glyphMotions(const QVariantMap& entry, const QVariantMap& values, double currentFrame,
                                  double frameRate, int count)
{
    QVector<GlyphMotion> motions(std::max(0, count));
    const int n = std::max(1, count);
    const double spread = spreadOf(n);
    const double size = number(values.value(QStringLiteral("fontSize")), 96);
    const struct {
        const char* type;
        const char* progress;
    } edges[] = {{"textInType", "textInP"}, {"textOutType", "textOutP"}};
    // In and out act on the same motions: shifts add up, opacities and scales multiply.
    for (const auto& edge : edges) {
        const QString type = text(values.value(QLatin1String(edge.type)));
        if (!isGlyphMotionType(type))
            continue;
        const double p = number(values.value(QLatin1String(edge.progress)), 0);
        for (int i = 0; i < count; ++i) {
            GlyphMotion& m = motions[i];
            const double q = sweep(p, n, spread, i);
            // Cubic ease-out: q = 0.5 gives 0.875, so charRise at size 96 is still 0.125 * 0.6 *
            // 96 = 7.2 pixels below its place. Positive dy points down.
            const double e = 1 - std::pow(1 - q, 3);
            if (type == QLatin1String("charRise")) {
                m.dy += (1 - e) * 0.6 * size;
                m.opacity *= q;
            } else if (type == QLatin1String("charDrop")) {
                m.dy -= (1 - e) * 0.6 * size;
                m.opacity *= q;
            } else {
                // The scale overshoots before settling: it peaks at about 1.1 near q = 0.58 and
                // returns to 1 at q = 1.
                const double r = q - 1;
                const double back = q <= 0 ? 0 : 1 + 2.70158 * r * r * r + 1.70158 * r * r;
                m.scale *= std::max(0.0, back);
                // Fully opaque after a third of the glyph's progress, before the overshoot.
                m.opacity *= std::min(1.0, 3 * q);
            }
        }
    }
    const QString loop = text(entry.value(QStringLiteral("textLoop")));
    if (loop == QLatin1String("wave") || loop == QLatin1String("shake")) {
        // Seconds since the clip's start, moved by animationOffset frames; a rate below 1 counts
        // as 1, which also avoids dividing by zero.
        const double t = (currentFrame - number(entry.value(QStringLiteral("start")), 0)
                          + number(entry.value(QStringLiteral("animationOffset")), 0))
                         / std::max(1.0, frameRate);
        for (int i = 0; i < count; ++i) {
            // The wave runs 1.5 cycles a second, each glyph 0.12 of a cycle behind the one before.
            // The shake depends only on time and index, so drawing a frame again gives the same
            // positions.
            if (loop == QLatin1String("wave"))
                motions[i].dy += std::sin(2 * kPi * (1.5 * t - 0.12 * i)) * 0.12 * size;
            else
                motions[i].dy += std::sin(47 * t + 1.7 * i) * 0.03 * size;
        }
    }
    return motions;
}

QVector<GlyphPlace> glyphLayout(const QVector<QVector<double>>& advances, double lineHeight, double width,
                                double height, int alignment, double letterSpacing)
{
    QVector<GlyphPlace> places;
    // Negative when the lines are taller than the title; they then overhang equally above and
    // below.
    const double top = (height - advances.size() * lineHeight) / 2;
    for (int l = 0; l < advances.size(); ++l) {
        const QVector<double>& line = advances.at(l);
        double w = 0;
        // The spacing after the last glyph counts too: two glyphs of 20 with spacing 2,
        // right-aligned in 100, start at 56 and end at 98.
        for (double advance : line)
            w += advance + letterSpacing;
        double x = alignment == 0 ? 0 : alignment == 2 ? width - w : (width - w) / 2;
        const double y = top + l * lineHeight;
        for (double advance : line) {
            // An empty line adds no place but still takes its line height, so places keep the
            // numbering of glyphMotions.
            places.append(GlyphPlace{x, y, advance});
            x += advance + letterSpacing;
        }
    }
    return places;
}

QRectF titleRectangle(const QRectF& title, double contentWidth, double contentHeight, int alignment)
{
    // Content larger than the title is cut to its size before the room is added.
    const double w = std::min(title.width(), contentWidth);
    const double h = std::min(title.height(), contentHeight);
    const double offset = alignment == 0 ? 0 : alignment == 2 ? title.width() - w : (title.width() - w) / 2;
    const double x = title.x() + offset;
    const double y = title.y() + (title.height() - h) / 2;
    // Content 100 wide centred in a title 400 wide at x = 0 gives x = 138 and width 124.
    return QRectF(x - 12, y - 8, w + 24, h + 16);
}

QRectF plateRectangle(const QRectF& rectangle, double platePadding)
{
    // The rectangle already holds 12 pixels of room, so a padding of 20 adds only 8 on each side.
    const double pad = std::max(0.0, platePadding - 12);
    return QRectF(rectangle.x() - pad, rectangle.y() - 0.6 * pad, rectangle.width() + 2 * pad,
                  rectangle.height() + 1.2 * pad);
}

double titleDecoration(const QVariantMap& values)
{
    const auto value = [&](const char* name) { return number(values.value(QLatin1String(name)), 0); };
    // Distance and blur count only while the shadow is on; a negative distance needs as much room
    // as a positive one.
    const double shadow = value("shadow") > 0 ? std::abs(value("shadowDistance")) + value("shadowBlur") : 0;
    return value("outline") + value("outline2") + shadow;
}

double titleContentHeight(double textHeight, double decoration)
{
    // Decoration is needed above and below: a text of 200 with decoration 10 gives 268, while one
    // of 100 gives the minimum of 180.
    return std::max(180.0, textHeight + 48 + 2 * decoration);
}

} // namespace Studio
