/*
 * Works only on the JSON records and worker output passed in, and keeps no state beyond constant
 * tables and patterns. workerResult cuts the result object out of a script's output;
 * tagsFromResult turns such an object into tag records whose label, count and times members
 * tagsMessage and searchAssets read back. carryTags moves those records between two versions of a
 * document. stabilizeRequest builds what a stabilisation run is given, and stabilizedMessage reads
 * the zoom back from its output.
 */
#include "tasks/mediasearch.h"

#include "document/assetview.h"
#include "document/documentview.h"
#include "document/jsonread.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readText;

// kind is read as Latin-1, so it has to be a plain literal. The text is the original wording, not
// the normalised form the match was made on.
QVariantMap hit(const QJsonObject& asset, const char* kind, double time, const QString& text)
{
    const AssetView view(asset);
    return {{"assetId", view.id()},
            {"name", view.name()},
            {"kind", QString::fromLatin1(kind)},
            {"time", time},
            {"text", text}};
}

constexpr qsizetype kHitLimit = 500;

} // namespace

const QStringList& objectClassLabels()
{
    // The position is the class id, so 0 is 人物 and 2 is 自動車; inserting or reordering an entry
    // would relabel every id after it. The list is built on the first call and lives until exit,
    // which keeps the returned reference valid.
    static const QStringList labels{
        "人物", "自転車", "自動車", "バイク", "飛行機", "バス", "列車", "トラック", "ボート", "信号機",
        "消火栓", "一時停止標識", "パーキングメーター", "ベンチ", "鳥", "猫", "犬", "馬", "羊", "牛",
        "象", "熊", "シマウマ", "キリン", "リュック", "傘", "ハンドバッグ", "ネクタイ", "スーツケース", "フリスビー",
        "スキー板", "スノーボード", "スポーツボール", "凧", "野球バット", "野球グローブ", "スケートボード",
        "サーフボード", "テニスラケット", "ボトル",
        "ワイングラス", "カップ", "フォーク", "ナイフ", "スプーン", "ボウル", "バナナ", "りんご", "サンドイッチ",
        "オレンジ",
        "ブロッコリー", "にんじん", "ホットドッグ", "ピザ", "ドーナツ", "ケーキ", "椅子", "ソファ", "鉢植え", "ベッド",
        "ダイニングテーブル", "トイレ", "テレビ", "ノートパソコン", "マウス", "リモコン", "キーボード", "携帯電話",
        "電子レンジ", "オーブン",
        "トースター", "流し台", "冷蔵庫", "本", "時計", "花瓶", "はさみ", "ぬいぐるみ", "ドライヤー", "歯ブラシ"};
    return labels;
}

bool workerResult(const QByteArray& output, QJsonObject* result)
{
    // The dot stops at a line break, so the object must sit on one line. The greedy match runs to
    // the last brace of that line and so keeps nested objects whole: result {"a":{"b":1}} yields
    // {"a":{"b":1}}.
    static const QRegularExpression line(QStringLiteral("result (\\{.*\\})"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(output));
    if (!match.hasMatch())
        return false;
    *result = QJsonDocument::fromJson(match.captured(1).toUtf8()).object();
    // Also true when the braces hold malformed JSON: the object is then empty and readers fall
    // back on their defaults. Without a match *result is left untouched.
    return true;
}

QJsonArray tagsFromResult(const QJsonObject& result)
{
    const QStringList& labels = objectClassLabels();
    QJsonArray tags;
    for (const QJsonValue& value : result.value("tags").toArray()) {
        const QJsonObject reported = value.toObject();
        const int classId = readInt(reported.value("classId"), -1);
        // A missing class id reads as -1 and is dropped here. The upper bound keeps labels.at
        // below within its range.
        if (classId < 0 || classId >= labels.size())
            continue;
        // A time that is not a number becomes 0 instead of being dropped, so the list keeps its
        // length: [1.5, "x"] becomes [1.5, 0].
        QJsonArray times;
        for (const QJsonValue& time : reported.value("times").toArray())
            times.append(time.isDouble() ? time.toDouble() : 0.0);
        tags.append(QJsonObject{{"classId", classId},
                                {"label", labels.at(classId)},
                                {"count", readInt(reported.value("count"), 0)},
                                {"times", times}});
    }
    return tags;
}

QString tagsMessage(const QJsonArray& tags)
{
    if (tags.isEmpty())
        return QStringLiteral("物は見つかりませんでした");
    QStringList shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(tags.size(), 8); ++i)
        shown << readText(tags.at(i).toObject().value("label"));
    return QStringLiteral("映っている物：") + shown.join(QStringLiteral("・"));
}

