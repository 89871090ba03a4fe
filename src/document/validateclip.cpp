/*
 * Checks one clip of a project document rule by rule and stops at the first failure, so the order
 * of the tests decides which message comes out. The clip object is unpacked once into an array
 * indexed by Key, which the local helpers read, while the rule functions of other areas get the
 * original object. ClipRulesContext carries what reaches beyond one clip: the known assets,
 * compositions, LUTs and mattes, and the clip ids claimed so far, which grow with the calls.
 * Parameters and keyframes are held to the same range table, walked by a cursor in step with the
 * member names.
 */
#include "document/validateclip.h"
#include "document/refusals.h"
#include "document/validation.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/keyframeview.h"

#include "document/expression.h"
#include "document/expressionparameters.h"
#include "document/masks.h"
#include "document/transitionnames.h"
#include "document/lutrules.h"
#include "document/matterules.h"
#include "document/clipeffects.h"
#include "document/compositortables.h"
#include "document/jsonread.h"
#include "document/languagetag.h"
#include "document/limits.h"
#include "document/params.h"
#include "document/timeremap.h"

#include <QColor>
#include <QJsonArray>
#include <QRegularExpression>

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

// The fallback for numbers that must really be there: a value that is no number becomes NaN, fails
// the isfinite test and is refused, where an ordinary fallback such as 0 could lie inside the
// range and pass.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using validation::field;
using validation::within;

using validation::fail;

QSet<QString> nameSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

// Built on the first call and shared by later ones. The match is exact, case included, so "Video"
// is refused.
const QSet<QString>& clipTypes()
{
    static const QSet<QString> names = nameSet({"video", "image", "audio", "text", "shape", "composition",
                                                "adjustment", "particles", "controller"});
    return names;
}

const QSet<QString>& particleStyles()
{
    // The two iterators come from two separate calls, so particleStyleNames() has to return a
    // reference to one lasting container; with a copy per call they would belong to different
    // lists.
    static const QSet<QString> names(particleStyleNames().cbegin(), particleStyleNames().cend());
    return names;
}

// The clip's members by name (the timeline's under the names `ClipView`
// spells), found in one pass over the object: the tests ask
// for some forty keys, most of them absent, and one pass is far cheaper than a
// lookup per key on documents of thousands of clips.
enum class Key {
    // The enumerators are array indexes in ClipMembers and Count is the array size, so Count has
    // to stay last. A new member needs an enumerator before it and a row in clipKeys().
    Id, Type, ParticleStyle, BlendMode, EffectOrder, EffectsOff, Curves, MaskTrack, Masks, Start, Duration, Track,
    Speed, SourceIn, AssetId, TimeRemap, CompositionId, Text, Translations, Speakers, ShapeWidth, ShapeHeight, Color,
    OutlineColor, KeyColor, Outline2Color, ShadowColor, PlateColor, TransitionIn, TransitionOut, TextAnimation,
    Denoise, Karaoke, VoiceEnhance, Deesser, GateThreshold, LutId, ColorMatch, Removal, MatteId, MatteMode, Reframe,
    Multicam, TextLoop, Plugins, AnimationOffset, Params, Keyframes, Expressions, Count
};

