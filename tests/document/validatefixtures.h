/*
 * Builds JSON project documents in memory and pairs them with the text a validator is expected to
 * return, an empty text meaning acceptance. The small builders nest: a clip patch travels through
 * a composition and the compositions object into a fresh valid base document, so a row mostly
 * spells out what differs from that base. Rows with two faults fix which check speaks first.
 * Nothing here runs the validator or keeps state between calls; the table functions return new
 * lists by value. The ids, lengths and frame rate of the base document are relied on throughout
 * the tables, so a change there can alter what far-off rows test.
 */
#pragma once

// Documents with one fault each (or none) and the message the validator must
// give for it, grouped by the area of the document they touch. Shared by the
// validator's own table and the tests that replay each fault through the
// session's transaction.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "document/limits.h"
#include "document/params.h"
#include <QStringList>

#include <functional>

// moc reads included headers and loses its place in the raw string literals below.
#ifndef Q_MOC_RUN
namespace validatefixtures {


// One document with one fault (or none) and the message the validator must give.
struct Fixture {
    // Label for test output, with no influence on the document. Many labels spell out the boundary
    // or the order under test, such as "width 62" or "role before bus".
    QByteArray name;
    // A whole document, apart from what the row removes: even a row about one marker carries root
    // fields, assets and tracks, so that the unrelated checks have something valid to look at.
    QJsonObject document;
    // Exact text expected. Empty, written {} in the tables, means the document must be accepted. A
    // limit is usually pinned by a pair of rows: "width 4096" with {} and "width 4098" with the
    // canvas message.
    QString error;
};
using Fixtures = QList<Fixture>;

// Returns the value held by a JSON literal, of whatever kind it is. Just the first value comes
// back: "1, 2" is read as [1, 2] and gives 1, and an empty literal is read as [] and gives an
// undefined value, without an error in either case.
inline QJsonValue parse(const char* json)
{
    QJsonParseError status;
    // A QJsonDocument holds an object or an array at its top, so the text is wrapped in brackets
    // to let a bare number or string through as well. "5" becomes "[5]" and is taken out again as
    // element 0.
    const QByteArray text = QByteArray("[") + json + "]";
    const QJsonDocument document = QJsonDocument::fromJson(text, &status);
    // Ends the test program on a malformed literal. Without this stop the document would be empty
    // and the value undefined, and a row that expects a refusal could then pass for the wrong
    // reason.
    if (status.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s in %s", qPrintable(status.errorString()), json);
    return document.array().at(0);
}

// For literals that are meant to be objects. A well-formed literal of another kind gets past the
// syntax check and turns into an empty object, because toObject falls back to one: "[1]" would
// silently give {}.
inline QJsonObject object(const char* json)
{
    return parse(json).toObject();
}

// A track that the rows take as valid. Optional fields such as role, bus, duck, volume and pan are
// left out, so a row that patches one of them tests that field alone.
inline QJsonObject track(const char* type = "video")
{
    return QJsonObject{{"name", "t"}, {"type", type}, {"visible", true}, {"muted", false}, {"locked", false}};
}

// The last track is audio and those before it are video: tracks(3) is video, video, audio, which
// makes index 2 the audio track, and tracks(1) is a single audio track. A count of zero gives an
// empty list.
inline QJsonArray tracks(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(track(i == count - 1 ? "audio" : "video"));
    return list;
}

// Starting point for clipWith and the default content of "main". It points at a1, a video of 10
// seconds in baseDocument, so replacing the asset list without keeping a1 breaks this reference
// too. The id is v1 on each call, hence two unpatched copies in one document collide.
inline QJsonObject baseClip()
{
    return QJsonObject{{"id", "v1"}, {"type", "video"}, {"assetId", "a1"},
                       {"start", 0}, {"duration", 100}, {"track", 0}};
}

// The duration stays 100 whatever the clips say; clips that reach far beyond it are expected to
// pass, as in "start 0 for the frame limit". Called without arguments it gives a valid composition
// with three tracks and no clips, handy as a filler or as the end of a chain.
inline QJsonObject composition(const QJsonArray& clips = {}, int trackCount = 3)
{
    return QJsonObject{{"tracks", tracks(trackCount)}, {"duration", 100}, {"clips", clips}};
}

// A valid document: a video, an audio, an image and a clean video asset, one
// LUT, one matte, and "main" with three tracks and one video clip.
inline QJsonObject baseDocument()
{
    // Later tables lean on these values. The rate 30/1 makes 30 frames one second in the time
    // remap rows, and the 10 seconds of a1 and a2 bound their source times. a5 lacks a duration so
    // that a remap on it can be refused, a3 serves the image clips, and clean is what the removal
    // rows name. l1 and m1 are the ids that valid lutId and matteId rows resolve to.
    return QJsonObject{
        {"schemaVersion", 1},
        {"width", 1920},
        {"height", 1080},
        {"fpsNumerator", 30},
        {"fpsDenominator", 1},
        {"background", "#090c12"},
        {"assets", QJsonArray{object(R"J({"id": "a1", "type": "video", "duration": 10, "fps": 25})J"),
                              object(R"J({"id": "a2", "type": "audio", "duration": 10})J"),
                              object(R"J({"id": "a3", "type": "image"})J"),
                              object(R"J({"id": "clean", "type": "video", "duration": 5})J"),
                              object(R"J({"id": "a5", "type": "video"})J")}},
        {"luts", QJsonArray{object(R"J({"id": "l1", "path": "/luts/a.cube"})J")}},
        {"mattes", QJsonArray{object(R"J({"id": "m1", "path": "/mattes/m.mp4", "start": 0, "end": 5})J")}},
        {"compositions", QJsonObject{{"main", composition({baseClip()})}}},
    };
}

// Shallow merge: a patched key replaces the old value whole, so patching "clips" drops the
// previous list instead of adding to it. base is taken by value, which leaves the caller's object
// as it was.
inline QJsonObject merged(QJsonObject base, const QJsonObject& patch, const QStringList& remove = {})
{
    for (auto it = patch.begin(); it != patch.end(); ++it)
        base.insert(it.key(), it.value());
    // Removal comes after the patch, so a key named in both ends up absent. Naming a key that base
    // does not hold has no effect.
    for (const QString& key : remove)
        base.remove(key);
    return base;
}

// Patches the top level of a new base document. The remove list lets a row test an absent key,
// which is a different case from a null one: "height missing" removes the key, while "motionBlur
// null" patches a null in.
inline QJsonObject withRoot(const QJsonObject& patch, const QStringList& remove = {})
{
    return merged(baseDocument(), patch, remove);
}

// Replaces the complete set of compositions, "main" included. A caller that wants a valid document
// has to supply "main" itself; the row "compositions without main" makes use of exactly this.
inline QJsonObject withCompositions(const QJsonObject& compositions)
{
    return withRoot({{"compositions", compositions}});
}

// Changes fields of "main" and keeps its base clip, unless the patch brings its own "clips". The
// result has no composition besides "main", so rows that need a second one call withCompositions.
inline QJsonObject withMain(const QJsonObject& patch, const QStringList& remove = {})
{
    return withCompositions({{"main", merged(composition({baseClip()}), patch, remove)}});
}

// The list becomes the whole content of "main"; the base clip is not kept. Elements need not be
// objects, which is how the row "clip not an object" passes in a bare 5.
inline QJsonObject withClips(const QJsonArray& clips)
{
    return withMain({{"clips", clips}});
}

// Returns the clip on its own, for rows that combine several clips or compositions. Since the id
// stays v1 unless patched, a second such clip in the same document needs another id, except where
// the collision is wanted.
inline QJsonObject clipWith(const QJsonObject& patch, const QStringList& remove = {})
{
    return merged(baseClip(), patch, remove);
}

// Wraps the patched clip by way of withClips, withMain, withCompositions and withRoot.
// withClip({{"speed", 8}}) is thus the valid base document with one clip at speed 8, and a message
// it draws can be traced to that field.
inline QJsonObject withClip(const QJsonObject& patch, const QStringList& remove = {})
{
    return withClips({clipWith(patch, remove)});
}

// Copies one value count times, ids included. That suits lists whose items may be equal, such as
// markers and transcript segments. With assets it yields repeated ids on purpose, so that the
// count rule and the duplicate rule compete for the message.
inline QJsonArray repeated(const QJsonValue& value, int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

// Text of an exact length for testing limits: letters(16384) is accepted as a clip's text and
// letters(16385) is one too long. An x is one UTF-16 unit and also one byte in UTF-8, so the
// length is the same however it is measured. As a lower-case letter it also keeps the 41-character
// plugin id from failing on anything but its length.
inline QString letters(int count)
{
    return QString(count, QLatin1Char('x'));
}

// Decodes the literal as UTF-8, so the Japanese messages have to be stored and compiled as UTF-8;
// in another encoding they would no longer equal the validator's text.
inline QString text(const char* message)
{
    return QString::fromUtf8(message);
}

// Clips with ids c0, c1, ... on track 0 of one type.
inline QJsonArray manyClips(int count, const QString& prefix = "c")
{
    // Text clips need no asset, so their number is what a row tests. They lie on top of each
    // other, frames 0 to 9 of the same track, and the row with 10000 of them is expected to pass.
    // A different prefix keeps the ids apart when two such lists share a document.
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", prefix + QString::number(i)}, {"type", "text"}, {"start", 0},
                                {"duration", 10}, {"track", 0}});
    return list;
}

// Shows the composition named by target. The name is not checked here, so it may be that of the
// very composition the clip is placed in, which is how the self-showing fixture is made.
inline QJsonObject compositionClip(const QString& id, const QString& target)
{
    return QJsonObject{{"id", id}, {"type", "composition"}, {"compositionId", target},
                       {"start", 0}, {"duration", 10}, {"track", 0}};
}

// "main" shows n1, n1 shows n2, ... down to n<levels>.
inline QJsonObject nestedChain(int levels)
{
    // nestedChain(2) gives "main" with clip1 showing n1, n1 with clip2 showing n2, and an empty
    // n2, so there is one composition more than there are levels.
    QJsonObject compositions;
    QString previous = "main";
    for (int level = 1; level <= levels; ++level) {
        const QString id = QStringLiteral("n%1").arg(level);
        // Stores the composition under the previous name and lets it show the new id. That id has
        // no composition yet; the next pass or the line after the loop supplies it.
        compositions[previous] = composition({compositionClip(QStringLiteral("clip%1").arg(level), id)});
        previous = id;
    }
    // Closes the chain. Without this entry the deepest clip would point at nothing, and the fault
    // would be a missing reference instead of the depth. With zero levels it writes an empty
    // "main".
    compositions[previous] = composition();
    return withCompositions(compositions);
}

// Eight levels of `width` compositions each; every composition of a level shows
// every composition of the next one. Without memoisation that is width^8 paths.
inline QJsonObject fanOut(int width)
{
    QJsonObject compositions;
    // One counter for the whole document, because clip ids must differ across compositions and not
    // just within one. fanOut(10) uses k0 to k709: 10 clips in "main", then 7 levels of 10
    // compositions with 10 clips apiece.
    int clip = 0;
    // The underscore keeps level and index apart: level 1, index 12 is L1_12, while level 11,
    // index 2 is L11_2.
    auto name = [](int level, int i) { return QStringLiteral("L%1_%2").arg(level).arg(i); };
    QJsonArray mainClips;
    for (int i = 0; i < width; ++i)
        mainClips.append(compositionClip(QStringLiteral("k%1").arg(clip++), name(1, i)));
    // "main" sits above the eight levels, so the longest path runs eight levels below it. That is
    // the greatest depth nestingFixtures accepts, which leaves the number of paths as the
    // difficulty.
    compositions["main"] = composition(mainClips);
    for (int level = 1; level <= 8; ++level) {
        for (int i = 0; i < width; ++i) {
            QJsonArray clips;
            // The bottom level shows nothing, as there is no ninth level to refer to. For width 10
            // the document holds just 81 compositions, yet 100,000,000 different paths lead from
            // "main" to the bottom.
            if (level < 8) {
                for (int j = 0; j < width; ++j)
                    clips.append(compositionClip(QStringLiteral("k%1").arg(clip++), name(level + 1, j)));
            }
            compositions[name(level, i)] = composition(clips);
        }
    }
    return withCompositions(compositions);
}

// Puts a time curve on the base clip. Type and asset are parameters so that a row can pair "audio"
// with a2 or "image" with a3; start, duration and track remain those of the base clip.
inline QJsonObject remapped(const QJsonArray& points, const char* type = "video", const char* asset = "a1")
{
    return withClip({{"type", type}, {"assetId", asset}, {"timeRemap", points}});
}

// Frames are doubles so that a row can write a fractional one such as 2.5. The order is kept and
// nothing is sorted or merged, so repeated frames arrive as given. points({{0, 0}, {30, 1}})
// places second 0 of the source at frame 0 and second 1 at frame 30.
inline QJsonArray points(std::initializer_list<std::pair<double, double>> list)
{
    QJsonArray result;
    for (const auto& [frame, seconds] : list)
        result.append(QJsonObject{{"frame", frame}, {"seconds", seconds}});
    return result;
}

// The first entry of a sample grows by 0.04, one frame at the 25 fps of a1, and sourceEnd lies one
// step after the last sample: two samples sit at 0 and 0.04 with an end of 0.08. Rows use it as a
// valid record, so that the type of the clip decides the outcome.
inline QJsonObject validTrackRecord(int samples = 2)
{
    QJsonArray list;
    for (int i = 0; i < samples; ++i)
        list.append(QJsonArray{i * 0.04, 0.5, 0.5, 0.1, 0.1, true});
    return QJsonObject{{"id", "t1"}, {"samples", list}, {"sourceEnd", samples * 0.04}};
}

// ------------------------------------------------------------------- tables

inline Fixtures rootFixtures()
{
    const QString version = text("未対応のプロジェクト形式です");
    // Shared by width, height and both parts of the frame rate, so it is the row's name that tells
    // which of them was wrong.
    const QString canvas = text("解像度またはフレームレートが不正です");
    const QString background = text("背景色が不正です");
    const QString blur = text("モーションブラーの設定が不正です");
    // For an audioDelivery that is not an object: a list, a number or null. A wrong entry inside
    // an object gets the next message instead, even when the entry has the wrong type, such as a
    // sampleRate of "48000" in quotes.
    const QString deliveryType = text("音声納品設定が不正です");
    const QString delivery = text("音声納品設定が範囲外です");
    // The root setting is read leniently: "JA" and " en-US " pass. The language keys of a clip's
    // translations follow a stricter rule, and clipFixtures expects "JA" and " ja" to be refused
    // there, so one rule cannot stand in for the other.
    const QString caption = text("字幕の表示言語が不正です");
    // Width must be even and lie within 64 to 4096. The rate is judged as a quotient: 120000/1000
    // is 120 and passes, while 121/1 and 1/2 do not. The numerator has a limit of its own, since
    // 120001/1001 is about 119.9 and still refused. Numbers written 1.0 or 32.0 count as whole.
    // Unknown keys are tolerated at the root but refused inside motionBlur and audioDelivery.
    // Two-fault rows put the background before motion blur, and motion blur before audio delivery.
    return {
        {"valid", baseDocument(), {}},
        {"schemaVersion missing", withRoot({}, {"schemaVersion"}), version},
        {"schemaVersion 1.0", withRoot({{"schemaVersion", 1.0}}), {}},
        {"schemaVersion as text", withRoot({{"schemaVersion", "1"}}), version},
        {"schemaVersion 2", withRoot({{"schemaVersion", 2}}), version},
        {"odd width", withRoot({{"width", 1921}}), canvas},
        {"width 62", withRoot({{"width", 62}}), canvas},
        {"width 64", withRoot({{"width", 64}}), {}},
        {"width 4096", withRoot({{"width", 4096}}), {}},
        {"width 4098", withRoot({{"width", 4098}}), canvas},
        {"fractional width", withRoot({{"width", 1920.5}}), canvas},
        {"height missing", withRoot({}, {"height"}), canvas},
        {"denominator 0", withRoot({{"fpsDenominator", 0}}), canvas},
        {"rate 1/2", withRoot({{"fpsNumerator", 1}, {"fpsDenominator", 2}}), canvas},
        {"rate 121", withRoot({{"fpsNumerator", 121}}), canvas},
        {"rate 30000/1001", withRoot({{"fpsNumerator", 30000}, {"fpsDenominator", 1001}}), {}},
        {"rate 120000/1000", withRoot({{"fpsNumerator", 120000}, {"fpsDenominator", 1000}}), {}},
        {"numerator 120001", withRoot({{"fpsNumerator", 120001}, {"fpsDenominator", 1001}}), canvas},
        {"background missing", withRoot({}, {"background"}), background},
        {"background transparent", withRoot({{"background", "transparent"}}), {}},
        {"background named", withRoot({{"background", "red"}}), {}},
        {"background #fff", withRoot({{"background", "#fff"}}), {}},
        {"background of five digits", withRoot({{"background", "#12345"}}), background},
        {"background empty", withRoot({{"background", ""}}), background},
        {"background before motion blur", withRoot({{"background", "nope"}, {"motionBlur", 1}}), background},
        {"motionBlur null", withRoot({{"motionBlur", QJsonValue::Null}}), blur},
        {"motionBlur list", withRoot({{"motionBlur", QJsonArray{}}}), blur},
        {"motionBlur empty", withRoot({{"motionBlur", QJsonObject{}}}), {}},
        {"motionBlur samples 8.5", withRoot({{"motionBlur", object(R"J({"samples": 8.5})J")}}), blur},
        {"motionBlur samples 1", withRoot({{"motionBlur", object(R"J({"samples": 1})J")}}), blur},
        {"motionBlur samples 33", withRoot({{"motionBlur", object(R"J({"samples": 33})J")}}), blur},
        {"motionBlur shutter -1", withRoot({{"motionBlur", object(R"J({"shutterAngle": -1})J")}}), blur},
        {"motionBlur enabled 1", withRoot({{"motionBlur", object(R"J({"enabled": 1})J")}}), blur},
        {"motionBlur other key", withRoot({{"motionBlur", object(R"J({"speed": 2})J")}}), blur},
        {"motionBlur lower bounds", withRoot({{"motionBlur", object(R"J({"samples": 2, "shutterAngle": 0})J")}}), {}},
        {"motionBlur upper bounds",
         withRoot({{"motionBlur", object(R"J({"enabled": true, "samples": 32.0, "shutterAngle": 360})J")}}), {}},
        {"motionBlur before audioDelivery", withRoot({{"motionBlur", 1}, {"audioDelivery", 1}}), blur},
        {"audioDelivery empty", withRoot({{"audioDelivery", QJsonObject{}}}), {}},
        {"audioDelivery full",
         withRoot({{"audioDelivery",
                    object(R"J({"integrated": -23, "truePeak": -1, "range": 7, "sampleRate": 96000, "bits": 24})J")}}),
         {}},
        {"audioDelivery list", withRoot({{"audioDelivery", QJsonArray{}}}), deliveryType},
        {"audioDelivery number", withRoot({{"audioDelivery", 5}}), deliveryType},
        {"audioDelivery null", withRoot({{"audioDelivery", QJsonValue::Null}}), deliveryType},
        {"sampleRate 44000", withRoot({{"audioDelivery", object(R"J({"sampleRate": 44000})J")}}), delivery},
        {"sampleRate as text", withRoot({{"audioDelivery", object(R"J({"sampleRate": "48000"})J")}}), delivery},
        {"sampleRate 48000.0", withRoot({{"audioDelivery", object(R"J({"sampleRate": 48000.0})J")}}), {}},
        {"bits 40", withRoot({{"audioDelivery", object(R"J({"bits": 40})J")}}), delivery},
        {"bits 20", withRoot({{"audioDelivery", object(R"J({"bits": 20})J")}}), delivery},
        {"integrated as text", withRoot({{"audioDelivery", object(R"J({"integrated": "-14"})J")}}), delivery},
        {"integrated -70", withRoot({{"audioDelivery", object(R"J({"integrated": -70})J")}}), {}},
        {"integrated -4.9", withRoot({{"audioDelivery", object(R"J({"integrated": -4.9})J")}}), delivery},
        {"truePeak 0", withRoot({{"audioDelivery", object(R"J({"truePeak": 0})J")}}), {}},
        {"range 51", withRoot({{"audioDelivery", object(R"J({"range": 51})J")}}), delivery},
        {"audioDelivery other key", withRoot({{"audioDelivery", object(R"J({"loudnorm": true})J")}}), delivery},
        {"caption JA", withRoot({{"captionLanguage", "JA"}}), {}},
        {"caption padded", withRoot({{"captionLanguage", " en-US "}}), {}},
        {"caption empty", withRoot({{"captionLanguage", ""}}), caption},
        {"caption number", withRoot({{"captionLanguage", 5}}), caption},
        {"caption null", withRoot({{"captionLanguage", QJsonValue::Null}}), caption},
        {"caption four subtags", withRoot({{"captionLanguage", "en-a-b-c-d"}}), caption},
        {"caption underscore", withRoot({{"captionLanguage", "en_US"}}), caption},
        {"unknown root keys", withRoot({{"audioStem", 5}, {"linearBlending", "x"}, {"integrity", 1}}), {}},
    };
}

// Covers the lists that clips refer to by id: assets with their transcripts, LUTs and mattes. The
// base clip stays in the document, so a row that should pass has to keep a1 among the assets. The
// LUT and matte lists can be replaced outright because the base clip refers to neither.
inline Fixtures assetFixtures()
{
    // Also the answer for an id that is empty or missing and for an entry that is not an object,
    // so it does not prove that two ids were equal.
    const QString duplicate = text("素材IDが重複しています");
    const QString tooMany = text("台本の文が多すぎます");
    const QString transcript = text("台本が不正です");
    const QString lutCount = text("LUTが多すぎます");
    const QString lut = text("LUTの設定が不正です");
    const QString matteCount = text("人物マスクが多すぎます");
    const QString matte = text("人物マスクの設定が不正です");

    // The five base assets, which the lambdas capture by reference. They append to copies of their
    // own, so what one row adds does not show up in the next.
    QJsonArray assets = baseDocument().value("assets").toArray();
    auto plusAsset = [&](const QJsonValue& asset) {
        QJsonArray list = assets;
        list.append(asset);
        return withRoot({{"assets", list}});
    };
    // Adds one asset that carries the transcript. It has no type, which the accepted rows show to
    // be allowed, so the segments are what a row puts to the test.
    auto segments = [&](const QJsonArray& list) {
        return plusAsset(QJsonObject{{"id", "spoken"}, {"transcript", list}});
    };
    auto luts = [](const QJsonArray& list) { return withRoot({{"luts", list}}); };
    auto mattes = [](const QJsonArray& list) { return withRoot({{"mattes", list}}); };
    // The ids differ so that 201 entries break the count rule and not the duplicate rule. The
    // shared path is no fault, as the row with 200 LUTs expects to pass.
    auto numberedLuts = [](int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QJsonObject{{"id", QStringLiteral("l%1").arg(i)}, {"path", "/l.cube"}});
        return list;
    };
    // Gives an end but no start, and the row with 500 of these must be accepted. The reverse is
    // not allowed: a matte with start 3 and no end is refused.
    auto numberedMattes = [](int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"path", "/m.mp4"}, {"end", 1}});
        return list;
    };
    // A valid segment. Repeating it 20000 times is expected to pass, so segments may coincide in
    // time.
    const QJsonObject segment = object(R"J({"s": 0, "e": 1, "t": "こんにちは"})J");
    auto numberedAssets = [&](int count) {
        QJsonArray list = assets;
        // Starts at the number of assets already present, so count is the final size and not the
        // number added: for 20000 the loop appends v5 to v19999 after the five base assets.
        // Starting at 0 would give 20005 and break the row that sits exactly on the limit.
        for (int i = int(list.size()); i < count; ++i)
            list.append(QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"type", "video"}, {"duration", 1}});
        return withRoot({{"assets", list}});
    };
    // Ids are unique within a list, not between lists: an asset or a matte may be called l1 like
    // the LUT. Rows with two faults set the order: 20001 copies of a1 are reported for their
    // number and not as duplicates, assets are reported before LUTs, and LUTs before mattes. A
    // transcript that is not a list is accepted, whereas a faulty segment inside a list is
    // refused.
    return {
        {"20000 assets", numberedAssets(20000), {}},
        {"20001 assets", numberedAssets(20001), text("素材は20000個までです")},
        {"asset count before duplicate ids", withRoot({{"assets", repeated(object(R"J({"id": "a1"})J"), 20001)}}),
         text("素材は20000個までです")},
        {"asset id twice", plusAsset(object(R"J({"id": "a1"})J")), duplicate},
        {"asset id empty", plusAsset(object(R"J({"id": ""})J")), duplicate},
        {"asset id missing", plusAsset(object(R"J({"type": "video"})J")), duplicate},
        {"asset not an object", plusAsset(5), duplicate},
        {"asset and LUT share an id", plusAsset(object(R"J({"id": "l1"})J")), {}},
        {"transcript", segments({segment}), {}},
        {"transcript not a list", plusAsset(object(R"J({"id": "s", "transcript": "x"})J")), {}},
        {"transcript 20000", segments(repeated(segment, 20000)), {}},
        {"transcript 20001", segments(repeated(segment, 20001)), tooMany},
        {"segment s equal to e", segments({object(R"J({"s": 1, "e": 1})J")}), transcript},
        {"segment negative s", segments({object(R"J({"s": -1, "e": 1})J")}), transcript},
        {"segment s as text", segments({object(R"J({"s": "0", "e": 1})J")}), transcript},
        {"segment without e", segments({object(R"J({"s": 0})J")}), transcript},
        {"segment text 2000", segments({QJsonObject{{"s", 0}, {"e", 1}, {"t", letters(2000)}}}), {}},
        {"segment text 2001", segments({QJsonObject{{"s", 0}, {"e", 1}, {"t", letters(2001)}}}), transcript},
        {"asset fault before LUT fault", withRoot({{"assets", QJsonArray{QJsonObject{}}}, {"luts", 5}}), duplicate},
        {"200 LUTs", luts(numberedLuts(200)), {}},
        {"201 LUTs", luts(numberedLuts(201)), lutCount},
        {"LUT without path", luts({object(R"J({"id": "l"})J")}), lut},
        {"LUT id empty", luts({object(R"J({"id": "", "path": "/a.cube"})J")}), lut},
        {"LUT id twice", luts({object(R"J({"id": "l", "path": "/a"})J"), object(R"J({"id": "l", "path": "/b"})J")}), lut},
        {"LUT fault before matte fault", withRoot({{"luts", QJsonArray{1}}, {"mattes", QJsonArray{1}}}), lut},
        {"500 mattes", mattes(numberedMattes(500)), {}},
        {"501 mattes", mattes(numberedMattes(501)), matteCount},
        {"matte start 3 without end", mattes({object(R"J({"id": "m", "path": "/m", "start": 3})J")}), matte},
        {"matte end equal to start", mattes({object(R"J({"id": "m", "path": "/m", "start": 1, "end": 1})J")}), matte},
        {"matte path empty", mattes({object(R"J({"id": "m", "path": "", "end": 1})J")}), matte},
        {"matte id twice",
         mattes({object(R"J({"id": "m", "path": "/m", "end": 1})J"), object(R"J({"id": "m", "path": "/n", "end": 1})J")}),
         matte},
        {"matte and LUT share an id", mattes({object(R"J({"id": "l1", "path": "/m", "end": 1})J")}), {}},
    };
}

