#include "document/parenting.h"
#include "document/deliverysettings.h"
#include "document/lutrules.h"
#include "document/matterules.h"
#include "document/jsonread.h"
#include "document/languagetag.h"
#include "document/limits.h"
#include "document/validate.h"
#include "document/validation.h"
#include "document/validateclip.h"
#include "document/motiondata.h"

#include <QColor>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using validation::field;
using validation::has;
using validation::within;

// Numbers compare by value, so 48000 equals 48000.0.
bool sameJson(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    return a == b;
}

bool validAssets(const QJsonArray& assets, ClipRulesContext& context, const char** message)
{
    if (assets.size() > kMaxAssets) {
        *message = "素材は20000個までです";
        return false;
    }
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = readObject(value);
        const QString id = readText(field(asset, "id"));
        if (id.isEmpty() || context.assetIds.contains(id)) {
            *message = "素材IDが重複しています";
            return false;
        }
        context.assetIds.insert(id);
        context.assetSeconds.insert(id, readNumber(field(asset, "duration"), 0));

        if (!has(asset, "transcript"))
            continue;
        const QJsonArray transcript = readList(field(asset, "transcript"));
        if (transcript.size() > 20000) {
            *message = "台本の文が多すぎます";
            return false;
        }
        for (const QJsonValue& entry : transcript) {
            const QJsonObject segment = readObject(entry);
            const double s = readNumber(field(segment, "s"), kNaN);
            const double e = readNumber(field(segment, "e"), kNaN);
            if (!std::isfinite(s) || !std::isfinite(e) || s < 0 || !(s < e)
                || readText(field(segment, "t")).size() > 2000) {
                *message = "台本が不正です";
                return false;
            }
        }
    }
    return true;
}

bool validTracks(const QJsonArray& tracks, const char** message)
{
    for (const QJsonValue& value : tracks) {
        const QJsonObject track = readObject(value);
        const bool roleOk = !has(track, "role") || field(track, "role") == QJsonValue(QStringLiteral("bgm"));
        if (!roleOk || !within(readNumber(field(track, "duck"), 12), 0, 40)) {
            *message = "トラックの設定が不正です";
            return false;
        }
        if (has(track, "bus")) {
            const QString bus = readText(field(track, "bus"));
            if (bus != QLatin1String("dialogue") && bus != QLatin1String("music") && bus != QLatin1String("effects")) {
                *message = "音声バスが不正です";
                return false;
            }
        }
        if (!within(readNumber(field(track, "volume"), 1), 0, 2) || !within(readNumber(field(track, "pan"), 0), -1, 1)) {
            *message = "トラックの音量・定位が不正です";
            return false;
        }
    }
    return true;
}

bool validMarkers(const QJsonArray& markers, const char** message)
{
    if (markers.size() > 20000) {
        *message = "マーカーが多すぎます";
        return false;
    }
    for (const QJsonValue& value : markers) {
        const QJsonObject marker = readObject(value);
        const QString kind = readText(field(marker, "kind"));
        if (!within(readInt(field(marker, "frame"), -1), 0, kMaxFrames - 1)
            || (kind != QLatin1String("beat") && kind != QLatin1String("marker") && kind != QLatin1String("scene"))
            || readText(field(marker, "label")).size() > 100) {
            *message = "マーカーが不正です";
            return false;
        }
    }
    return true;
}

// Depth of nested compositions below one composition, memoised across one
// validation so that every composition's clips are scanned once however the
// compositions fan out; a cycle or a level beyond the limit reads as 9.
class NestingDepth
{
public:
    explicit NestingDepth(const QJsonObject& compositions) : compositions(compositions) {}

    int depth(const QString& id, int level)
    {
        const auto known = memo.constFind(id);
        if (known != memo.cend())
            return *known;
        if (inProgress.contains(id) || level > kMaxNestingDepth)
            return kMaxNestingDepth + 1;

        QStringList children;
        const QJsonArray clips = readList(field(readObject(compositions.value(id)), "clips"));
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = readObject(value);
            if (field(clip, "type") != QJsonValue(QStringLiteral("composition")))
                continue;
            const QString child = readText(field(clip, "compositionId"));
            if (!children.contains(child))
                children.append(child);
        }

        inProgress.insert(id);
        int result = 0;
        for (const QString& child : children) {
            result = std::max(result, depth(child, level + 1) + 1);
            if (result > kMaxNestingDepth)
                break;
        }
        inProgress.remove(id);
        memo.insert(id, result);
        return result;
    }

private:
    const QJsonObject& compositions;
    QHash<QString, int> memo;
    QSet<QString> inProgress;
};

} // namespace