// Ties the exact spelling in the document to its Key. A member without a row here is never stored,
// so has() stays false for it and a rule that starts with has() would be skipped without a
// message.
const QHash<QString, Key>& clipKeys()
{
    static const QHash<QString, Key> keys{
        {QString(ClipView::kId), Key::Id},
        {QString(ClipView::kType), Key::Type},
        {QStringLiteral("particleStyle"), Key::ParticleStyle},
        {QStringLiteral("blendMode"), Key::BlendMode},
        {QStringLiteral("effectOrder"), Key::EffectOrder},
        {QStringLiteral("effectsOff"), Key::EffectsOff},
        {QStringLiteral("curves"), Key::Curves},
        {QStringLiteral("maskTrack"), Key::MaskTrack},
        {QStringLiteral("masks"), Key::Masks},
        {QString(ClipView::kStart), Key::Start},
        {QString(ClipView::kDuration), Key::Duration},
        {QString(ClipView::kTrack), Key::Track},
        {QString(ClipView::kSpeed), Key::Speed},
        {QString(ClipView::kSourceIn), Key::SourceIn},
        {QString(ClipView::kAssetId), Key::AssetId},
        {QString(ClipView::kTimeRemap), Key::TimeRemap},
        {QString(ClipView::kCompositionId), Key::CompositionId},
        {QStringLiteral("text"), Key::Text},
        {QStringLiteral("translations"), Key::Translations},
        {QStringLiteral("speakers"), Key::Speakers},
        {QStringLiteral("shapeWidth"), Key::ShapeWidth},
        {QStringLiteral("shapeHeight"), Key::ShapeHeight},
        {QStringLiteral("color"), Key::Color},
        {QStringLiteral("outlineColor"), Key::OutlineColor},
        {QStringLiteral("keyColor"), Key::KeyColor},
        {QStringLiteral("outline2Color"), Key::Outline2Color},
        {QStringLiteral("shadowColor"), Key::ShadowColor},
        {QStringLiteral("plateColor"), Key::PlateColor},
        {QStringLiteral("transitionIn"), Key::TransitionIn},
        {QStringLiteral("transitionOut"), Key::TransitionOut},
        {QStringLiteral("textAnimation"), Key::TextAnimation},
        {QStringLiteral("denoise"), Key::Denoise},
        {QStringLiteral("karaoke"), Key::Karaoke},
        {QStringLiteral("voiceEnhance"), Key::VoiceEnhance},
        {QStringLiteral("deesser"), Key::Deesser},
        {QStringLiteral("gateThreshold"), Key::GateThreshold},
        {QStringLiteral("lutId"), Key::LutId},
        {QStringLiteral("colorMatch"), Key::ColorMatch},
        {QStringLiteral("removal"), Key::Removal},
        {QStringLiteral("matteId"), Key::MatteId},
        {QStringLiteral("matteMode"), Key::MatteMode},
        {QString(ClipView::kReframe), Key::Reframe},
        {QString(ClipView::kMulticam), Key::Multicam},
        {QStringLiteral("textLoop"), Key::TextLoop},
        {QStringLiteral("plugins"), Key::Plugins},
        {QString(ClipView::kAnimationOffset), Key::AnimationOffset},
        {QString(ClipView::kParams), Key::Params},
        {QString(ClipView::kKeyframes), Key::Keyframes},
        {QString(ClipView::kExpressions), Key::Expressions},
    };
    return keys;
}

// A snapshot of the clip: later tests index an array instead of searching the object. It keeps
// presence apart from value, because a key that is there with null must often be refused where an
// absent key is fine.
class ClipMembers
{
public:
    explicit ClipMembers(const QJsonObject& clip)
    {
        const auto& keys = clipKeys();
        for (auto it = clip.constBegin(); it != clip.constEnd(); ++it) {
            const auto key = keys.constFind(it.key());
            // A member with an unknown name is passed over, not refused, so extra keys do not make
            // a clip invalid. Unknown names inside params and keyframes are treated more strictly,
            // see validParams and validKeyframes.
            if (key == keys.cend())
                continue;
            const int i = int(*key);
            values[i] = it.value();
            present[i] = true;
        }
    }

    // "if present": the key exists, whatever its value, null included
    bool has(Key key) const { return present[int(key)]; }
    // the member's value; null when absent, which every reader takes as its default
    const QJsonValue& operator[](Key key) const { return values[int(key)]; }

private:
    // The empty braces matter: they set every value to JSON null and every flag below to false.
    // Without them the flags of a local ClipMembers would hold indeterminate values.
    QJsonValue values[int(Key::Count)] = {};
    bool present[int(Key::Count)] = {};
};

// The parameter table, copied once into name order: the params and keyframes
// objects list their members in the same order, so each member is matched by
// walking forward through the table instead of a lookup per name.
struct ParamRange {
    QString name;
    double minimum;
    double maximum;
};

// Filled once by the lambda, in the iteration order of paramRanges(). The table never changes
// afterwards, so the pointers findRange hands out stay valid. The cursor walk counts on names
// rising; in another order names would still be found, but by the slow full search.
const QList<ParamRange>& rangeTable()
{
    static const QList<ParamRange> table = [] {
        QList<ParamRange> copy;
        for (auto it = paramRanges().cbegin(); it != paramRanges().cend(); ++it)
            copy.append({it.key(), it.value().first, it.value().second});
        return copy;
    }();
    return table;
}

