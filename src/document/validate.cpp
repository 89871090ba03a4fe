#include "document/parenting.h"
#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/markerview.h"
#include "document/trackview.h"
#include "document/deliverysettings.h"
#include "document/lutrules.h"
#include "document/matterules.h"
#include "document/jsonread.h"
#include "document/languagetag.h"
#include "document/limits.h"
#include "document/refusals.h"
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
        const QJsonObject record = readObject(value);
        const AssetView asset(record);
        const QString id = asset.id();
        if (id.isEmpty() || context.assetIds.contains(id)) {
            *message = "素材IDが重複しています";
            return false;
        }
        context.assetIds.insert(id);
        context.assetSeconds.insert(id, asset.duration());

        if (!asset.json().contains(AssetView::kTranscript))
            continue;
        const QJsonArray transcript = asset.transcript();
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
        const QJsonObject record = readObject(value);
        const TrackView track(record);
        const bool roleOk = !track.hasRole() || track.role() == QJsonValue(TrackView::kMusicRole);
        if (!roleOk || !within(track.duck(), 0, 40)) {
            *message = "トラックの設定が不正です";
            return false;
        }
        if (track.hasBus()) {
            const QString bus = track.bus();
            if (bus != QLatin1String("dialogue") && bus != QLatin1String("music") && bus != QLatin1String("effects")) {
                *message = "音声バスが不正です";
                return false;
            }
        }
        if (!within(track.volume(), 0, 2) || !within(track.pan(), -1, 1)) {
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
        const QJsonObject record = readObject(value);
        const MarkerView marker(record);
        const QString kind = marker.kind();
        if (!within(marker.wholeFrame(-1), 0, kMaxFrames - 1)
            || (kind != QLatin1String("beat") && kind != QLatin1String("marker") && kind != QLatin1String("scene"))
            || marker.label().size() > 100) {
            *message = "マーカーが不正です";
            return false;
        }
    }
    return true;
}

// Depth of nested compositions below one composition, memoised across one
// validation so that every composition's clips are scanned once however the
// compositions fan out; a cycle or a level beyond the limit reads as 9.
// children holds each composition's nested compositions, in the order their
// clips first name them.
class NestingDepth
{
public:
    explicit NestingDepth(const QHash<QString, QStringList>& children) : children(children) {}

    int depth(const QString& id, int level)
    {
        const auto known = memo.constFind(id);
        if (known != memo.cend())
            return *known;
        if (inProgress.contains(id) || level > kMaxNestingDepth)
            return kMaxNestingDepth + 1;

        inProgress.insert(id);
        int result = 0;
        for (const QString& child : children.value(id)) {
            result = std::max(result, depth(child, level + 1) + 1);
            if (result > kMaxNestingDepth)
                break;
        }
        inProgress.remove(id);
        memo.insert(id, result);
        return result;
    }

private:
    const QHash<QString, QStringList>& children;
    QHash<QString, int> memo;
    QSet<QString> inProgress;
};

// The last document that passed on this thread, as far as its clips' own tests
// read it: the tables besides the clip (frame rate, assets, LUTs, mattes, each
// composition's multicam angles) and each composition's track count and clips.
// A clip that is the same data under the same tables passes those tests again,
// so only its id is taken anew, and validation after a one-clip edit costs that
// clip and the document-wide steps. An unchanged clip shares its data with
// that document, which makes telling it apart a pointer comparison.
struct PassedTables {
    double fps = 0;
    QJsonArray assets;
    QJsonArray luts;
    QJsonArray mattes;
    QHash<QString, int> angles; // every composition id, with its "multicamAngles" as the multicam test reads it

    bool operator==(const PassedTables& other) const
    {
        return fps == other.fps && assets == other.assets && luts == other.luts && mattes == other.mattes
               && angles == other.angles;
    }
};

// What the document-wide steps look for in a clip besides its own tests.
enum ClipFlag : quint8 {
    Bound = 1,  // has a "parentBinding"
    Motion = 2, // has "motionTracks", "follow" or "privacy"
    Nests = 4,  // a composition clip
};

