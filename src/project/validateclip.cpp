/*
 * Tests one clip record against a fixed sequence of rules and stops at the first one broken, so
 * the order decides which message comes back. Small helpers judge parts of the record; some write
 * their own message, others return a bare false and leave the wording to validateClip. The context
 * supplies what a clip can't know alone: known assets, LUTs, mattes, compositions and the frame
 * rate, filled before the call, and the clip ids met so far, which grow from call to call.
 */
#include "project/validateclip.h"

#include "animation/expression.h"
#include "animation/expressionparameters.h"
#include "animation/masks.h"
#include "export/lutrules.h"
#include "export/matterules.h"
#include "project/clipeffects.h"
#include "project/jsonread.h"
#include "project/languagetag.h"
#include "project/params.h"
#include "project/timeremap.h"

#include <QColor>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;

// The last frame a clip may reach, compared with start plus duration; a clip that ends exactly
// here still passes.
constexpr qint64 kMaxFrames = 10368000;
// Fallback for numbers that have to be present. When readNumber falls back to it, the finite test
// that follows refuses the entry, so no ordinary number has to stand for "missing".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QJsonValue field(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key));
}

bool has(const QJsonObject& object, const char* key)
{
    return object.contains(QLatin1String(key));
}

// Closed range; NaN is never inside.
bool within(double value, double minimum, double maximum)
{
    return value >= minimum && value <= maximum;
}

// Returns false in every case, so a rule can store its message and leave the function in a single
// return statement.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool fail(QString* error, const char* message)
{
    return fail(error, QString::fromUtf8(message));
}

// The name tables below keep the result in a function static, so each set is built once, on first
// use.
QSet<QString> nameSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

const QSet<QString>& clipTypes()
{
    static const QSet<QString> names = nameSet({"video", "image", "audio", "text", "shape", "composition",
                                                "adjustment", "particles", "controller"});
    return names;
}

const QSet<QString>& particleStyles()
{
    static const QSet<QString> names = nameSet({"snow", "sparkle", "confetti", "bubbles", "bokeh"});
    return names;
}

const QSet<QString>& transitionTypes()
{
    static const QSet<QString> names =
        nameSet({"dissolve", "dip", "wipe", "slide", "zoom", "blur", "wipeUp", "slideUp", "slideDown", "slideRight",
                 "iris", "clock", "spin", "whip", "crossZoom", "glitch", "flash"});
    return names;
}

const QSet<QString>& textAnimations()
{
    static const QSet<QString> names = nameSet(
        {"none", "fade", "slideUp", "pop", "typewriter", "charFade", "wipe", "charRise", "charPop", "charDrop"});
    return names;
}

bool isMediaType(const QString& type)
{
    return type == QLatin1String("video") || type == QLatin1String("image") || type == QLatin1String("audio");
}

// Shared by the translations and the speakers, which differ in the length allowed per entry. An
// absent map is valid, but a present value that is not an object is refused rather than read as
// empty.
bool validLanguageMap(const QJsonObject& clip, const char* key, int maxText, QString* error)
{
    if (!has(clip, key))
        return true;
    const QJsonValue value = field(clip, key);
    if (!value.isObject())
        return fail(error, "字幕の言語別データが不正です");
    const QJsonObject map = value.toObject();
    if (map.size() > 64)
        return fail(error, "字幕の言語数が多すぎます");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString tag = it.key();
        // A key has to be in normalised form already: a tag that normalisation would alter is
        // refused, not corrected. Code that looks entries up by a normalised tag depends on this.
        // The length counts UTF-16 units.
        if (tag.isEmpty() || normalizeLanguageTag(tag) != tag || !it.value().isString()
            || it.value().toString().size() > maxText)
            return fail(error, "字幕の言語または文章が不正です");
    }
    return true;
}

// The fallback of 0 works differently for the two numbers. It lies outside 1 to 600, so a
// transition without frames fails; it lies inside 0 to 600, so overlap may be left out.
bool validTransition(const QJsonObject& clip, const char* key)
{
    if (!has(clip, key))
        return true;
    const QJsonObject transition = readObject(field(clip, key));
    return transitionTypes().contains(readText(field(transition, "type")))
           && within(readInt(field(transition, "frames"), 0), 1, 600)
           && within(readInt(field(transition, "overlap"), 0), 0, 600);
}