// Covers what belongs to a composition as a whole: its length, tracks, markers, number of clips
// and the parent links between them. The rows with two faults expect the parent link to be
// reported first, then the clip count, then the tracks, then the markers.
inline Fixtures compositionFixtures()
{
    // Stands for several faults: a compositions value that is absent or not an object, a missing
    // "main", and also more than 1000 compositions.
    const QString main = text("メインシーケンスがありません");
    // Shared by the length, the number of tracks (1 to 64) and a composition that is not an
    // object.
    const QString shape = text("シーケンスの長さまたはトラック数が不正です");
    const QString clipCount = text("クリップ数の上限を超えています");
    const QString trackRule = text("トラックの設定が不正です");
    const QString bus = text("音声バスが不正です");
    const QString mix = text("トラックの音量・定位が不正です");
    const QString markerCount = text("マーカーが多すぎます");
    const QString marker = text("マーカーが不正です");
    const QString parent = text("親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。");

    // The count includes "main", hence the loop from 1: thousand(1000) gives "main" and c1 to
    // c999, and thousand(1001) is one too many. The added compositions are valid and empty.
    auto thousand = [](int count) {
        QJsonObject compositions{{"main", composition({baseClip()})}};
        for (int i = 1; i < count; ++i)
            compositions[QStringLiteral("c%1").arg(i)] = composition();
        return withCompositions(compositions);
    };
    // Changes the middle one of three tracks, so a check that looked at the first or the last
    // track alone would miss the fault.
    auto trackWith = [](const QJsonObject& patch, const QStringList& remove = {}) {
        QJsonArray list = tracks(3);
        list[1] = merged(track(), patch, remove);
        return withMain({{"tracks", list}});
    };
    auto markers = [](const QJsonArray& list) { return withMain({{"markers", list}}); };
    // Rows that remove frame or kind expect a refusal, so both have to be present here. Copies of
    // this marker on the same frame are accepted, which lets the count rows repeat it.
    const QJsonObject goodMarker = object(R"J({"frame": 0, "kind": "marker", "label": "x"})J");
    auto markerWith = [&](const QJsonObject& patch, const QStringList& remove = {}) {
        return markers({merged(goodMarker, patch, remove)});
    };
    // The binding is filled in completely, but no clip has the id "gone", so the reference itself
    // is the fault.
    QJsonObject orphan = baseClip();
    orphan["parentBinding"] = object(R"J({"clipId": "gone", "reference": {"x": 0, "y": 0, "scale": 1, "rotation": 0}})J");
    // A track fault to set beside another one; the message that comes back then shows which check
    // ran first.
    QJsonArray badRole = tracks(3);
    badRole[0] = merged(track(), {{"role", "x"}});
    // One more than the 10000 clips allowed in a composition.
    QJsonArray tooManyClips = manyClips(10001);
    // A duration may equal kMaxFrames, while a marker may go no further than kLastFrame, because a
    // length counts frames and a position starts at 0. role and bus are compared with regard to
    // case and refuse null, but a duck given as text is accepted and read as a default. The ends
    // of the ranges belong to them: volume 2 and pan -1 pass, 2.1 and -1.1 do not.
    return {
        {"compositions missing", withRoot({}, {"compositions"}), main},
        {"compositions without main", withCompositions({{"other", composition()}}), main},
        {"compositions not an object", withRoot({{"compositions", QJsonArray{}}}), main},
        {"1000 compositions", thousand(1000), {}},
        {"1001 compositions", thousand(1001), main},
        {"no tracks", withMain({{"tracks", QJsonArray{}}}), shape},
        {"65 tracks", withMain({{"tracks", tracks(65)}}), shape},
        {"64 tracks", withMain({{"tracks", tracks(64)}}), {}},
        {"duration 0", withMain({{"duration", 0}}), shape},
        {"duration missing", withMain({}, {"duration"}), shape},
        {"duration at the frame limit", withMain({{"duration", Studio::kMaxFrames}}), {}},
        {"duration 10368001", withMain({{"duration", 10368001}}), shape},
        {"composition not an object", withCompositions({{"main", composition()}, {"x", 5}}), shape},
        {"parent binding before clip count", withMain({{"clips", [&] {
                                                          // Works on a copy, since later rows use tooManyClips
                                                          // again. With the orphan added there are 10002
                                                          // clips, so the count and the parent link are both
                                                          // wrong, and the parent message has to win.
                                                          QJsonArray list = tooManyClips;
                                                          list.append(orphan);
                                                          return list;
                                                      }()}}),
         parent},
        {"10000 clips", withClips(manyClips(10000)), {}},
        {"10001 clips", withClips(tooManyClips), clipCount},
        {"clip count before tracks", withMain({{"clips", tooManyClips}, {"tracks", badRole}}), clipCount},
        {"parent binding before tracks", withMain({{"clips", QJsonArray{orphan}}, {"tracks", badRole}}), parent},
        {"role null", trackWith({{"role", QJsonValue::Null}}), trackRule},
        {"role bgm", trackWith({{"role", "bgm"}}), {}},
        {"role BGM", trackWith({{"role", "BGM"}}), trackRule},
        {"duck 40", trackWith({{"duck", 40}}), {}},
        {"duck 40.5", trackWith({{"duck", 40.5}}), trackRule},
        {"duck as text reads 12", trackWith({{"duck", "50"}}), {}},
        {"bus music", trackWith({{"bus", "music"}}), {}},
        {"bus Music", trackWith({{"bus", "Music"}}), bus},
        {"bus null", trackWith({{"bus", QJsonValue::Null}}), bus},
        {"volume 2", trackWith({{"volume", 2}}), {}},
        {"volume 2.1", trackWith({{"volume", 2.1}}), mix},
        {"pan -1", trackWith({{"pan", -1}}), {}},
        {"pan -1.1", trackWith({{"pan", -1.1}}), mix},
        {"role before bus", trackWith({{"role", 1}, {"bus", 1}}), trackRule},
        {"track before marker", withMain({{"tracks", badRole}, {"markers", QJsonArray{1}}}), trackRule},
        {"20000 markers", markers(repeated(goodMarker, 20000)), {}},
        {"20001 markers", markers(repeated(goodMarker, 20001)), markerCount},
        {"marker on the last frame", markerWith({{"frame", Studio::kLastFrame}}), {}},
        {"marker beyond the last frame", markerWith({{"frame", Studio::kMaxFrames}}), marker},
        {"marker at 1.5", markerWith({{"frame", 1.5}}), marker},
        {"marker without frame", markerWith({}, {"frame"}), marker},
        {"marker without kind", markerWith({}, {"kind"}), marker},
        {"marker kind Beat", markerWith({{"kind", "Beat"}}), marker},
        {"marker kind scene", markerWith({{"kind", "scene"}}), {}},
        {"marker label 100", markerWith({{"label", letters(100)}}), {}},
        {"marker label 101", markerWith({{"label", letters(101)}}), marker},
        {"marker not an object", markers({5}), marker},
    };
}

