#include "document/textstyles.h"

#include "document/jsonread.h"
#include "document/params.h"

#include <QColor>
#include <QStringList>

#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readObject;
using json::readText;

constexpr int kMaxFontLength = 100;

const QStringList& colourKeys()
{
    static const QStringList keys{"color", "outlineColor", "outline2Color", "shadowColor", "plateColor"};
    return keys;
}

const QStringList& numberKeys()
{
    static const QStringList keys{"fontSize", "tracking",   "outline", "outline2",    "shadow",
                                  "shadowDistance", "shadowBlur", "plate", "platePadding"};
    return keys;
}

QString defaultColour(const QString& key)
{
    if (key == QLatin1String("outlineColor"))
        return QStringLiteral("#181823");
    if (key == QLatin1String("shadowColor") || key == QLatin1String("plateColor"))
        return QStringLiteral("#000000");
    return QStringLiteral("#ffffff");
}

bool readFlag(const QJsonValue& value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

// A colour variant becomes its colour text; everything else the JSON it holds.
QJsonValue jsonOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QColor) {
        const QColor color = value.value<QColor>();
        return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    }
    return QJsonValue::fromVariant(value);
}

bool validValue(const QString& key, const QVariant& value)
{
    if (key == QLatin1String("color") || key.endsWith(QLatin1String("Color")))
        return colourKeys().contains(key) && QColor::isValidColorName(value.toString());
    if (key == QLatin1String("font")) {
        const qsizetype length = value.toString().size();
        return length >= 1 && length <= kMaxFontLength;
    }
    if (key == QLatin1String("bold") || key == QLatin1String("italic") || key == QLatin1String("name")
        || key == QLatin1String("builtin"))
        return true;
    if (key == QLatin1String("textAlign")) {
        bool ok = false;
        const int align = value.toInt(&ok);
        return ok && align >= 0 && align <= 2;
    }
    if (numberKeys().contains(key)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        const QPair<double, double> range = paramRanges().value(key);
        return ok && std::isfinite(number) && number >= range.first && number <= range.second;
    }
    return false;
}

QJsonObject builtin(const char* name, const QJsonObject& keys)
{
    QJsonObject style = keys;
    style["name"] = QString::fromUtf8(name);
    style["builtin"] = true;
    return style;
}

} // namespace

QJsonArray builtinTextStyles()
{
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
    style.insert(QStringLiteral("font"), readText(clip.value("font"), QStringLiteral("Yu Gothic UI")));
    style.insert(QStringLiteral("bold"), readFlag(clip.value("bold"), true));
    style.insert(QStringLiteral("italic"), readFlag(clip.value("italic"), false));
    style.insert(QStringLiteral("textAlign"), readInt(clip.value("textAlign"), 1));
    const QJsonObject params = readObject(clip.value("params"));
    const QJsonObject defaults = defaultParams();
    for (const QString& key : numberKeys())
        style.insert(key, readNumber(params.value(key), defaults.value(key).toDouble()));
    return style;
}

bool isValidTextStyle(const QVariantMap& style)
{
    for (auto it = style.cbegin(); it != style.cend(); ++it) {
        if (!validValue(it.key(), it.value()))
            return false;
    }
    return true;
}

void applyTextStyleTo(QJsonObject& clip, const QVariantMap& style)
{
    QJsonObject params = readObject(clip.value("params"));
    bool paramsWritten = false;
    for (auto it = style.cbegin(); it != style.cend(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("name") || key == QLatin1String("builtin"))
            continue;
        if (numberKeys().contains(key)) {
            params[key] = it.value().toDouble();
            paramsWritten = true;
        } else {
            clip[key] = jsonOf(it.value());
        }
    }
    if (paramsWritten)
        clip["params"] = params;
    if (style.contains(QStringLiteral("textAlign")))
        clip["textAlign"] = style.value(QStringLiteral("textAlign")).toInt();
}

} // namespace Studio