// A missing "in" or "out" counts as "none", yet frames must be 1 to 600 even when both sides are
// "none".
bool validTextAnimation(const QJsonObject& clip)
{
    if (!has(clip, "textAnimation"))
        return true;
    const QJsonObject animation = readObject(field(clip, "textAnimation"));
    const QString none = QStringLiteral("none");
    return textAnimations().contains(readText(field(animation, "in"), none))
           && textAnimations().contains(readText(field(animation, "out"), none))
           && within(readInt(field(animation, "frames"), 0), 1, 600);
}

// Returns false without a message; validateClip supplies one for any karaoke fault. The colour is
// required, while an empty word list passes.
bool validKaraoke(const QJsonObject& clip)
{
    if (!has(clip, "karaoke"))
        return true;
    const QJsonObject karaoke = readObject(field(clip, "karaoke"));
    if (!QColor::isValidColorName(readText(field(karaoke, "color"))))
        return false;
    const QJsonArray words = readList(field(karaoke, "words"));
    if (words.size() > 2000)
        return false;
    for (const QJsonValue& word : words) {
        const QJsonArray entry = word.toArray();
        // Each word is an array of exactly three elements, the last being its character count. [0,
        // 12, 3] passes, while [0, 12, 0] and [0, 12] fail.
        if (!word.isArray() || entry.size() != 3 || readInt(entry.at(2), 0) < 1)
            return false;
    }
    return true;
}

// "present: number (absent: fallback)" within a closed range.
bool optionalNumberWithin(const QJsonObject& clip, const char* key, double fallback, double minimum,
                          double maximum)
{
    // Callers pass a fallback outside the range, such as -1 for 0 to 1 or 1 for -90 to 0. A field
    // that is present but makes readNumber fall back therefore fails instead of slipping through
    // as a default.
    return !has(clip, key) || within(readNumber(field(clip, key), fallback), minimum, maximum);
}

bool validPlugins(const QJsonObject& clip, QString* error)
{
    if (!has(clip, "plugins"))
        return true;
    // Accepts ids of 2 to 40 characters: one lowercase letter or digit, then 1 to 39 more that may
    // also be underscores or hyphens. It is compiled once and shared by later calls.
    static const QRegularExpression idPattern(QStringLiteral("^[a-z0-9][a-z0-9_-]{1,39}$"));
    const QJsonArray plugins = readList(field(clip, "plugins"));
    if (plugins.size() > 4)
        return fail(error, "プラグインのエフェクトは1つのクリップに4つまでです");
    for (const QJsonValue& value : plugins) {
        const QJsonObject plugin = readObject(value);
        if (!idPattern.match(readText(field(plugin, "id"))).hasMatch())
            return fail(error, "プラグインのIDが不正です");
        const QJsonArray params = readList(field(plugin, "params"));
        if (params.size() > 8)
            return fail(error, "プラグインの設定が不正です");
        for (const QJsonValue& param : params) {
            if (!param.isDouble() || !std::isfinite(param.toDouble()) || std::fabs(param.toDouble()) > 1000000)
                return fail(error, "プラグインの設定が不正です");
        }
    }
    return true;
}

// Walks the keys the clip has, so a parameter left out is no error, while a key absent from the
// range table is refused. The failing key is appended to the message.
bool validParams(const QJsonObject& clip, QString* error)
{
    const QJsonObject params = readObject(field(clip, "params"));
    const auto& ranges = paramRanges();
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const auto range = ranges.constFind(it.key());
        if (range == ranges.cend())
            return fail(error, QStringLiteral("未対応のパラメーター: ") + it.key());
        const double value = readNumber(it.value(), kNaN);
        if (!std::isfinite(value) || !within(value, range->first, range->second))
            return fail(error, QStringLiteral("パラメーターの範囲外: ") + it.key());
    }
    return true;
}

// Keyframe values obey the same range table as fixed parameters, so a change to a range in
// paramRanges affects both.
bool validKeyframes(const QJsonObject& clip, QString* error)
{
    const QJsonObject keyframes = readObject(field(clip, "keyframes"));
    const auto& ranges = paramRanges();
    for (auto it = keyframes.constBegin(); it != keyframes.constEnd(); ++it) {
        const auto range = ranges.constFind(it.key());
        if (range == ranges.cend())
            return fail(error, "キーフレームの項目が不正です");
        // Restarts for every parameter, since frame order matters within one parameter's list and
        // not between lists.
        int previous = -1;
        const QJsonArray keys = readList(it.value());
        for (const QJsonValue& entry : keys) {
            const QJsonObject key = readObject(entry);
            const int frame = readInt(field(key, "frame"), -1);
            const double value = readNumber(field(key, "value"), kNaN);
            // Frames must be strictly increasing: 0, 10, 20 passes, while 0, 10, 10 fails at the
            // third key. Duplicates are refused along with unsorted keys, and a missing frame
            // reads as -1 and fails too.
            if (frame < 0 || frame <= previous || !std::isfinite(value)
                || !within(value, range->first, range->second))
                return fail(error, "キーフレームが不正です");
            previous = frame;
        }
    }
    return true;
}