// The range of a member name, given the members so far arrived in rising order
// (the order of a JSON object); cursor remembers the place. Null for a name
// that is no clip parameter.
const ParamRange* findRange(const QString& name, qsizetype* cursor)
{
    // QString's own order, compared in place: this runs for every parameter
    // of every clip on every change, and the names are a few letters long.
    const auto compare = [](QStringView a, QStringView b) {
        // Only the shared length is compared character by character; the sizes decide when that
        // part is equal.
        const qsizetype common = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < common; ++i) {
            if (a[i] != b[i])
                return a[i].unicode() < b[i].unicode() ? -1 : 1;
        }
        // With an equal beginning the shorter name comes first: "ab" sorts before "abc", and two
        // names of the same length are equal here.
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    };
    const QList<ParamRange>& table = rangeTable();
    int order = 1;
    // The condition also stores the comparison, so after the loop order belongs to the entry at
    // the cursor. With entries a, c, d and the name c, the walk passes a and stops on c with order
    // 0. If b is asked for instead, it stops on c with order 1 and leaves the cursor there, so a
    // following c is still found at once.
    while (*cursor < table.size() && (order = compare(table.at(*cursor).name, name)) < 0)
        ++*cursor;
    if (*cursor < table.size() && order == 0)
        return &table.at(*cursor);
    // Not where the order puts it: look through the whole table, so the answer
    // never depends on the object's order.
    for (const ParamRange& range : table) {
        // Reached for a name behind the cursor and for one that is not in the table at all. The
        // cursor is left alone, so one name out of order does not spoil the walk for the next.
        if (range.name == name)
            return &range;
    }
    return nullptr;
}

// The types whose assetId has to name a known asset. For other types validateClip does not refuse
// an unknown assetId.
bool isMediaType(const QString& type)
{
    return type == QLatin1String("video") || type == QLatin1String("image") || type == QLatin1String("audio");
}

// Checks an object of language tag to text, used for both translations and speakers. It writes its
// own message, unlike the transition, text animation and karaoke checks, which leave that to
// validateClip.
bool validLanguageMap(const ClipMembers& clip, Key key, int maxText, QString* error)
{
    if (!clip.has(key))
        return true;
    const QJsonValue& value = clip[key];
    // Tested on the raw value, so a key that is present with null or a list is refused instead of
    // being read as an empty map.
    if (!value.isObject())
        return fail(error, "字幕の言語別データが不正です");
    const QJsonObject map = value.toObject();
    if (map.size() > 64)
        return fail(error, "字幕の言語数が多すぎます");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString tag = it.key();
        // A tag has to be stored in its normalized form already, so two spellings that normalize
        // alike can never stand side by side as separate languages. The length counts UTF-16
        // units, so a character outside the basic plane, such as many emoji, counts as two.
        if (tag.isEmpty() || normalizeLanguageTag(tag) != tag || !it.value().isString()
            || it.value().toString().size() > maxText)
            return fail(error, "字幕の言語または文章が不正です");
    }
    return true;
}

// The two fallbacks of 0 act differently: missing frames fall below the minimum of 1 and are
// refused, while a missing overlap is a valid 0.
bool validTransition(const ClipMembers& clip, Key key)
{
    if (!clip.has(key))
        return true;
    const QJsonObject transition = readObject(clip[key]);
    return transitionTypes().contains(readText(field(transition, "type")))
           && within(readInt(field(transition, "frames"), 0), 1, 600)
           && within(readInt(field(transition, "overlap"), 0), 0, 600);
}

// A missing side counts as "none", which must therefore be among textAnimationNames(). The frames
// are required even so: an animation with only "in" reads 0 frames and fails the minimum of 1.
bool validTextAnimation(const ClipMembers& clip)
{
    if (!clip.has(Key::TextAnimation))
        return true;
    const QJsonObject animation = readObject(clip[Key::TextAnimation]);
    const QString none = QStringLiteral("none");
    return textAnimationNames().contains(readText(field(animation, "in"), none))
           && textAnimationNames().contains(readText(field(animation, "out"), none))
           && within(readInt(field(animation, "frames"), 0), 1, 600);
}

bool validKaraoke(const ClipMembers& clip)
{
    if (!clip.has(Key::Karaoke))
        return true;
    const QJsonObject karaoke = readObject(clip[Key::Karaoke]);
    if (!QColor::isValidColorName(readText(field(karaoke, "color"))))
        return false;
    const QJsonArray words = readList(field(karaoke, "words"));
    if (words.size() > 2000)
        return false;
    for (const QJsonValue& word : words) {
        const QJsonArray entry = word.toArray();
        // An entry must be a list of exactly three values, and the third a whole number of at
        // least 1. The first two are not tested here, so code that reads them cannot rely on their
        // type.
        if (!word.isArray() || entry.size() != 3 || readInt(entry.at(2), 0) < 1)
            return false;
    }
    return true;
}