bool validateDocument(const QJsonObject& document, QString* error)
{
    auto fail = [error](const char* text) {
        if (error)
            *error = QString::fromUtf8(text);
        return false;
    };
    // A message of another validator, handed on unchanged.
    QString message;
    auto pass = [error, &message] {
        if (error)
            *error = message;
        return false;
    };

    // 1.-3. root
    if (readInt(field(document, "schemaVersion"), 0) != 1)
        return fail("未対応のプロジェクト形式です");

    const int width = readInt(field(document, "width"), 0);
    const int height = readInt(field(document, "height"), 0);
    const int fpsNumerator = readInt(field(document, "fpsNumerator"), 0);
    const int fpsDenominator = readInt(field(document, "fpsDenominator"), 0);
    const bool canvasOk = width >= 64 && width <= 4096 && height >= 64 && height <= 4096 && width % 2 == 0
                          && height % 2 == 0;
    const bool rateOk = fpsNumerator >= 1 && fpsNumerator <= 120000 && fpsDenominator >= 1;
    const double rate = rateOk ? double(fpsNumerator) / double(fpsDenominator) : 0.0;
    if (!canvasOk || !rateOk || rate < 1.0 || rate > 120.0)
        return fail("解像度またはフレームレートが不正です");

    if (!QColor::isValidColorName(readText(field(document, "background"))))
        return fail("背景色が不正です");

    // 4.-6. delivery records and caption language
    if (has(document, "motionBlur")) {
        const QJsonValue blur = field(document, "motionBlur");
        if (!blur.isObject() || !MotionBlurSettings::parse(blur.toObject(), nullptr))
            return fail("モーションブラーの設定が不正です");
    }
    if (has(document, "audioDelivery")) {
        const QJsonValue delivery = field(document, "audioDelivery");
        if (!delivery.isObject())
            return fail("音声納品設定が不正です");
        const QJsonObject given = delivery.toObject();
        const QJsonObject normal = AudioDeliverySettings::fromJson(given).toJson();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
            const auto written = normal.constFind(it.key());
            if (written == normal.constEnd() || !sameJson(it.value(), written.value()))
                return fail("音声納品設定が範囲外です");
        }
    }
    if (has(document, "captionLanguage")
        && normalizeLanguageTag(readText(field(document, "captionLanguage"))).isEmpty())
        return fail("字幕の表示言語が不正です");

    // 7.-9. assets, LUTs, mattes
    ClipRulesContext context;
    context.fps = rate;
    const QJsonArray assets = readList(field(document, "assets"));
    const char* assetMessage = nullptr;
    if (!validAssets(assets, context, &assetMessage))
        return fail(assetMessage);
    context.videoAssetIds = videoAssetIds(assets);
    if (!validateLuts(readList(field(document, "luts")), &context.lutIds, &message)
        || !validateMattes(readList(field(document, "mattes")), &context.matteIds, &message))
        return pass();

    // 10. compositions
    context.compositions = readObject(field(document, "compositions"));
    const QJsonObject& compositions = context.compositions;
    if (!compositions.contains(QLatin1String("main")) || compositions.size() > kMaxCompositions)
        return fail("メインシーケンスがありません");

    // 11. each composition in key order, its clips in list order
    const char* rule = nullptr;
    const bool compositionsValid = json::visitInKeyOrder(compositions, [&](const QString&, const QJsonValue& value) {
        const QJsonObject composition = readObject(value);
        const QJsonArray tracks = readList(field(composition, "tracks"));
        const int duration = readInt(field(composition, "duration"), 0);
        if (tracks.isEmpty() || tracks.size() > kMaxTracksPerComposition || duration < 1 || duration > kMaxFrames) {
            rule = "シーケンスの長さまたはトラック数が不正です";
            return false;
        }
        if (!validateParentBindings(composition, &message))
            return false;
        const QJsonArray clips = readList(field(composition, "clips"));
        if (clips.size() > kMaxClipsPerComposition) {
            rule = "クリップ数の上限を超えています";
            return false;
        }
        if (!validTracks(tracks, &rule) || !validMarkers(readList(field(composition, "markers")), &rule))
            return false;
        for (const QJsonValue& clip : clips) {
            if (!validateClip(readObject(clip), int(tracks.size()), context, &message))
                return false;
        }
        return true;
    });
    if (!compositionsValid)
        return rule ? fail(rule) : pass();

    // 12. motion tracks, follow and privacy over the whole document
    if (!validateMotionData(document, &message))
        return pass();

    // 13. nesting depth, with cycles reading as too deep
    NestingDepth nesting(compositions);
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        if (nesting.depth(it.key(), 0) > kMaxNestingDepth)
            return fail("合成の循環参照、または8階層を超える入れ子です");
    }
    return true;
}

} // namespace Studio