// Rules for a single clip. The numbered headings in the table follow the order in which the checks
// are expected to run: a clip with faults in two groups gets the message of the earlier group, and
// the rows named "... before ..." hold that order in place. Put a new row under the heading of the
// check it exercises.
inline Fixtures clipFixtures()
{
    auto t = [](const char* message) { return text(message); };
    // Three points, the smallest number a mask may have. The row with too few points takes the
    // first two of them, and the row with a bad key uses the full set twice so that the key's
    // frame of -1 is the fault.
    const QJsonArray point3{QJsonArray{0, 0, 0, 0, 0, 0}, QJsonArray{1, 0, 0, 0, 0, 0}, QJsonArray{1, 1, 0, 0, 0, 0}};
    const QJsonObject camera = merged(composition(), {{"multicamAngles", 3}});
    // Builds "main" with one clip that shows "cam", and overwrites the angle count of "cam" with
    // the argument. Angles are numbered from 0: out of 3, angle 2 is accepted and angle 3 is not.
    // With a single angle even angle 0 is refused, so the fault there is the number of angles and
    // not the choice.
    auto multicam = [&](const char* record, int angles = 3, const char* type = "composition") {
        QJsonObject clip = clipWith({{"type", type}, {"compositionId", "cam"}, {"multicam", object(record)}});
        return withCompositions(
            {{"main", composition({clip})}, {"cam", merged(camera, {{"multicamAngles", angles}})}});
    };
    // Puts count copies of one plugin on the clip. Repeating a plugin is allowed, so four copies
    // pass and the fifth fails for the number alone.
    auto plugins = [](int count, const QJsonObject& plugin) {
        return withClip({{"plugins", repeated(plugin, count)}});
    };
    QJsonObject manyExpressions;
    // Makes 65 entries, one of the sizes refused for number alone. The keys just have to differ,
    // because equal ones would overwrite each other in the object.
    for (int i = 0; i < 65; ++i)
        manyExpressions[QStringLiteral("x%1").arg(i)] = "1";
    QJsonObject manyTranslations;
    // Makes 65 different keys out of lower-case letters: an l, a letter running from a to z, then
    // a tail that grows by one a per round. i = 0 gives laa, i = 26 gives laaa and i = 64 gives
    // lmaaa. Without the growing tail the keys would repeat after 26 and overwrite each other,
    // leaving too few to draw the count message.
    for (int i = 0; i < 65; ++i)
        manyTranslations[QStringLiteral("l%1").arg(QChar(u'a' + i % 26)) + QString(i / 26 + 1, u'a')] = "x";
    // Nine plain numbers, valid one by one, so that their count is the fault.
    QJsonArray nineParams = repeated(1, 9);

    // Clip ids are unique across the document. start plus duration may reach kMaxFrames but not
    // exceed it; two values of 2147483647 add up to 4294967294, too much for a signed 32-bit sum,
    // and must still be refused. Wrong types are not treated alike: speed as text and a fractional
    // animationOffset fall back to a default, while denoise as text is refused. Parameters are
    // visited in sorted key order, so blur is named before zzz although it is written second.
    // Expressions must compile, but a fault that arises on evaluation, such as 1/0, is accepted.
    return {
        // 1.-3. id, type, particle style
        {"clip id twice in two compositions",
         withCompositions({{"main", composition({baseClip()})}, {"b", composition({baseClip()})}}),
         t("クリップIDが重複しています")},
        {"clip id missing", withClip({}, {"id"}), t("クリップIDが重複しています")},
        {"clip not an object", withClips({5}), t("クリップIDが重複しています")},
        {"type Video", withClip({{"type", "Video"}}), t("未対応のクリップ種類です")},
        {"type missing", withClip({}, {"type"}), t("未対応のクリップ種類です")},
        {"particleStyle rain on text", withClip({{"type", "text"}, {"particleStyle", "rain"}}),
         t("パーティクルの種類が不正です")},
        {"particleStyle snow", withClip({{"particleStyle", "snow"}}), {}},
        // 4. effect records, then masks
        {"blendMode normal", withClip({{"blendMode", "normal"}}), {}},
        {"blendMode Normal", withClip({{"blendMode", "Normal"}}), t("描画モードが不正です")},
        {"effectOrder lut twice", withClip({{"effectOrder", QJsonArray{"lut", "lut"}}}), t("エフェクトの順番が不正です")},
        {"effectOrder of eight", withClip({{"effectOrder", QJsonArray{"match", "lut", "grade", "wheels", "curves",
                                                                      "invert", "vignette", "match"}}}),
         t("エフェクトの順番が不正です")},
        {"effectOrder number", withClip({{"effectOrder", QJsonArray{5}}}), t("エフェクトの順番が不正です")},
        {"effectOrder of seven", withClip({{"effectOrder", QJsonArray{"vignette", "invert", "curves", "wheels",
                                                                      "grade", "lut", "match"}}}),
         {}},
        {"effectsOff lut twice", withClip({{"effectsOff", QJsonArray{"lut", "lut", "blur"}}}), {}},
        {"effectsOff sharpen", withClip({{"effectsOff", QJsonArray{"sharpen"}}}), t("エフェクトのオン・オフが不正です")},
        {"effectsOff of twelve", withClip({{"effectsOff", repeated("mask", 12)}}), t("エフェクトのオン・オフが不正です")},
        {"curves alpha", withClip({{"curves", object(R"J({"alpha": [[0, 0], [1, 1]]})J")}}), t("トーンカーブが不正です")},
        {"curve of one point", withClip({{"curves", object(R"J({"master": [[0, 0]]})J")}}),
         t("トーンカーブの点は2〜16個にしてください")},
        {"curve of 17 points", withClip({{"curves", QJsonObject{{"red", repeated(QJsonArray{0.5, 0.5}, 17)}}}}),
         t("トーンカーブの点は2〜16個にしてください")},
        {"curve with equal x", withClip({{"curves", object(R"J({"master": [[0, 0], [0, 1]]})J")}}),
         t("トーンカーブが不正です")},
        {"curve point of three", withClip({{"curves", object(R"J({"blue": [[0, 0, 0], [1, 1]]})J")}}),
         t("トーンカーブが不正です")},
        {"curve y 1.1", withClip({{"curves", object(R"J({"green": [[0, 0], [1, 1.1]]})J")}}), t("トーンカーブが不正です")},
        {"curve valid", withClip({{"curves", object(R"J({"master": [[0, 0], [1, 1]]})J")}}), {}},
        {"blend mode before masks", withClip({{"blendMode", "x"}, {"masks", 5}, {"maskTrack", 1}}),
         t("描画モードが不正です")},
        {"mask link null", withClip({{"maskTrack", QJsonValue::Null}}), t("マスクの追従設定が不正です")},
        {"mask of two points", withClip({{"masks", QJsonArray{QJsonObject{{"points", QJsonArray{point3[0], point3[1]}}}}}}),
         t("マスクの形が不正です（3〜64点）")},
        {"mask key at -1",
         withClip({{"masks", QJsonArray{QJsonObject{
                                 {"points", point3}, {"keys", QJsonArray{QJsonObject{{"frame", -1}, {"points", point3}}}}}}}}),
         t("マスクのキーが不正です")},
        {"masks before time", withClip({{"maskTrack", 1}, {"start", -5}}), t("マスクの追従設定が不正です")},
        // 5.-6. time, track, speed, source
        {"start 0 for the frame limit", withClip({{"duration", Studio::kMaxFrames}}), {}},
        {"one frame beyond", withClip({{"start", 1}, {"duration", Studio::kMaxFrames}}), t("クリップの時間またはトラックが不正です")},
        {"start 2.5", withClip({{"start", 2.5}}), t("クリップの時間またはトラックが不正です")},
        {"start missing", withClip({}, {"start"}), t("クリップの時間またはトラックが不正です")},
        {"duration 0", withClip({{"duration", 0}}), t("クリップの時間またはトラックが不正です")},
        {"track equal to the count", withClip({{"track", 3}}), t("クリップの時間またはトラックが不正です")},
        {"track -1", withClip({{"track", -1}}), t("クリップの時間またはトラックが不正です")},
        {"huge start and duration", withClip({{"start", 2147483647}, {"duration", 2147483647}}),
         t("クリップの時間またはトラックが不正です")},
        {"speed 0.1", withClip({{"speed", 0.1}}), {}},
        {"speed 8", withClip({{"speed", 8}}), {}},
        {"speed 0.09", withClip({{"speed", 0.09}}), t("素材の開始位置または速度が不正です")},
        {"speed 8.01", withClip({{"speed", 8.01}}), t("素材の開始位置または速度が不正です")},
        {"speed as text reads 1", withClip({{"speed", "20"}}), {}},
        {"sourceIn -1", withClip({{"sourceIn", -1}}), t("素材の開始位置または速度が不正です")},
        {"time before speed", withClip({{"start", -1}, {"speed", 20}}), t("クリップの時間またはトラックが不正です")},
        // 7. media reference
        {"image without assetId", withClip({{"type", "image"}}, {"assetId"}), t("素材の参照先がありません")},
        {"text without assetId", withClip({{"type", "text"}}, {"assetId"}), {}},
        {"video of an unknown asset", withClip({{"assetId", "zz"}}), t("素材の参照先がありません")},
        {"assetId differs in case", withClip({{"assetId", "A1"}}), t("素材の参照先がありません")},
        {"audio clip", withClip({{"type", "audio"}, {"assetId", "a2"}, {"track", 2}}), {}},
        {"speed before asset", withClip({{"speed", 9}, {"assetId", "zz"}}), t("素材の開始位置または速度が不正です")},
        // 9. composition reference
        {"composition of nothing", withClip({{"type", "composition"}, {"compositionId", "nope"}}),
         t("合成の参照先がありません")},
        {"composition without id", withClip({{"type", "composition"}}), t("合成の参照先がありません")},
        {"composition clip", withCompositions({{"main", composition({clipWith({{"type", "composition"},
                                                                               {"compositionId", "inner"}})})},
                                               {"inner", composition()}}),
         {}},
        // 10.-11. text, translations, speakers
        {"text 16384", withClip({{"text", letters(16384)}}), {}},
        {"text 16385", withClip({{"text", letters(16385)}}), t("テキストが長すぎます")},
        {"translations ja", withClip({{"translations", object(R"J({"ja": "こんにちは", "en-us": "hello"})J")}}), {}},
        {"translations JA", withClip({{"translations", object(R"J({"JA": "x"})J")}}), t("字幕の言語または文章が不正です")},
        {"translations padded", withClip({{"translations", object(R"J({" ja": "x"})J")}}), t("字幕の言語または文章が不正です")},
        {"translations ja_JP", withClip({{"translations", object(R"J({"ja_JP": "x"})J")}}), t("字幕の言語または文章が不正です")},
        {"translations empty key", withClip({{"translations", object(R"J({"": "x"})J")}}), t("字幕の言語または文章が不正です")},
        {"translations number", withClip({{"translations", object(R"J({"ja": 5})J")}}), t("字幕の言語または文章が不正です")},
        {"translations list", withClip({{"translations", QJsonArray{}}}), t("字幕の言語別データが不正です")},
        {"translations null", withClip({{"translations", QJsonValue::Null}}), t("字幕の言語別データが不正です")},
        {"translations 65", withClip({{"translations", manyTranslations}}), t("字幕の言語数が多すぎます")},
        {"translation 16384", withClip({{"translations", QJsonObject{{"en", letters(16384)}}}}), {}},
        {"translation 16385", withClip({{"translations", QJsonObject{{"en", letters(16385)}}}}),
         t("字幕の言語または文章が不正です")},
        {"speaker 100", withClip({{"speakers", QJsonObject{{"ja", letters(100)}}}}), {}},
        {"speaker 101", withClip({{"speakers", QJsonObject{{"ja", letters(101)}}}}), t("字幕の言語または文章が不正です")},
        {"translations before speakers", withClip({{"translations", 1}, {"speakers", QJsonObject{{"JA", "x"}}}}),
         t("字幕の言語別データが不正です")},
        // 12.-13. shape size and colours
        {"shapeWidth 4096", withClip({{"shapeWidth", 4096}}), {}},
        {"shapeWidth 4097", withClip({{"shapeWidth", 4097}}), t("シェイプのサイズが不正です")},
        {"shapeWidth 0", withClip({{"shapeWidth", 0}}), t("シェイプのサイズが不正です")},
        {"shapeWidth 100.5", withClip({{"shapeWidth", 100.5}}), t("シェイプのサイズが不正です")},
        {"shapeHeight null", withClip({{"shapeHeight", QJsonValue::Null}}), t("シェイプのサイズが不正です")},
        {"colours", withClip({{"color", "#ffffff"}, {"outlineColor", "#181823"}, {"keyColor", "lime"},
                              {"outline2Color", "#80ff0000"}, {"shadowColor", "transparent"},
                              {"plateColor", "#000"}}),
         {}},
        {"color nope", withClip({{"color", "nope"}}), t("クリップの色が不正です")},
        {"plateColor number", withClip({{"plateColor", 5}}), t("クリップの色が不正です")},
        {"outline2Color empty", withClip({{"outline2Color", ""}}), t("クリップの色が不正です")},
        // 14.-15. transitions and text animation
        {"transition", withClip({{"transitionIn", object(R"J({"type": "dissolve", "frames": 12})J")}}), {}},
        {"transition null", withClip({{"transitionIn", QJsonValue::Null}}), t("トランジションが不正です")},
        {"transition 601 frames", withClip({{"transitionOut", object(R"J({"type": "dip", "frames": 601})J")}}),
         t("トランジションが不正です")},
        {"transition overlap 601",
         withClip({{"transitionOut", object(R"J({"type": "flash", "frames": 6, "overlap": 601})J")}}),
         t("トランジションが不正です")},
        {"transition Dissolve", withClip({{"transitionIn", object(R"J({"type": "Dissolve", "frames": 6})J")}}),
         t("トランジションが不正です")},
        {"text animation without frames", withClip({{"textAnimation", object(R"J({"in": "none", "out": "none"})J")}}),
         t("文字アニメーションが不正です")},
        {"text animation defaults", withClip({{"textAnimation", object(R"J({"frames": 10})J")}}), {}},
        {"text animation bounce", withClip({{"textAnimation", object(R"J({"in": "bounce", "frames": 10})J")}}),
         t("文字アニメーションが不正です")},
        // 16.-19. audio finishing
        {"denoise 1", withClip({{"denoise", 1}}), {}},
        {"denoise as text", withClip({{"denoise", "0.5"}}), t("ノイズ除去の設定が不正です")},
        {"denoise 1.1", withClip({{"denoise", 1.1}}), t("ノイズ除去の設定が不正です")},
        {"karaoke without color", withClip({{"karaoke", object(R"J({"words": []})J")}}),
         t("カラオケ風テロップの設定が不正です")},
        {"karaoke word of 0 characters", withClip({{"karaoke", object(R"J({"color": "#ffd84a", "words": [[0, 10, 0]]})J")}}),
         t("カラオケ風テロップの設定が不正です")},
        {"karaoke word", withClip({{"karaoke", object(R"J({"color": "#ffd84a", "words": [[0, 10, 3], ["a", "b", 2]]})J")}}),
         {}},
        {"karaoke word of two", withClip({{"karaoke", object(R"J({"color": "#ffd84a", "words": [[0, 10]]})J")}}),
         t("カラオケ風テロップの設定が不正です")},
        {"karaoke 2001 words",
         withClip({{"karaoke", QJsonObject{{"color", "#ffd84a"}, {"words", repeated(QJsonArray{0, 1, 1}, 2001)}}}}),
         t("カラオケ風テロップの設定が不正です")},
        {"voiceEnhance 0.5", withClip({{"voiceEnhance", 0.5}}), {}},
        {"deesser 2", withClip({{"deesser", 2}}), t("音声の仕上げの設定が不正です")},
        {"gateThreshold 0", withClip({{"gateThreshold", 0}}), {}},
        {"gateThreshold -90", withClip({{"gateThreshold", -90}}), {}},
        {"gateThreshold 1", withClip({{"gateThreshold", 1}}), t("ノイズゲートの設定が不正です")},
        // 20.-24. LUT, colour match, removal, matte
        {"lutId", withClip({{"lutId", "l1"}}), {}},
        {"lutId empty", withClip({{"lutId", ""}}), t("LUTの参照先がありません")},
        {"lutId unknown", withClip({{"lutId", "zz"}}), t("LUTの参照先がありません")},
        {"colorMatch", withClip({{"colorMatch", QJsonArray{1, 1, 1, 0, 0, 0}}}), {}},
        {"colorMatch bounds", withClip({{"colorMatch", QJsonArray{0.2, 5, 5, -1, 1, 1}}}), {}},
        {"colorMatch gain 0.1", withClip({{"colorMatch", QJsonArray{0.1, 1, 1, 0, 0, 0}}}), t("色合わせの設定が不正です")},
        {"colorMatch offset 1.5", withClip({{"colorMatch", QJsonArray{1, 1, 1, 0, 0, 1.5}}}), t("色合わせの設定が不正です")},
        {"colorMatch of five", withClip({{"colorMatch", QJsonArray{1, 1, 1, 0, 0}}}), t("色合わせの設定が不正です")},
        {"colorMatch with text", withClip({{"colorMatch", QJsonArray{1, 1, 1, 0, 0, "0"}}}), t("色合わせの設定が不正です")},
        {"colorMatch null", withClip({{"colorMatch", QJsonValue::Null}}), t("色合わせの設定が不正です")},
        {"removal", withClip({{"removal", object(R"J({"assetId": "clean", "start": 0, "end": 5, "fps": 30, "backends": 1})J")}}),
         {}},
        {"removal on an image clip",
         withClip({{"type", "image"}, {"assetId", "a3"}, {"removal", object(R"J({"assetId": "clean", "start": 0, "end": 5, "fps": 30})J")}}),
         t("物体消去の設定が不正です")},
        {"removal of an audio asset", withClip({{"removal", object(R"J({"assetId": "a2", "start": 0, "end": 5, "fps": 30})J")}}),
         t("物体消去の設定が不正です")},
        {"removal fps 0", withClip({{"removal", object(R"J({"assetId": "clean", "start": 0, "end": 5, "fps": 0})J")}}),
         t("物体消去の設定が不正です")},
        {"removal fps 1201", withClip({{"removal", object(R"J({"assetId": "clean", "start": 0, "end": 5, "fps": 1201})J")}}),
         t("物体消去の設定が不正です")},
        {"removal of no length", withClip({{"removal", object(R"J({"assetId": "clean", "start": 5, "end": 5, "fps": 30})J")}}),
         t("物体消去の設定が不正です")},
        {"removal end beyond 1e8",
         withClip({{"removal", object(R"J({"assetId": "clean", "start": 0, "end": 100000001, "fps": 30})J")}}),
         t("物体消去の設定が不正です")},
        {"removal without start", withClip({{"removal", object(R"J({"assetId": "clean", "end": 5, "fps": 30})J")}}),
         t("物体消去の設定が不正です")},
        {"matteId", withClip({{"matteId", "m1"}, {"matteMode", "background"}}), {}},
        {"matteId unknown", withClip({{"matteId", "zz"}}), t("人物マスクの参照先がありません")},
        {"matteMode Person", withClip({{"matteMode", "Person"}}), t("人物マスクの設定が不正です")},
        {"lut before colour match", withClip({{"lutId", "zz"}, {"colorMatch", 1}}), t("LUTの参照先がありません")},
        {"colour match before removal", withClip({{"colorMatch", 1}, {"removal", 1}}), t("色合わせの設定が不正です")},
        {"removal before matte", withClip({{"removal", 1}, {"matteId", "zz"}}), t("物体消去の設定が不正です")},
        {"matteId before matteMode", withClip({{"matteId", "zz"}, {"matteMode", "x"}}), t("人物マスクの参照先がありません")},
        // 25.-27. reframe, multicam, text loop
        {"reframe smoothing 90", withClip({{"reframe", object(R"J({"trackId": "t", "smoothing": 90})J")}}), {}},
        {"reframe smoothing 91", withClip({{"reframe", object(R"J({"trackId": "t", "smoothing": 91})J")}}),
         t("リフレームの設定が不正です")},
        {"reframe smoothing 45.5", withClip({{"reframe", object(R"J({"trackId": "t", "smoothing": 45.5})J")}}), {}},
        {"reframe without track", withClip({{"reframe", object(R"J({"smoothing": 3})J")}}), t("リフレームの設定が不正です")},
        {"multicam angle 2 of 3", multicam(R"J({"angle": 2, "audio": 0})J"), {}},
        {"multicam angle 3 of 3", multicam(R"J({"angle": 3, "audio": 0})J"), t("マルチカムの設定が不正です")},
        {"multicam without audio", multicam(R"J({"angle": 1})J"), t("マルチカムの設定が不正です")},
        {"multicam of one angle", multicam(R"J({"angle": 0, "audio": 0})J", 1), t("マルチカムの設定が不正です")},
        {"multicam on a video clip", withClip({{"compositionId", "main"}, {"multicam", object(R"J({"angle": 0, "audio": 0})J")}}),
         t("マルチカムの設定が不正です")},
        {"textLoop wave", withClip({{"textLoop", "wave"}}), {}},
        {"textLoop spin", withClip({{"textLoop", "spin"}}), t("文字の動きが不正です")},
        // 28.-29. plugins and animation offset
        {"four plugins", plugins(4, object(R"J({"id": "blur-2", "params": [1000000, -1000000]})J")), {}},
        {"five plugins", plugins(5, object(R"J({"id": "blur-2"})J")), t("プラグインのエフェクトは1つのクリップに4つまでです")},
        {"plugin id of one character", plugins(1, object(R"J({"id": "a"})J")), t("プラグインのIDが不正です")},
        {"plugin id with a capital", plugins(1, object(R"J({"id": "Blur"})J")), t("プラグインのIDが不正です")},
        {"plugin id of 41", plugins(1, QJsonObject{{"id", letters(41)}}), t("プラグインのIDが不正です")},
        // "$" alone would also match before a final line feed.
        {"plugin id with a final line feed", plugins(1, QJsonObject{{"id", "blur-2\n"}}), t("プラグインのIDが不正です")},
        {"plugin id of two with a final line feed", plugins(1, QJsonObject{{"id", "ab\n"}}), t("プラグインのIDが不正です")},
        {"plugin param 1000001", plugins(1, object(R"J({"id": "glow", "params": [1000001]})J")), t("プラグインの設定が不正です")},
        {"plugin of nine params", plugins(1, QJsonObject{{"id", "glow"}, {"params", nineParams}}),
         t("プラグインの設定が不正です")},
        {"plugin param as text", plugins(1, object(R"J({"id": "glow", "params": ["1"]})J")), t("プラグインの設定が不正です")},
        {"animationOffset -1", withClip({{"animationOffset", -1}}), t("アニメーション開始位置が不正です")},
        {"animationOffset 2.5 reads 0", withClip({{"animationOffset", 2.5}}), {}},
        // Bounded by the frame limit: a frame plus the offset stays in 32 bits.
        {"animationOffset at the last frame", withClip({{"animationOffset", Studio::kLastFrame}}), {}},
        {"animationOffset beyond the last frame", withClip({{"animationOffset", Studio::kMaxFrames}}),
         t("アニメーション開始位置が不正です")},
        {"animationOffset 2147483647", withClip({{"animationOffset", 2147483647}}), t("アニメーション開始位置が不正です")},
        // 30.-32. params, keyframes, expressions
        {"default params", withClip({{"params", Studio::defaultParams()}}), {}},
        {"opacity 1.5", withClip({{"params", object(R"J({"opacity": 1.5})J")}}), QStringLiteral("パラメーターの範囲外: opacity")},
        {"opacity as text", withClip({{"params", object(R"J({"opacity": "1"})J")}}), QStringLiteral("パラメーターの範囲外: opacity")},
        {"param foo", withClip({{"params", object(R"J({"foo": 1})J")}}), QStringLiteral("未対応のパラメーター: foo")},
        {"params in key order", withClip({{"params", object(R"J({"zzz": 1, "blur": 100})J")}}),
         QStringLiteral("パラメーターの範囲外: blur")},
        {"keyframes", withClip({{"keyframes", object(R"J({"opacity": [{"frame": 0, "value": 1, "easing": "wobble"}, {"frame": 10, "value": 0}]})J")}}),
         {}},
        {"keyframes at 0, 10, 10",
         withClip({{"keyframes", object(R"J({"x": [{"frame": 0, "value": 1}, {"frame": 10, "value": 0}, {"frame": 10, "value": 0}]})J")}}),
         t("キーフレームが不正です")},
        {"keyframe at -1", withClip({{"keyframes", object(R"J({"x": [{"frame": -1, "value": 1}]})J")}}), t("キーフレームが不正です")},
        {"keyframe out of range", withClip({{"keyframes", object(R"J({"opacity": [{"frame": 0, "value": 2}]})J")}}),
         t("キーフレームが不正です")},
        {"keyframe without value", withClip({{"keyframes", object(R"J({"opacity": [{"frame": 0}]})J")}}), t("キーフレームが不正です")},
        {"keyframes foo", withClip({{"keyframes", object(R"J({"foo": []})J")}}), t("キーフレームの項目が不正です")},
        {"keyframes not a list", withClip({{"keyframes", object(R"J({"x": 5})J")}}), {}},
        {"params before keyframes", withClip({{"params", object(R"J({"foo": 1})J")}, {"keyframes", object(R"J({"foo": []})J")}}),
         QStringLiteral("未対応のパラメーター: foo")},
        {"expressions", withClip({{"expressions", object(R"J({"x": "value + sin(time * 2 * pi) * 100", "opacity": "value * smoothstep(0, 1, time)"})J")}}),
         {}},
        {"expressions on audio, empty", withClip({{"type", "audio"}, {"assetId", "a2"}, {"expressions", QJsonObject{}}}),
         t("数式の設定が不正です")},
        {"expressions list", withClip({{"expressions", QJsonArray{}}}), t("数式の設定が不正です")},
        {"expressions 65", withClip({{"expressions", manyExpressions}}), t("数式の項目が多すぎます")},
        {"expression on volume", withClip({{"expressions", object(R"J({"volume": "1"})J")}}), QStringLiteral("数式が不正です：volume")},
        {"expression faulty", withClip({{"expressions", object(R"J({"x": "value +"})J")}}), QStringLiteral("数式が不正です：x")},
        {"expression number", withClip({{"expressions", object(R"J({"y": 5})J")}}), QStringLiteral("数式が不正です：y")},
        {"expression over 1024", withClip({{"expressions", QJsonObject{{"x", QString(1025, u'1')}}}}),
         QStringLiteral("数式が不正です：x")},
        {"runtime fault compiles", withClip({{"expressions", object(R"J({"x": "1/0"})J")}}), {}},
        {"unknown clip keys", withClip({{"name", 5}, {"linkId", 1}, {"font", QJsonArray{}}}),
         {}},
    };
}

// Tests curves that map timeline frames to seconds of the source. The speed of a piece is its
// change in seconds times the frame rate, divided by its change in frames: from (0, 0) to (30, 8)
// at 30 fps that is 8 * 30 / 30 = 8, the fastest allowed.
inline Fixtures timeRemapFixtures()
{
    // Due as soon as the key is present on an image or text clip, even when the list is empty or
    // the value is not a list, so the clip's type is looked at before the curve.
    const QString kind = text("タイムリマップは動画・音声で使用してください");
    // Covers a value that is not a list, a number of points outside 2 to 128, and an asset of
    // unknown length such as a5, for which there would be no upper bound to hold the seconds
    // against.
    const QString shape = text("時間カーブは2〜128点、長さの分かる素材を指定してください");
    // Covers frames that do not rise, are fractional, negative or beyond the frame limit, seconds
    // past the end of the asset, and points that lack a field or are not objects. Equal frames
    // must be caught here, since a piece of zero frames has no speed to judge.
    const QString order = text("時間カーブのフレーム順、または素材の秒数が範囲外です");
    // Equal seconds give speed 0, which is allowed as a hold, yet speeds between 0 and 0.1 are
    // not: 0.05 seconds over 30 frames is refused. Running backwards is fine, as from second 2 to
    // second 1.
    const QString speed = text("区間の速度は停止、または正逆0.1〜8倍にしてください");
    QJsonArray p129;
    // Frame i at i / 30 seconds is speed 1 at the base rate, and the last point, 128 / 30 or about
    // 4.27 seconds, lies well inside the 10 seconds of a1. That leaves the number of points as the
    // one thing to refuse.
    for (int i = 0; i < 129; ++i)
        p129.append(QJsonObject{{"frame", i}, {"seconds", i / 30.0}});
    // The same curve without its last point, which puts it exactly on the limit of 128.
    QJsonArray p128 = p129;
    p128.removeLast();
    // The seconds may pass the asset's length by a tiny amount: 10 + 1e-8 is accepted and 10 +
    // 1e-6 is not, so a tolerance has to lie between these. Each piece is judged, not just the
    // first: (0, 0), (30, 1), (60, 9.9) starts at speed 1 and then runs at 8.9. An unknown asset
    // is reported ahead of a faulty curve.
    return {
        {"image clip, even empty", remapped({}, "image", "a3"), kind},
        {"text clip", withClip({{"type", "text"}, {"timeRemap", 5}}, {"assetId"}), kind},
        {"asset without duration", remapped(points({{0, 0}, {30, 1}}), "video", "a5"), shape},
        {"not a list", withClip({{"timeRemap", "x"}}), shape},
        {"one point", remapped(points({{0, 0}})), shape},
        {"128 points", remapped(p128), {}},
        {"129 points", remapped(p129), shape},
        {"speed 1", remapped(points({{0, 0}, {30, 1}})), {}},
        {"backwards at speed 1", remapped(points({{0, 2}, {30, 1}})), {}},
        {"hold", remapped(points({{0, 1}, {30, 1}})), {}},
        {"speed 0.1", remapped(points({{0, 0}, {30, 0.1}})), {}},
        {"speed 8", remapped(points({{0, 0}, {30, 8}})), {}},
        {"speed 0.05", remapped(points({{0, 0}, {30, 0.05}})), speed},
        {"speed 9", remapped(points({{0, 0}, {30, 9}})), speed},
        {"audio clip", remapped(points({{0, 0}, {60, 2}}), "audio", "a2"), {}},
        {"frames 0 and 0", remapped(points({{0, 0}, {0, 1}})), order},
        {"frame 2.5", remapped(points({{0, 0}, {2.5, 0.1}})), order},
        {"first frame -1", remapped(points({{-1, 0}, {30, 1}})), order},
        {"frame beyond the frame limit", remapped(points({{0, 0}, {Studio::kMaxFrames + 1.0, 9}})), order},
        {"seconds length + 1e-8", remapped(points({{0, 9}, {30, 10 + 1e-8}})), {}},
        {"seconds length + 1e-6", remapped(points({{0, 9}, {30, 10 + 1e-6}})), order},
        {"point without seconds", remapped({QJsonObject{{"frame", 0}}, QJsonObject{{"frame", 30}, {"seconds", 1}}}), order},
        {"point not an object", remapped({5, QJsonObject{{"frame", 30}, {"seconds", 1}}}), order},
        {"fault in the second piece", remapped(points({{0, 0}, {30, 1}, {60, 9.9}})), speed},
        {"asset before remap", withClip({{"assetId", "zz"}, {"timeRemap", 5}}), text("素材の参照先がありません")},
    };
}

// Covers how compositions may show one another. Depth is counted from "main": eight levels beneath
// it pass and nine do not. A loop gets the same message as excessive depth.
inline Fixtures nestingFixtures()
{
    const QString nesting = text("合成の循環参照、または8階層を超える入れ子です");
    // The shortest loop there is: a clip in "main" that shows "main".
    QJsonObject selfShown = withClips({compositionClip("self", "main")});
    // a and b show each other while "main" is empty and leads to neither. A search that started
    // from "main" alone would miss this loop, so the expected message calls for looking at the
    // other compositions too.
    QJsonObject cycle = withCompositions({{"main", composition()},
                                          {"a", composition({compositionClip("ab", "b")})},
                                          {"b", composition({compositionClip("ba", "a")})}});
    // Copy of the self-showing document that gets a second fault below; selfShown itself stays as
    // it is for its own row.
    QJsonObject selfAndMotion = selfShown;
    {
        // toObject and toArray return copies, so the change is made in the innermost list and
        // written back outwards: clips into main, main into comps, comps into the document. If one
        // of these writes were left out, the loop would remain the sole fault and the row would
        // get the nesting message.
        QJsonObject comps = selfAndMotion["compositions"].toObject();
        QJsonObject main = comps["main"].toObject();
        QJsonArray clips = main["clips"].toArray();
        // A number where a list belongs. The clip is otherwise the valid base clip, so it gets
        // through the clip rules and fails once motion data is examined, which has to happen
        // before the nesting check.
        clips.append(clipWith({{"id", "tracked"}, {"motionTracks", 5}}));
        main["clips"] = clips;
        comps["main"] = main;
        selfAndMotion["compositions"] = comps;
    }
    // Showing one composition twice is no loop, so a check must tell "seen before" from "still
    // being followed". The fan-out is valid as well, but a search that walked each of its
    // 100,000,000 paths anew would take far too long, while one that remembers finished
    // compositions handles 81 of them.
    return {
        {"eight levels below main", nestedChain(8), {}},
        {"nine levels below main", nestedChain(9), nesting},
        {"a composition showing itself", selfShown, nesting},
        {"a cycle beside main", cycle, nesting},
        {"motion data before nesting", selfAndMotion,
         text("トラッキングデータが不正、または保存上限（合計120000フレーム）を超えています")},
        {"same composition shown twice", withCompositions({{"main", composition({compositionClip("x1", "inner"),
                                                                                  compositionClip("x2", "inner")})},
                                                           {"inner", composition()}}),
         {}},
        {"fan-out of width 10 over 8 levels", fanOut(10), {}},
    };
}

// Holds the order of checks across different parts of a document. QJsonObject keeps its keys
// sorted, so compositions are met as a, main, z however they are written here, and the rows expect
// one composition's markers and clips to be dealt with before the next composition begins.
inline Fixtures orderFixtures()
{
    // The number 5 is not an object and so draws the marker message; the rest of the composition
    // is valid. It is stored under "a" or "z" to place it before or after "main".
    const QJsonObject badMarkerComposition = merged(composition(), {{"markers", QJsonArray{5}}});
    // The clip keeps its valid id and asset, which leaves the colour as its one fault.
    const QJsonObject badClipMain = composition({clipWith({{"color", "nope"}})});
    // This clip keeps the id v1 as well, so next to another base clip it also makes a duplicate
    // id. The parent message is expected ahead of that and ahead of the other clip's colour.
    QJsonObject orphan = baseClip();
    orphan["parentBinding"] = object(R"J({"clipId": "gone", "reference": {"x": 0, "y": 0, "scale": 1, "rotation": 0}})J");
    QJsonObject badTrackComposition = composition();
    // An empty track list breaks the shape rule of a composition. Under the key "zz" it comes
    // after "main", so the clip fault in "main" has to be reported first.
    badTrackComposition["tracks"] = QJsonArray{};
    // In the duplicate id row, "a" is met first and takes v1; the clip in "main" is then the
    // repeat, and since the id is checked before the colour, its bad colour goes unmentioned.
    // Taken together the rows put root fields before assets, mattes before compositions, and a
    // clip's own rules before motion data. The same motion record is refused on an image clip and
    // accepted on a video clip, so it is the clip's type that decides.
    return {
        {"marker of 'a' before clip of main", withCompositions({{"main", badClipMain}, {"a", badMarkerComposition}}),
         text("マーカーが不正です")},
        {"clip of main before marker of 'z'", withCompositions({{"main", badClipMain}, {"z", badMarkerComposition}}),
         text("クリップの色が不正です")},
        {"clip of main before tracks of 'zz'", withCompositions({{"main", badClipMain}, {"zz", badTrackComposition}}),
         text("クリップの色が不正です")},
        {"duplicate id reported in the later composition",
         withCompositions({{"main", composition({clipWith({{"color", "nope"}})})},
                           {"a", composition({baseClip()})}}),
         text("クリップIDが重複しています")},
        {"parent binding before the clips", withClips({clipWith({{"color", "nope"}}), orphan}),
         text("親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。")},
        {"clip before motion data", withClips({clipWith({{"color", "nope"}, {"motionTracks", 5}})}),
         text("クリップの色が不正です")},
        {"root before assets", withRoot({{"background", ""}, {"assets", QJsonArray{QJsonObject{}}}}),
         text("背景色が不正です")},
        {"mattes before compositions", withRoot({{"mattes", QJsonArray{1}}}, {"compositions"}),
         text("人物マスクの設定が不正です")},
        {"motion track on an image clip",
         withClip({{"type", "image"}, {"assetId", "a3"}, {"motionTracks", QJsonArray{validTrackRecord()}}}),
         text("トラッキングデータが不正、または保存上限（合計120000フレーム）を超えています")},
        {"motion track on a video clip", withClip({{"motionTracks", QJsonArray{validTrackRecord()}}}), {}},
        {"privacy message passes through", withClip({{"privacy", 5}}),
         text("モザイク・ぼかしの設定が不正です（1クリップ8か所まで）")},
    };
}

} // namespace validatefixtures
#endif