quint8 clipFlags(const QJsonObject& clip)
{
    quint8 flags = 0;
    if (has(clip, "parentBinding"))
        flags |= Bound;
    if (clip.contains(ClipView::kMotionTracks) || has(clip, "follow") || has(clip, "privacy"))
        flags |= Motion;
    if (clip.value(ClipView::kType) == QJsonValue(QStringLiteral("composition")))
        flags |= Nests;
    return flags;
}

// One composition's clips, their ids and flags, and its track count.
struct PassedComposition {
    qsizetype trackCount = 0;
    QList<QJsonObject> clips;
    QStringList ids;
    std::vector<quint8> flags;
};

struct PassedDocument {
    PassedTables tables;
    QHash<QString, PassedComposition> compositions;
};

PassedDocument& lastPassed()
{
    thread_local PassedDocument passed;
    return passed;
}

// The place of a clip among the clips of its composition that passed last
// time, found at its own place or, when clips came or went before it, by id;
// -1 when it is not among them.
class EarlierClips
{
public:
    explicit EarlierClips(const PassedComposition* composition) : composition(composition) {}

    qsizetype find(qsizetype index, const QJsonObject& clip)
    {
        if (!composition || composition->clips.isEmpty())
            return -1;
        const QList<QJsonObject>& clips = composition->clips;
        if (index < clips.size() && clips.at(index) == clip)
            return index;
        if (!indexed) {
            indexed = true;
            byId.reserve(clips.size());
            for (qsizetype i = 0; i < clips.size(); ++i)
                byId.insert(composition->ids.at(i), i);
        }
        const auto found = byId.constFind(readText(clip.value(ClipView::kId)));
        return found != byId.cend() && clips.at(*found) == clip ? *found : -1;
    }

private:
    const PassedComposition* composition;
    bool indexed = false;
    QHash<QString, qsizetype> byId;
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
    const DocumentView root(document);
    if (root.schemaVersion() != 1)
        return fail("未対応のプロジェクト形式です");

    const int width = root.width();
    const int height = root.height();
    const int fpsNumerator = root.fpsNumerator();
    const int fpsDenominator = root.fpsDenominator();
    const bool canvasOk = width >= 64 && width <= 4096 && height >= 64 && height <= 4096 && width % 2 == 0
                          && height % 2 == 0;
    const bool rateOk = fpsNumerator >= 1 && fpsNumerator <= 120000 && fpsDenominator >= 1;
    const double rate = rateOk ? double(fpsNumerator) / double(fpsDenominator) : 0.0;
    if (!canvasOk || !rateOk || rate < 1.0 || rate > 120.0)
        return fail("解像度またはフレームレートが不正です");

    if (!QColor::isValidColorName(root.background()))
        return fail("背景色が不正です");

    // 4.-6. delivery records and caption language
    if (has(document, "motionBlur")) {
        const QJsonValue blur = field(document, "motionBlur");
        if (!blur.isObject() || !MotionBlurSettings::parse(blur.toObject(), nullptr))
            return fail(refusals::kBadMotionBlur);
    }
    if (document.contains(DocumentView::kAudioDelivery)) {
        const QJsonValue delivery = document.value(DocumentView::kAudioDelivery);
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
    const QJsonArray assets = root.assets();
    const char* assetMessage = nullptr;
    if (!validAssets(assets, context, &assetMessage))
        return fail(assetMessage);
    context.videoAssetIds = videoAssetIds(assets);
    if (!validateLuts(root.luts(), &context.lutIds, &message)
        || !validateMattes(root.mattes(), &context.matteIds, &message))
        return pass();

    // 10. compositions
    context.compositions = root.compositions();
    const QJsonObject& compositions = context.compositions;
    if (!compositions.contains(CompositionView::kMainId) || compositions.size() > kMaxCompositions)
        return fail("メインシーケンスがありません");

    PassedDocument passing;
    passing.tables.fps = rate;
    passing.tables.assets = assets;
    passing.tables.luts = root.luts();
    passing.tables.mattes = root.mattes();
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        const QJsonObject composition = readObject(it.value());
        passing.tables.angles.insert(it.key(), CompositionView(composition).multicamAngles());
    }
    const PassedDocument& earlier = lastPassed();
    const bool tablesUnchanged = passing.tables == earlier.tables;
    // gathered for the steps after the clips
    QList<QJsonObject> motionClips;
    QHash<QString, QStringList> children;