// "present: number (absent: fallback)" within a closed range.
bool optionalNumberWithin(const ClipMembers& clip, Key key, double fallback, double minimum, double maximum)
{
    // The fallback has to lie outside the range, so that a key present without a number is
    // refused. For a range of 0 to 1 the callers pass -1.
    return !clip.has(key) || within(readNumber(clip[key], fallback), minimum, maximum);
}

// Bounds the list, the ids and the numbers, but does not look up whether a plugin exists, nor
// refuse the same id twice.
bool validPlugins(const ClipMembers& clip, QString* error)
{
    if (!clip.has(Key::Plugins))
        return true;
    // In full: "$" alone would also match before a final line feed.
    static const QRegularExpression idPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9_-]{1,39}")));
    const QJsonArray plugins = readList(clip[Key::Plugins]);
    if (plugins.size() > 4)
        return fail(error, "プラグインのエフェクトは1つのクリップに4つまでです");
    for (const QJsonValue& value : plugins) {
        const QJsonObject plugin = readObject(value);
        // The pattern takes one lower case letter or digit followed by 1 to 39 more characters, so
        // an id has 2 to 40 characters: "a" is refused, "a1" passes.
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

bool validParams(const ClipMembers& clip, QString* error)
{
    // Lives outside the lambda and is captured by reference, so the place in the table carries
    // over from one member to the next. It starts at 0 for every clip.
    qsizetype cursor = 0;
    return json::allInKeyOrder(readObject(clip[Key::Params]), [&](const QString& name, const QJsonValue& value) {
        const ParamRange* range = findRange(name, &cursor);
        // An unknown name is an error here, and the message names it.
        if (!range)
            return fail(error, QStringLiteral("未対応のパラメーター: ") + name);
        const double number = readNumber(value, kNaN);
        if (!std::isfinite(number) || !within(number, range->minimum, range->maximum))
            return fail(error, QStringLiteral("パラメーターの範囲外: ") + name);
        return true;
    });
}

// Holds keyframe values to the same range as the plain parameter of that name. Frames are not
// compared with the clip's duration here.
bool validKeyframes(const ClipMembers& clip, QString* error)
{
    qsizetype cursor = 0;
    return json::allInKeyOrder(readObject(clip[Key::Keyframes]), [&](const QString& name, const QJsonValue& list) {
        const ParamRange* range = findRange(name, &cursor);
        if (!range)
            return fail(error, "キーフレームの項目が不正です");
        // Starts afresh for each parameter, and at -1 so that a first keyframe on frame 0 passes.
        // Frames must rise strictly: 0, 10, 10 fails on the third entry, as 10 <= 10, which rules
        // out both duplicates and unsorted lists.
        int previous = -1;
        const QJsonArray keys = readList(list);
        for (const QJsonValue& entry : keys) {
            const QJsonObject record = readObject(entry);
            const KeyframeView key(record);
            // The fallbacks of -1 here and NaN below turn an unusable frame or value into one that
            // the next test refuses.
            const int frame = key.wholeFrame(-1);
            const double value = key.value(kNaN);
            if (frame < 0 || frame <= previous || !std::isfinite(value)
                || !within(value, range->minimum, range->maximum))
                return fail(error, "キーフレームが不正です");
            previous = frame;
        }
        return true;
    });
}

bool validExpressions(const ClipMembers& clip, const QString& type, QString* error)
{
    if (!clip.has(Key::Expressions))
        return true;
    const QJsonValue& value = clip[Key::Expressions];
    // An audio clip may not carry the key at all, not even with an empty object.
    if (!value.isObject() || type == QLatin1String("audio"))
        return fail(error, "数式の設定が不正です");
    const QJsonObject expressions = value.toObject();
    if (expressions.size() > 64)
        return fail(error, "数式の項目が多すぎます");
    return json::allInKeyOrder(expressions, [&](const QString& name, const QJsonValue& source) {
        // The tests run from cheap to costly: the expression is compiled only when the parameter
        // may have one and the source is text. An empty error text from the compiler means it was
        // accepted.
        if (!isExpressionParameter(name) || !source.isString() || !compileExpression(source.toString())->error.isEmpty())
            return fail(error, QStringLiteral("数式が不正です：") + name);
        return true;
    });
}

} // namespace

