/*
 * Checks the bytes of a plugin manifest in one pass and stops at the first broken rule. The target
 * record is filled only after the last check, so a refused manifest leaves it as it was.
 * Parameters are rebuilt field by field, which drops unknown members.
 */
#include "media/pluginmanifest.h"

#include "document/jsonread.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace Studio {

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool parsePluginManifest(const QByteArray& json, EffectPlugin* plugin, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, QStringLiteral("plugin.json を読み込めません"));
    // A root that is an array gives an empty object here and no error, so the checks below have to
    // catch it.
    const QJsonObject manifest = document.object();

    const QString id = json::readText(manifest.value("id"));
    const QString name = json::readText(manifest.value("name")).left(40);
    const QString description = json::readText(manifest.value("description")).left(200);
    // In full: "$" alone would also match before a final line feed.
    static const QRegularExpression idPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9_-]{1,39}")));
    // The registry builds a cache file name from the id, so the pattern must keep out slashes and
    // dots.
    if (!idPattern.match(id).hasMatch())
        return fail(error, QStringLiteral("プラグインのIDは英小文字・数字・-・_ の2〜40文字にしてください"));
    // Tests the name after its cut to 40 characters: 40 spaces followed by text are refused.
    if (name.trimmed().isEmpty())
        return fail(error, QStringLiteral("プラグインの名前がありません"));
    const QJsonArray list = json::readList(manifest.value("params"));
    if (list.size() > 8)
        return fail(error, QStringLiteral("パラメーターは8個までです"));

    QJsonArray params;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject param = json::readObject(list.at(i));
        const double min = json::readNumber(param.value("min"), 0);
        const double max = json::readNumber(param.value("max"), 1);
        const double fallback = json::readNumber(param.value("default"), min);
        // The default may equal either end, but min must lie below max: in 0 to 1 a default of 1
        // passes and 1.5 refuses the whole manifest.
        if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(fallback) || !(min < max)
            || !(min <= fallback && fallback <= max))
            return fail(error, QStringLiteral("パラメーターの範囲が不正です"));
        const QString label = json::readText(param.value("label"), QStringLiteral("値%1").arg(i + 1)).left(20);
        // Keys follow the position in the list, counted from 0, so the third parameter is "p2" and
        // reordering the manifest changes the keys.
        params.append(QJsonObject{{"key", QStringLiteral("p%1").arg(i)},
                                  {"label", label},
                                  {"min", min},
                                  {"max", max},
                                  {"default", fallback}});
    }

    // With a null plugin the call only validates.
    if (plugin) {
        plugin->id = id;
        plugin->name = name;
        plugin->description = description;
        plugin->params = params;
    }
    return true;
}

} // namespace Studio