void carryTags(const QJsonObject& current, QJsonObject& restored)
{
    // Keyed by asset id; if an id occurs twice, the later tagged asset wins. Untagged assets stay
    // out, so they never strip tags that the restored document already has.
    QHash<QString, QJsonObject> tagged;
    for (const QJsonValue& value : DocumentView(current).assets()) {
        const QJsonObject asset = value.toObject();
        if (asset.contains(AssetView::kTags))
            tagged.insert(AssetView(asset).id(), asset);
    }
    if (tagged.isEmpty())
        return;
    QJsonArray assets = DocumentView(restored).assets();
    bool carried = false;
    for (auto it = assets.begin(); it != assets.end(); ++it) {
        QJsonObject asset = it->toObject();
        const auto found = tagged.constFind(AssetView(asset).id());
        // Compared and copied as stored, whatever their type.
        if (found == tagged.constEnd() || found->value(AssetView::kPath) != asset.value(AssetView::kPath)
            || found->value(AssetView::kTags) == asset.value(AssetView::kTags))
            continue;
        // asset is a copy, so the change reaches the array only through the assignment below. The
        // path test above keeps tags from moving to a record that names another file, as after
        // undoing a relink.
        asset.insert(AssetView::kTags, found->value(AssetView::kTags));
        *it = asset;
        carried = true;
    }
    if (carried)
        DocumentView::setAssets(restored, assets);
}

QString normalizeSearchText(const QString& text)
{
    // Without the Unicode property option \s covers ASCII white space only, so an ideographic
    // space stays and has to match. "Red Car" becomes "redcar".
    static const QRegularExpression space(QStringLiteral("\\s"));
    QString folded = text.toCaseFolded();
    folded.remove(space);
    return folded;
}

QVariantList searchAssets(const QJsonObject& document, const QString& text)
{
    const QString query = normalizeSearchText(text);
    QVariantList hits;
    // An empty string lies inside every text, so without this return a blank query would hit every
    // name and every spoken segment.
    if (query.isEmpty())
        return hits;
    for (const QJsonValue& value : DocumentView(document).assets()) {
        const QJsonObject asset = value.toObject();
        const AssetView view(asset);
        const QString name = view.name();
        if (normalizeSearchText(name).contains(query))
            hits.append(hit(asset, "name", 0, name));
        for (const QJsonValue& entry : view.transcript()) {
            const QJsonObject segment = entry.toObject();
            const QString spoken = readText(segment.value("t"));
            if (normalizeSearchText(spoken).contains(query))
                hits.append(hit(asset, "speech", readNumber(segment.value("s"), 0), spoken));
        }
        for (const QJsonValue& entry : view.tags()) {
            const QJsonObject tag = entry.toObject();
            const QString label = readText(tag.value("label"));
            // Labels match in both directions: 自動 finds 自動車 because it is part of the label, and
            // 赤い自動車 finds it because the label is part of the query.
            const QString word = normalizeSearchText(label);
            // An empty label (a hand-edited document) would lie inside every query.
            if (word.isEmpty() || !(word.contains(query) || query.contains(word)))
                continue;
            const QJsonArray times = tag.value("times").toArray();
            // One hit stands for the whole tag and points at its first time, or 0 when there is
            // none. The count shown is the stored one, not the length of times.
            hits.append(hit(asset, "object", times.isEmpty() ? 0.0 : readNumber(times.first(), 0),
                            label + QStringLiteral("（%1 か所）").arg(readInt(tag.value("count"), 0))));
        }
        // Tested only between assets, so one asset's hits are never cut short and the list can
        // pass the limit: 499 hits before an asset that adds 20 gives 519.
        if (hits.size() >= kHitLimit)
            break;
    }
    return hits;
}

QJsonObject stabilizeRequest(const QString& ffmpeg, const QJsonObject& asset, const QString& output, double start,
                             double span, double fps, int smoothness, const QString& crop, const QString& mode)
{
    const AssetView view(asset);
    // The asset's own rate is preferred; the project rate stands in when the record has none. The
    // clamp below then turns a rate of 0 into 1 and 1000 into 240.
    const double sourceFps = asset.contains(AssetView::kFps) ? view.fps(fps) : fps;
    return {{"ffmpeg", ffmpeg},
            {"input", view.path()},
            {"output", output},
            {"start", start},
            {"duration", span},
            {"fps", std::clamp(sourceFps, 1.0, 240.0)},
            {"width", view.width()},
            {"height", view.height()},
            {"smoothness", std::clamp(smoothness, 1, 300)},
            {"crop", crop},
            {"mode", mode},
            {"audio", view.hasAudio()}};
}

QString stabilizedMessage(const QByteArray& output)
{
    QJsonObject result;
    // Output without a result line, or a result without a zoom, counts as no enlargement and gives
    // the plain message.
    const double zoom = workerResult(output, &result) ? readNumber(result.value("zoom"), 1) : 1.0;
    // The small margin keeps a zoom that is practically 1 from being reported. A zoom of 1.084 is
    // shown as 108%.
    if (zoom > 1.001)
        return QStringLiteral("手ぶれを補正しました（はみ出しを隠すため %1% に拡大）").arg(qRound64(zoom * 100));
    return QStringLiteral("手ぶれを補正しました");
}

} // namespace Studio