// Tests and records in one step, so this is no plain query: a second call with the same id and
// context fails. An empty id gets the same message as a duplicate.
bool claimClipId(const QString& id, ClipRulesContext& context, QString* error)
{
    if (id.isEmpty() || context.clipIds.contains(id))
        return fail(error, "クリップIDが重複しています");
    context.clipIds.insert(id);
    return true;
}

// The asset, composition, LUT and matte tables in context must be filled before the first call.
// The id is claimed first and stays claimed when a later rule fails, so checking the same clip
// again needs a fresh context. Most optional members are tested whenever they are present,
// whatever the clip's type.
bool validateClip(const QJsonObject& object, int trackCount, ClipRulesContext& context, QString* error)
{
    const ClipMembers clip(object);

    // 1. id, unique across the whole document
    if (!claimClipId(readText(clip[Key::Id]), context, error))
        return false;

    // 2.-3. type and particle style
    const QString type = readText(clip[Key::Type]);
    if (!clipTypes().contains(type))
        return fail(error, "未対応のクリップ種類です");
    // Applies to every clip that has the key, not just to particle clips.
    if (clip.has(Key::ParticleStyle) && !particleStyles().contains(readText(clip[Key::ParticleStyle])))
        return fail(error, "パーティクルの種類が不正です");

    // 4. effect records, then masks; their messages pass through unchanged.
    // Each accepts a clip without its keys, so it runs only when one is there.
    const bool effects = clip.has(Key::BlendMode) || clip.has(Key::EffectOrder) || clip.has(Key::EffectsOff)
                         || clip.has(Key::Curves);
    if (effects && !validateClipEffects(object, error))
        return false;
    if ((clip.has(Key::MaskTrack) || clip.has(Key::Masks)) && !validateClipMasks(object, error))
        return false;

    // 5. time and track
    const qint64 start = readInt(clip[Key::Start], -1);
    // Start and duration are held in 64 bits so that their sum below cannot overflow, which two
    // large 32-bit values could do and so slip under the limit as a negative number.
    const qint64 duration = readInt(clip[Key::Duration], 0);
    const int track = readInt(clip[Key::Track], -1);
    // The fallbacks of -1, 0 and -1 make a missing start, duration or track fail here. The end may
    // equal kMaxFrames: a clip of 10 frames may start at kMaxFrames - 10 but not one frame later.
    // Tracks count from 0, so with 3 tracks the last valid one is 2.
    if (start < 0 || duration < 1 || start + duration > kMaxFrames || track < 0 || track >= trackCount)
        return fail(error, refusals::kBadClipTimeOrTrack);

    // 6. speed and source
    const double speed = readNumber(clip[Key::Speed], 1);
    // A missing speed counts as 1 and a missing source position as 0, both meant to pass. The
    // negated >= also refuses NaN, which a plain "< 0" would let through.
    if (!std::isfinite(speed) || !within(speed, kMinClipSpeed, kMaxClipSpeed) || !(readNumber(clip[Key::SourceIn], 0) >= 0))
        return fail(error, "素材の開始位置または速度が不正です");

    // 7.-8. media reference and time remap
    const QString assetId = readText(clip[Key::AssetId]);
    if (isMediaType(type) && !context.assetIds.contains(assetId))
        return fail(error, "素材の参照先がありません");
    // An asset without a recorded length, or a clip without an asset, hands on 0 seconds.
    if (clip.has(Key::TimeRemap)
        && !validateTimeRemap(object, context.assetSeconds.value(assetId, 0), context.fps, error))
        return false;

    // 9. composition reference; a clip may name its own composition here,
    // the nesting test refuses that after every clip has passed
    const QString compositionId = readText(clip[Key::CompositionId]);
    if (type == QLatin1String("composition") && !context.compositions.contains(compositionId))
        return fail(error, "合成の参照先がありません");

    // 10.-11. text, translations and speakers
    if (readText(clip[Key::Text]).size() > 16384)
        return fail(error, "テキストが長すぎます");
    if (!validLanguageMap(clip, Key::Translations, 16384, error) || !validLanguageMap(clip, Key::Speakers, 100, error))
        return false;

    // 12. shape size
    for (const Key key : {Key::ShapeWidth, Key::ShapeHeight}) {
        // Present but not a whole number reads as 0, which lies below the minimum of 1 and is
        // refused.
        if (clip.has(key) && !within(readInt(clip[key], 0), 1, 4096))
            return fail(error, "シェイプのサイズが不正です");
    }

    // 13. colours
    for (const Key key :
         {Key::Color, Key::OutlineColor, Key::KeyColor, Key::Outline2Color, Key::ShadowColor, Key::PlateColor}) {
        // Accepts what QColor can parse, so names such as "red" pass as well as "#rrggbb".
        if (clip.has(key) && !QColor::isValidColorName(readText(clip[key])))
            return fail(error, "クリップの色が不正です");
    }

    // 14.-15. transitions and text animation
    if (!validTransition(clip, Key::TransitionIn) || !validTransition(clip, Key::TransitionOut))
        return fail(error, "トランジションが不正です");
    if (!validTextAnimation(clip))
        return fail(error, "文字アニメーションが不正です");

    // 16.-19. audio finishing
    if (!optionalNumberWithin(clip, Key::Denoise, -1, 0, 1))
        return fail(error, "ノイズ除去の設定が不正です");
    if (!validKaraoke(clip))
        return fail(error, "カラオケ風テロップの設定が不正です");
    if (!optionalNumberWithin(clip, Key::VoiceEnhance, -1, 0, 1) || !optionalNumberWithin(clip, Key::Deesser, -1, 0, 1))
        return fail(error, "音声の仕上げの設定が不正です");
    // The fallback is 1 here because the usual -1 would lie inside the range of -90 to 0 and let a
    // value that is no number pass.
    if (!optionalNumberWithin(clip, Key::GateThreshold, 1, -90, 0))
        return fail(error, "ノイズゲートの設定が不正です");

    // 20.-24. LUT, colour match, object removal, matte
    if ((clip.has(Key::LutId) && !validateClipLutId(object, context.lutIds, error))
        || (clip.has(Key::ColorMatch) && !validateColorMatch(object, error))
        || (clip.has(Key::Removal) && !validateRemoval(object, context.videoAssetIds, error))
        || (clip.has(Key::MatteId) && !validateClipMatteId(object, context.matteIds, error))
        || (clip.has(Key::MatteMode) && !validateClipMatteMode(object, error)))
        return false;

    // 25. reframe
    if (clip.has(Key::Reframe)) {
        const QJsonObject reframe = readObject(clip[Key::Reframe]);
        // The trackId only has to be non-empty; whether such a track exists is not tested here. A
        // missing smoothing counts as a valid 0.
        if (readText(field(reframe, "trackId")).isEmpty() || !within(readInt(field(reframe, "smoothing"), 0), 0, 90))
            return fail(error, "リフレームの設定が不正です");
    }

    // 26. multicam
    if (clip.has(Key::Multicam)) {
        // For a composition clip the id is known to exist since step 9. For other types the lookup
        // may come back empty, which does no harm, as the type test below refuses them anyway.
        const QJsonObject shown = readObject(context.compositions.value(compositionId));
        const int angles = CompositionView(shown).multicamAngles();
        const QJsonObject multicam = readObject(clip[Key::Multicam]);
        const int angle = readInt(field(multicam, "angle"), -1);
        const int audio = readInt(field(multicam, "audio"), -1);
        // Picture and sound choose their angle separately, both counted from 0: with 3 angles 0 to
        // 2 are valid. Both must be given, since a missing one reads as -1. Fewer than two angles
        // leave nothing to switch between.
        if (type != QLatin1String("composition") || angles < 2 || angle < 0 || angle >= angles || audio < 0
            || audio >= angles)
            return fail(error, "マルチカムの設定が不正です");
    }

    // 27. text loop
    if (clip.has(Key::TextLoop)) {
        const QString loop = readText(clip[Key::TextLoop]);
        if (loop != QLatin1String("none") && loop != QLatin1String("wave") && loop != QLatin1String("shake"))
            return fail(error, "文字の動きが不正です");
    }

    // 28.-29. plugins and animation offset
    if (!validPlugins(clip, error))
        return false;
    // Bounded by the frame limit, so that a frame plus the offset never leaves 32 bits.
    if (!within(readInt(clip[Key::AnimationOffset], 0), 0, kLastFrame))
        return fail(error, "アニメーション開始位置が不正です");

    // 30.-32. parameters, keyframes, expressions
    return validParams(clip, error) && validKeyframes(clip, error) && validExpressions(clip, type, error);
}

} // namespace Studio