// Audio clips may not carry the field at all, not even as an empty object. Other clip types may
// hold up to 64 expressions, one per parameter name.
bool validExpressions(const QJsonObject& clip, const QString& type, QString* error)
{
    if (!has(clip, "expressions"))
        return true;
    const QJsonValue value = field(clip, "expressions");
    if (!value.isObject() || type == QLatin1String("audio"))
        return fail(error, "数式の設定が不正です");
    const QJsonObject expressions = value.toObject();
    if (expressions.size() > 64)
        return fail(error, "数式の項目が多すぎます");
    for (auto it = expressions.constBegin(); it != expressions.constEnd(); ++it) {
        // The order saves work: the text is compiled only once the parameter is known to take
        // expressions and the value is a string. An empty error string from the compiler means the
        // expression is accepted.
        if (!isExpressionParameter(it.key()) || !it.value().isString()
            || !compileExpression(it.value().toString())->error.isEmpty())
            return fail(error, QStringLiteral("数式が不正です：") + it.key());
    }
    return true;
}

} // namespace

// Call this once per clip with the same context for the whole document, after its asset, LUT,
// matte and composition tables are filled. The clip's id is recorded before the later rules run,
// so it stays in the context even when one of them fails; checking the same clip again with that
// context reports a duplicate.
bool validateClip(const QJsonObject& clip, int trackCount, ClipRulesContext& context, QString* error)
{
    // 1. id, unique across the whole document
    const QString id = readText(field(clip, "id"));
    // An empty id gets the same refusal as a repeated one, as neither can identify the clip.
    if (id.isEmpty() || context.clipIds.contains(id))
        return fail(error, "クリップIDが重複しています");
    context.clipIds.insert(id);

    // 2.-3. type and particle style
    const QString type = readText(field(clip, "type"));
    if (!clipTypes().contains(type))
        return fail(error, "未対応のクリップ種類です");
    if (has(clip, "particleStyle") && !particleStyles().contains(readText(field(clip, "particleStyle"))))
        return fail(error, "パーティクルの種類が不正です");

    // 4. effect records, then masks; their messages pass through unchanged
    if (!validateClipEffects(clip, error) || !validateClipMasks(clip, error))
        return false;

    // 5. time and track
    const qint64 start = readInt(field(clip, "start"), -1);
    const qint64 duration = readInt(field(clip, "duration"), 0);
    const int track = readInt(field(clip, "track"), -1);
    // The missing-field fallbacks of -1, 0 and -1 all fail here, which makes start, duration and
    // track required. The sum is taken in 64 bits, so two large values can't wrap around and pass.
    // With three tracks the valid indexes are 0 to 2.
    if (start < 0 || duration < 1 || start + duration > kMaxFrames || track < 0 || track >= trackCount)
        return fail(error, "クリップの時間またはトラックが不正です");

    // 6. speed and source
    const double speed = readNumber(field(clip, "speed"), 1);
    // sourceIn is tested as a negated "at least 0" so that NaN fails as well; a plain "less than
    // 0" would let it through. A missing speed counts as 1 and a missing sourceIn as 0.
    if (!std::isfinite(speed) || !within(speed, 0.1, 8) || !(readNumber(field(clip, "sourceIn"), 0) >= 0))
        return fail(error, "素材の開始位置または速度が不正です");

    // 7.-8. media reference and time remap
    const QString assetId = readText(field(clip, "assetId"));
    // Only video, image and audio clips must name a known asset; other types may leave the field
    // out.
    if (isMediaType(type) && !context.assetIds.contains(assetId))
        return fail(error, "素材の参照先がありません");
    // An asset without a recorded length is passed on as 0 seconds. The helper writes its own
    // message, so a plain false is enough here.
    if (has(clip, "timeRemap") && !validateTimeRemap(clip, context.assetSeconds.value(assetId, 0), context.fps, error))
        return false;

    // 9. composition reference; a clip may name its own composition here,
    // the nesting test refuses that after every clip has passed
    if (type == QLatin1String("composition")
        && !context.compositions.contains(readText(field(clip, "compositionId"))))
        return fail(error, "合成の参照先がありません");

    // 10.-11. text, translations and speakers
    if (readText(field(clip, "text")).size() > 16384)
        return fail(error, "テキストが長すぎます");
    if (!validLanguageMap(clip, "translations", 16384, error) || !validLanguageMap(clip, "speakers", 100, error))
        return false;

    // 12. shape size
    for (const char* key : {"shapeWidth", "shapeHeight"}) {
        // The fallback of 0 is below the minimum of 1, so a size that is present but unreadable
        // fails, while an absent one is skipped.
        if (has(clip, key) && !within(readInt(field(clip, key), 0), 1, 4096))
            return fail(error, "シェイプのサイズが不正です");
    }

    // 13. colours
    for (const char* key : {"color", "outlineColor", "keyColor", "outline2Color", "shadowColor", "plateColor"}) {
        if (has(clip, key) && !QColor::isValidColorName(readText(field(clip, key))))
            return fail(error, "クリップの色が不正です");
    }

    // 14.-15. transitions and text animation
    if (!validTransition(clip, "transitionIn") || !validTransition(clip, "transitionOut"))
        return fail(error, "トランジションが不正です");
    if (!validTextAnimation(clip))
        return fail(error, "文字アニメーションが不正です");

    // 16.-19. audio finishing
    if (!optionalNumberWithin(clip, "denoise", -1, 0, 1))
        return fail(error, "ノイズ除去の設定が不正です");
    if (!validKaraoke(clip))
        return fail(error, "カラオケ風テロップの設定が不正です");
    if (!optionalNumberWithin(clip, "voiceEnhance", -1, 0, 1) || !optionalNumberWithin(clip, "deesser", -1, 0, 1))
        return fail(error, "音声の仕上げの設定が不正です");
    if (!optionalNumberWithin(clip, "gateThreshold", 1, -90, 0))
        return fail(error, "ノイズゲートの設定が不正です");

    // 20.-24. LUT, colour match, object removal, matte
    if (!validateClipLutId(clip, context.lutIds, error) || !validateColorMatch(clip, error)
        || !validateRemoval(clip, context.videoAssetIds, error) || !validateClipMatteId(clip, context.matteIds, error)
        || !validateClipMatteMode(clip, error))
        return false;

    // 25. reframe
    if (has(clip, "reframe")) {
        const QJsonObject reframe = readObject(field(clip, "reframe"));
        // The track id is required. Smoothing may be left out, because its fallback of 0 lies
        // within 0 to 90.
        if (readText(field(reframe, "trackId")).isEmpty() || !within(readInt(field(reframe, "smoothing"), 0), 0, 90))
            return fail(error, "リフレームの設定が不正です");
    }

    // 26. multicam
    if (has(clip, "multicam")) {
        // The number of angles belongs to the composition the clip shows, not to the clip. If that
        // composition isn't found, the count reads as 0 and the clip is refused below.
        const QJsonObject shown = readObject(context.compositions.value(readText(field(clip, "compositionId"))));
        const int angles = readInt(field(shown, "multicamAngles"), 0);
        const QJsonObject multicam = readObject(field(clip, "multicam"));
        const int angle = readInt(field(multicam, "angle"), -1);
        const int audio = readInt(field(multicam, "audio"), -1);
        // Picture and sound pick their angles separately, both counted from 0. With multicamAngles
        // at 3, angle 2 with audio 0 passes and angle 3 fails. A missing index reads as -1, so
        // both must be given.
        if (type != QLatin1String("composition") || angles < 2 || angle < 0 || angle >= angles || audio < 0
            || audio >= angles)
            return fail(error, "マルチカムの設定が不正です");
    }

    // 27. text loop
    if (has(clip, "textLoop")) {
        const QString loop = readText(field(clip, "textLoop"));
        if (loop != QLatin1String("none") && loop != QLatin1String("wave") && loop != QLatin1String("shake"))
            return fail(error, "文字の動きが不正です");
    }

    // 28.-29. plugins and animation offset
    if (!validPlugins(clip, error))
        return false;
    // Zero, also the value for an absent field, means no offset; only negative values are refused.
    if (readInt(field(clip, "animationOffset"), 0) < 0)
        return fail(error, "アニメーション開始位置が不正です");

    // 30.-32. parameters, keyframes, expressions
    return validParams(clip, error) && validKeyframes(clip, error) && validExpressions(clip, type, error);
}

} // namespace Studio
