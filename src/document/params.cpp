/*
 * Derives the default values and the allowed ranges of clip parameters from one table, and builds
 * the document of a new project. A row added to the table reaches both maps, so the two cannot
 * disagree about which names exist. Each map is built once and kept in a function-local static;
 * the range map is forced into being at start-up, the defaults on first use.
 */
#include "document/params.h"

#include <QJsonArray>

namespace Studio {
namespace {

// Plain C strings and doubles let the table be constexpr, so it is ready before any static
// initialiser reads it. Each default has to lie within its own minimum and maximum, which nothing
// here checks. Names must be unique, since a repeated one would replace the earlier row in both
// maps.
struct ParamRow {
    const char* name;
    double defaultValue;
    double minimum;
    double maximum;
};

// Declaration order of the table; the maps below order by name.
constexpr ParamRow kParams[] = {
    {"x", 0, -10000, 10000},
    {"y", 0, -10000, 10000},
    {"scale", 1, 0.01, 20},
    {"rotation", 0, -36000, 36000},
    {"opacity", 1, 0, 1},
    {"exposure", 0, -5, 5},
    {"contrast", 1, 0, 3},
    {"saturation", 1, 0, 3},
    {"temperature", 0, -2, 2},
    {"blur", 0, 0, 80},
    {"glow", 0, 0, 3},
    {"vignette", 0, 0, 1},
    {"invert", 0, 0, 1},
    {"particleDensity", 0.35, 0, 1},
    {"particleSize", 1, 0.1, 5},
    {"particleSpeed", 1, 0, 5},
    {"rotationX", 0, -720, 720},
    {"rotationY", 0, -720, 720},
    {"maskFeather", 0, 0, 500},
    {"eqLow", 0, -24, 24},
    {"eqMid", 0, -24, 24},
    {"eqHigh", 0, -24, 24},
    {"compThreshold", 0, -60, 0},
    {"compRatio", 1, 1, 20},
    {"liftR", 0, -1, 1},
    {"liftG", 0, -1, 1},
    {"liftB", 0, -1, 1},
    {"gammaR", 0, -2, 2},
    {"gammaG", 0, -2, 2},
    {"gammaB", 0, -2, 2},
    {"gainR", 0, -1, 2},
    {"gainG", 0, -1, 2},
    {"gainB", 0, -1, 2},
    {"mask", 0, 0, 2},
    {"feather", 0.15, 0, 1},
    {"chroma", 0, 0, 1},
    {"chromaSoftness", 0.12, 0, 1},
    {"chromaSpill", 0, 0, 1},
    {"volume", 1, 0, 2},
    {"fontSize", 96, 8, 400},
    {"tracking", 0, -10, 60},
    {"outline", 2, 0, 20},
    {"radius", 24, 0, 500},
    {"outline2", 0, 0, 40},
    {"shadow", 0, 0, 1},
    {"shadowDistance", 6, 0, 80},
    {"shadowBlur", 4, 0, 40},
    {"plate", 0, 0, 1},
    {"platePadding", 24, 0, 200},
    {"lutMix", 1, 0, 1},
};

// Builds the range table during static initialisation, so the first reader on a
// worker thread never races the GUI thread for it.
const auto& kRangesAtStart = paramRanges();

// Only the name and type vary; a new track starts visible, audible and unlocked. The text is
// decoded as UTF-8 because the track names are Japanese.
QJsonObject track(const char* name, const char* type)
{
    return QJsonObject{{"name", QString::fromUtf8(name)}, {"type", QString::fromUtf8(type)},
                       {"visible", true},                 {"muted", false},
                       {"locked", false}};
}

} // namespace

QJsonObject defaultParams()
{
    static const QJsonObject params = [] {
        QJsonObject result;
        for (const ParamRow& row : kParams)
            result.insert(QString::fromUtf8(row.name), row.defaultValue);
        return result;
    }();
    // Returned by value, so a caller can change its object without touching the shared defaults.
    return params;
}

const QMap<QString, QPair<double, double>>& paramRanges()
{
    static const QMap<QString, QPair<double, double>> ranges = [] {
        QMap<QString, QPair<double, double>> result;
        for (const ParamRow& row : kParams)
            result.insert(QString::fromUtf8(row.name), {row.minimum, row.maximum});
        return result;
    }();
    return ranges;
}

QJsonObject defaultDocument()
{
    // The title track is an ordinary track of type "video". The "id" here matches the key under
    // which the composition is stored below.
    const QJsonObject main{
        {"id", "main"},
        {"name", QStringLiteral("メインシーケンス")},
        {"duration", 1},
        {"tracks", QJsonArray{track("映像 1", "video"), track("映像 2", "video"),
                              track("テロップ", "video"), track("音声", "audio")}},
        {"clips", QJsonArray{}},
    };
    // The frame rate is a fraction, so a rate such as 30000/1001 can be held exactly.
    return QJsonObject{
        {"schemaVersion", 1},
        {"name", QStringLiteral("新規プロジェクト")},
        {"width", 1920},
        {"height", 1080},
        {"fpsNumerator", 30},
        {"fpsDenominator", 1},
        {"background", "#090c12"},
        {"assets", QJsonArray{}},
        {"compositions", QJsonObject{{"main", main}}},
    };
}

} // namespace Studio