    // 11. each composition in key order, its clips in list order
    const char* rule = nullptr;
    const bool compositionsValid = json::visitInKeyOrder(compositions, [&](const QString& key, const QJsonValue& value) {
        const QJsonObject composition = readObject(value);
        const CompositionView view(composition);
        const QJsonArray tracks = view.tracks();
        const int duration = view.duration();
        if (tracks.isEmpty() || tracks.size() > kMaxTracksPerComposition || duration < 1 || duration > kMaxFrames) {
            rule = "シーケンスの長さまたはトラック数が不正です";
            return false;
        }
        // Which clips passed last time, and what the steps over all clips look for in each.
        const QJsonArray clips = view.clips();
        const auto before = tablesUnchanged ? earlier.compositions.constFind(key) : earlier.compositions.cend();
        const PassedComposition* same =
            before != earlier.compositions.cend() && before->trackCount == tracks.size() ? &*before : nullptr;
        EarlierClips earlierClips(same);
        std::vector<qsizetype> places(std::size_t(clips.size()));
        PassedComposition& passed = passing.compositions[key];
        passed.trackCount = tracks.size();
        passed.clips.reserve(clips.size());
        for (const QJsonValue& clip : clips)
            passed.clips.append(readObject(clip));
        passed.ids.reserve(clips.size());
        passed.flags.resize(std::size_t(clips.size()));
        quint8 any = 0;
        for (qsizetype i = 0; i < clips.size(); ++i) {
            const qsizetype place = earlierClips.find(i, passed.clips.at(i));
            places[std::size_t(i)] = place;
            const quint8 flags = place >= 0 ? same->flags[std::size_t(place)] : clipFlags(passed.clips.at(i));
            passed.flags[std::size_t(i)] = flags;
            any |= flags;
        }

        // Without any binding the check of bindings has nothing to refuse.
        if ((any & Bound) && !validateParentBindings(composition, &message))
            return false;
        if (clips.size() > kMaxClipsPerComposition) {
            rule = "クリップ数の上限を超えています";
            return false;
        }
        if (!validTracks(tracks, &rule) || !validMarkers(view.markers(), &rule))
            return false;
        QStringList& nested = children[key];
        context.clipIds.reserve(context.clipIds.size() + clips.size());
        for (qsizetype i = 0; i < clips.size(); ++i) {
            const qsizetype place = places[std::size_t(i)];
            const QJsonObject& clip = passed.clips.at(i);
            const bool valid = place >= 0 ? claimClipId(same->ids.at(place), context, &message)
                                          : validateClip(clip, int(tracks.size()), context, &message);
            if (!valid)
                return false;
            passed.ids.append(place >= 0 ? same->ids.at(place) : readText(clip.value(ClipView::kId)));
            const quint8 flags = passed.flags[std::size_t(i)];
            if (flags & Motion)
                motionClips.append(clip);
            if (flags & Nests) {
                const QString child = readText(clip.value(ClipView::kCompositionId));
                if (!nested.contains(child))
                    nested.append(child);
            }
        }
        return true;
    });
    if (!compositionsValid)
        return rule ? fail(rule) : pass();

    // 12. motion tracks, follow and privacy over the whole document, in the
    // order of the clips above; the other clips pass it whatever came before
    qint64 samples = 0;
    for (const QJsonObject& clip : std::as_const(motionClips)) {
        if (!validateClipMotionData(clip, &samples, &message))
            return pass();
    }

    // 13. nesting depth, with cycles reading as too deep
    NestingDepth nesting(children);
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        if (nesting.depth(it.key(), 0) > kMaxNestingDepth)
            return fail("合成の循環参照、または8階層を超える入れ子です");
    }
    lastPassed() = std::move(passing);
    return true;
}

} // namespace Studio
