/*
 * Moves the look of a title between a clip's JSON and a flat map of style keys. Colours, font,
 * flags and alignment are members of the clip itself, while the numbers sit in its parameters, so
 * reading and writing both split the keys along that line. The two key lists steer reading and
 * checking, and the number list also decides where a value is written. A style goes through
 * isValidTextStyle before applyTextStyleTo, which does no checks of its own.
 */
#include "document/textstyles.h"

#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/params.h"

#include <QColor>
#include <QStringList>

#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readText;

// Counted in UTF-16 units, as QString::size does.
constexpr int kMaxFontLength = 100;

// A style's own members beside the clip members and parameters it sets.
constexpr QLatin1String kStyleName{"name"};
constexpr QLatin1String kStyleBuiltin{"builtin"};

// A colour key added here is read by textStyleOf and accepted by validValue; its fallback comes
// from defaultColour.
const QStringList& colourKeys()
{
    static const QStringList keys{ClipView::kColor, ClipView::kOutlineColor, ClipView::kOutline2Color,
                                  ClipView::kShadowColor, ClipView::kPlateColor};
    return keys;
}

// The style's numbers are parameters, named by the parameter table.
const QStringList& numberKeys()
{
    static const QStringList keys{"fontSize", "tracking",   "outline", "outline2",    "shadow",
                                  "shadowDistance", "shadowBlur", "plate", "platePadding"};
    return keys;
}

// Fill and second outline share the final white; only the first outline, the shadow and the plate
// have dark fallbacks.
QString defaultColour(const QString& key)
{
    if (key == ClipView::kOutlineColor)
        return QStringLiteral("#181823");
    if (key == ClipView::kShadowColor || key == ClipView::kPlateColor)
        return QStringLiteral("#000000");
    return QStringLiteral("#ffffff");
}

// Only a real JSON boolean counts: a stored 1 or "true" gives the fallback.
bool readFlag(const QJsonValue& value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

// A colour variant becomes its colour text; everything else the JSON it holds.
QJsonValue jsonOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QColor) {
        const QColor color = value.value<QColor>();
        // Opaque colours keep the short form and others put alpha first: pure red at alpha 128
        // becomes "#80ff0000".
        return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    }
    return QJsonValue::fromVariant(value);
}

bool validValue(const QString& key, const QVariant& value)
{
    // The suffix test is case-sensitive and would miss a key spelled "color", hence the separate
    // comparison. An unknown key ending in "Color" is refused here, even when its value is a good
    // colour.
    if (key == ClipView::kColor || key.endsWith(QLatin1String("Color")))
        return colourKeys().contains(key) && QColor::isValidColorName(value.toString());
    if (key == ClipView::kFont) {
        const qsizetype length = value.toString().size();
        return length >= 1 && length <= kMaxFontLength;
    }
    if (key == ClipView::kBold || key == ClipView::kItalic || key == kStyleName || key == kStyleBuiltin)
        return true;
    if (key == ClipView::kTextAlign) {
        bool ok = false;
        const int align = value.toInt(&ok);
        return ok && align >= 0 && align <= 2;
    }
    if (numberKeys().contains(key)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        const QPair<double, double> range = paramRanges().value(key);
        // Both ends of the range are allowed. The ok flag matters because text that is no number
        // converts to 0, which could lie inside the range.
        return ok && std::isfinite(number) && number >= range.first && number <= range.second;
    }
    return false;
}

// The name is decoded as UTF-8, so the literals passed in must be compiled as UTF-8. Both markers
// are inserted last and replace members of the same name in keys.
QJsonObject builtin(const char* name, const QJsonObject& keys)
{
    QJsonObject style = keys;
    style.insert(kStyleName, QString::fromUtf8(name));
    style.insert(kStyleBuiltin, true);
    return style;
}

} // namespace

QJsonArray builtinTextStyles()
{
    // Applying a template changes only the keys it lists. Each one therefore sets outline,
    // outline2, shadow and plate, with 0 for what it does not use; leaving one out would let the
    // clip's earlier effect show through. Font, size, tracking, italic and alignment are absent,
    // so the clip keeps its own.
    return QJsonArray{
        builtin("シンプル（白・黒縁）", {{"color", "#ffffff"}, {"outlineColor", "#111111"}, {"outline", 4},
                                     {"outline2", 0}, {"shadow", 0}, {"plate", 0}, {"bold", true}}),
        builtin("強調（黄・二重縁）",
                {{"color", "#ffe14d"}, {"outlineColor", "#2a1400"}, {"outline", 6}, {"outline2Color", "#ffffff"},
                 {"outline2", 6}, {"shadow", 0.5}, {"shadowColor", "#000000"}, {"shadowDistance", 6},
                 {"shadowBlur", 6}, {"plate", 0}, {"bold", true}}),
        builtin("ニュース（座布団）", {{"color", "#ffffff"}, {"plateColor", "#0b2a5b"}, {"plate", 0.85},
                                   {"platePadding", 22}, {"outline", 0}, {"outline2", 0}, {"shadow", 0},
                                   {"bold", true}}),
        builtin("解説（赤縁・白縁）", {{"color", "#ffffff"}, {"outlineColor", "#d0312d"}, {"outline", 7},
                                   {"outline2Color", "#ffffff"}, {"outline2", 4}, {"shadow", 0}, {"plate", 0},
                                   {"bold", true}}),
        builtin("ネオン", {{"color", "#e8fbff"}, {"outlineColor", "#39c7ff"}, {"outline", 3}, {"outline2", 0},
                         {"shadowColor", "#39c7ff"}, {"shadow", 0.9}, {"shadowDistance", 0}, {"shadowBlur", 18},
                         {"plate", 0}, {"bold", true}}),
        builtin("映画字幕", {{"color", "#f2f2f2"}, {"outlineColor", "#000000"}, {"outline", 2}, {"outline2", 0},
                          {"shadowColor", "#000000"}, {"shadow", 0.6}, {"shadowDistance", 3}, {"shadowBlur", 4},
                          {"plate", 0}, {"bold", false}}),
    };
}

QVariantMap textStyleOf(const QJsonObject& clip)
{
    QVariantMap style;
    for (const QString& key : colourKeys())
        style.insert(key, readText(clip.value(key), defaultColour(key)));
    style.insert(ClipView::kFont, readText(clip.value(ClipView::kFont), QStringLiteral("Yu Gothic UI")));
    style.insert(ClipView::kBold, readFlag(clip.value(ClipView::kBold), true));
    style.insert(ClipView::kItalic, readFlag(clip.value(ClipView::kItalic), false));
    style.insert(ClipView::kTextAlign, readInt(clip.value(ClipView::kTextAlign), 1));
    const QJsonObject params = ClipView(clip).params();
    const QJsonObject defaults = defaultParams();
    for (const QString& key : numberKeys())
        style.insert(key, readNumber(params.value(key), defaults.value(key).toDouble()));
    return style;
}

bool isValidTextStyle(const QVariantMap& style)
{
    // One bad entry refuses the whole style, and an empty style passes.
    for (auto it = style.cbegin(); it != style.cend(); ++it) {
        if (!validValue(it.key(), it.value()))
            return false;
    }
    return true;
}

void applyTextStyleTo(QJsonObject& clip, const QVariantMap& style)
{
    // This is a local copy: number keys collect in it during the loop and reach the clip only
    // through setParams below. A style without number keys leaves the clip's parameters alone.
    QJsonObject params = ClipView(clip).params();
    bool paramsWritten = false;
    for (auto it = style.cbegin(); it != style.cend(); ++it) {
        const QString& key = it.key();
        if (key == kStyleName || key == kStyleBuiltin)
            continue;
        if (numberKeys().contains(key)) {
            params[key] = it.value().toDouble();
            paramsWritten = true;
        } else {
            clip[key] = jsonOf(it.value());
        }
    }
    if (paramsWritten)
        ClipView::setParams(clip, params);
    // Runs after the loop, which has already stored the alignment in the form it came in. A valid
    // alignment may be the text "2", and toInt hands the setter a number.
    if (style.contains(ClipView::kTextAlign))
        ClipView::setTextAlign(clip, style.value(ClipView::kTextAlign).toInt());
}

} // namespace Studio
