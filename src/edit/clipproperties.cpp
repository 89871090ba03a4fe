/*
 * Writes single clip properties, numeric parameters and named presets into clips, plus one
 * document-wide switch. Requests are checked against fixed names and ranges first, and one that
 * fails leaves the document untouched. The rest of the clip edits go through the session's
 * editClip, whose callback changes a clip object in place. The helpers read a nested object such
 * as params or keyframes, change that copy and store it back, so an edit is lost without the final
 * store.
 */
#include "edit/timeline.h"

#include "document/assetview.h"
#include "document/clipnames.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/keyframeview.h"
#include "document/linkedclips.h"
#include "document/lutpath.h"
#include "document/params.h"
#include "edit/cliplist.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QColor>
#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readText;
using namespace timelinemessages;

constexpr int kMaxTextLength = 16384;
constexpr double kMinSpeed = 0.1;
constexpr double kMaxSpeed = 8;
constexpr int kMaxShapeSide = 4096;

// The clip keys setClipProperty writes, in their published order.
const QStringList& propertyNames()
{
    static const QStringList names{
        "name", "text", "color", "outlineColor", "font", "bold", "italic", "textAlign", "shapeWidth",
        "shapeHeight", "keyColor", "speed", "muted", "outline2Color", "shadowColor", "plateColor", "denoise",
        "voiceEnhance", "deesser", "gateThreshold", "lutId", "matteMode", "blendMode", "effectOrder", "effectsOff",
        "curves", "maskInvert", "textLoop", "particleStyle", "plugins"};
    return names;
}

// A colour variant is stored as its colour text; everything else as JSON.
QJsonValue jsonOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QColor) {
        const QColor color = value.value<QColor>();
        // Opaque colours are stored as #rrggbb, others with alpha in front: half-transparent red
        // becomes #80ff0000.
        return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    }
    return QJsonValue::fromVariant(value);
}

// A finite number the variant holds, or converts to; false for anything else.
bool numberOf(const QVariant& value, double* number)
{
    bool ok = false;
    *number = value.toDouble(&ok);
    return ok && std::isfinite(*number);
}

bool hasTimeRemap(const QJsonObject& clip)
{
    return ClipView(clip).hasTimeRemap();
}

// The clip comes by value, so the caller has to assign the result back, as chromaKey does.
QJsonObject withoutKeyframes(QJsonObject clip, std::initializer_list<const char*> names)
{
    QJsonObject keyframes = ClipView(clip).keyframes();
    for (const char* name : names)
        keyframes.remove(QLatin1String(name));
    ClipView::setKeyframes(clip, keyframes);
    return clip;
}

// Merges into the stored params: parameters that are not listed keep their values. Nothing is
// clamped here, unlike in setParams.
void setParamValues(QJsonObject& clip, std::initializer_list<std::pair<const char*, double>> values)
{
    QJsonObject params = ClipView(clip).params();
    for (const auto& [name, value] : values)
        params[QLatin1String(name)] = value;
    ClipView::setParams(clip, params);
}

// A key {frame o + offset, value, easing} for each entry, in rising offset order.
void setKeys(QJsonObject& clip, const char* name, const QList<std::tuple<int, double, const char*>>& keys)
{
    // Stored key frames include the clip's animation offset: with an offset of 10, a key for the
    // clip's first frame is stored at 10.
    const int offset = ClipView(clip).animationOffset();
    QJsonArray list;
    for (const auto& [at, value, easing] : keys) {
        list.append(QJsonObject{{KeyframeView::kFrame, offset + at},
                                {KeyframeView::kValue, value},
                                {KeyframeView::kEasing, QLatin1String(easing)}});
    }
    QJsonObject keyframes = ClipView(clip).keyframes();
    // The new list replaces all keys of this parameter; keys of other parameters stay.
    keyframes[QLatin1String(name)] = list;
    ClipView::setKeyframes(clip, keyframes);
}

// Opacity 0 to 1 to 0 over the clip, at most 15 frames each way.
void fadeKeys(QJsonObject& clip)
{
    const int d = cliplist::durationOf(clip);
    const int g = d - 1;
    QMap<int, double> values;
    if (d > 2) {
        // For d = 40, g is 39 and h is 15, so frames 0, 15, 24 and 39 hold 0, 1, 1, 0. For d = 3
        // both middle keys fall on frame 1, and the map keeps one. The map also yields the rising
        // order setKeys expects.
        const int h = std::min(g / 2, 15);
        values[0] = 0;
        values[g] = 0;
        values[h] = 1;
        values[d - h - 1] = 1;
    } else if (d == 2) {
        // Two frames leave no room for a rise, so the clip only fades out.
        values[0] = 1;
        values[1] = 0;
    } else {
        values[0] = 1;
    }
    QList<std::tuple<int, double, const char*>> keys;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        keys.append({it.key(), it.value(), "easeInOut"});
    setKeys(clip, "opacity", keys);
}

void chromaKey(QJsonObject& clip, const char* color)
{
    ClipView::setKeyColor(clip, QLatin1String(color));
    setParamValues(clip, {{"chroma", 0.35}, {"chromaSoftness", 0.12}, {"chromaSpill", 0.5}});
    // Keys on these three parameters go too, so no older animation remains beside the fixed values
    // just written.
    clip = withoutKeyframes(clip, {"chroma", "chromaSoftness", "chromaSpill"});
}

// The looks and motions applyPreset offers, by name.
const QMap<QString, std::function<void(QJsonObject&)>>& presets()
{
    static const QMap<QString, std::function<void(QJsonObject&)>> table{
        {"cinema", [](QJsonObject& c) {
             setParamValues(c, {{"contrast", 1.16}, {"saturation", 0.8}, {"temperature", 0.3}, {"vignette", 0.4}});
         }},
        {"mono", [](QJsonObject& c) { setParamValues(c, {{"saturation", 0}, {"contrast", 1.15}}); }},
        {"glow", [](QJsonObject& c) { setParamValues(c, {{"glow", 0.8}}); }},
        {"soft", [](QJsonObject& c) { setParamValues(c, {{"blur", 4}, {"glow", 0.2}}); }},
        {"circle", [](QJsonObject& c) { setParamValues(c, {{"mask", 1}, {"feather", 0.3}}); }},
        {"chroma", [](QJsonObject& c) { setParamValues(c, {{"chroma", 0.35}}); }},
        {"chroma-green", [](QJsonObject& c) { chromaKey(c, "#00ff00"); }},
        {"chroma-blue", [](QJsonObject& c) { chromaKey(c, "#0000ff"); }},
        {"chroma-off", [](QJsonObject& c) {
             // Only chroma itself is zeroed and loses its keys; the key colour, softness and spill
             // stay stored for later use.
             setParamValues(c, {{"chroma", 0}});
             c = withoutKeyframes(c, {"chroma"});
         }},
        {"fade", fadeKeys},
        {"slide", [](QJsonObject& c) {
             const int d = cliplist::durationOf(c);
             QList<std::tuple<int, double, const char*>> keys;
             // A one-frame clip gets just the key at 0, the resting position. Otherwise y runs
             // from 180 to 0 by frame 24 or the last frame, whichever comes first: d = 10 gives
             // keys at 0 and 9.
             if (d > 1)
                 keys.append({0, 180, "easeOut"});
             keys.append({std::min(d - 1, 24), 0, "linear"});
             setKeys(c, "y", keys);
         }},
        {"zoom", [](QJsonObject& c) {
             const int d = cliplist::durationOf(c);
             QList<std::tuple<int, double, const char*>> keys{{0, 1, "easeInOut"}};
             // With one frame the end key would land on the start key's frame, so it is left out.
             if (d > 1)
                 keys.append({d - 1, 1.15, "linear"});
             setKeys(c, "scale", keys);
         }},
        {"reset", [](QJsonObject& c) {
             // Clears parameters, keys and expressions together. Properties stored on the clip
             // itself, such as name, text, key colour and speed, are not touched.
             ClipView::setParams(c, defaultParams());
             ClipView::setKeyframes(c, QJsonObject{});
             c.remove(ClipView::kExpressions);
         }},
    };
    return table;
}

} // namespace

// Refuses a bad name or value before any edit begins. The edit then stores the value as given and,
// for keys with rules of their own, corrects, removes or supplements it in the same callback. Most
// refusals are silent; only the time remap case notifies.
void Timeline::setClipProperty(const QString& id, const QString& name, const QVariant& value)
{
    if (!propertyNames().contains(name))
        return;
    const QJsonValue json = jsonOf(value);
    if (name.endsWith(QLatin1String("Color")) && !QColor::isValidColorName(readText(json)))
        return;
    // An empty id passes, because it is the request to take the key out further down. Any other id
    // has to resolve to a path among the document's LUTs.
    if (name == QLatin1String("lutId") && !readText(json).isEmpty()
        && lutPathIn(DocumentView(session.document()).luts(), readText(json)).isEmpty())
        return;
    if (name == QLatin1String("matteMode") && json != QJsonValue(QStringLiteral("person"))
        && json != QJsonValue(QStringLiteral("background")))
        return;
    if (name == QLatin1String("text") && readText(json).size() > kMaxTextLength)
        return;
    double number = 0;
    const bool numeric = numberOf(value, &number);
    const bool sized = name == ClipView::kShapeWidth || name == ClipView::kShapeHeight;
    const bool speed = name == ClipView::kSpeed;
    if ((speed || sized) && !numeric)
        return;
    if (speed) {
        const QJsonObject composition = session.composition();
        const QJsonArray clips = CompositionView(composition).clips();
        const qsizetype index = cliplist::indexOf(clips, id);
        if (index >= 0) {
            const QJsonObject clip = clips.at(index).toObject();
            // A constant speed is not set on a clip that has a time remap. With linked editing on,
            // a remap on the linked partner blocks the change as well.
            if (hasTimeRemap(clip) || (session.linkedEditing() && hasTimeRemap(linkedPartner(composition, clip)))) {
                session.notify(kSpeedWithRemap);
                return;
            }
        }
    }

    const double fps = session.fps();
    session.editClip(id, [&](QJsonObject& clip) {
        // Must be read before the next line overwrites the speed key, since the new length is
        // worked out from the old speed.
        const double oldSpeed = ClipView(clip).speed();
        clip[name] = json;
        if (name == QLatin1String("text")) {
            ClipView::setName(clip, nameFromText(readText(json)));
        } else if (speed) {
            const double newSpeed = std::clamp(number, kMinSpeed, kMaxSpeed);
            ClipView::setSpeed(clip, newSpeed);
            // The length is turned into seconds of source, capped by what the asset still has
            // after sourceIn, and divided by the new speed. At 30 fps, 120 frames at speed 1 use 4
            // s; speed 2 makes them 60 frames, and speed 0.5 makes them 240 if the asset is long
            // enough. An asset duration of 0 means no cap.
            double seconds = cliplist::durationOf(clip) / fps * oldSpeed;
            const QJsonObject asset = assetById(session.document(), ClipView(clip).assetId());
            const double assetSeconds = AssetView(asset).duration();
            if (assetSeconds > 0)
                seconds = std::min(seconds, std::max(0.0, assetSeconds - ClipView(clip).sourceIn()));
            // One frame always remains, even when sourceIn lies at or past the end of the asset.
            ClipView::setDuration(clip, int(std::max(1.0, std::round(fps * seconds / newSpeed))));
        } else if (sized) {
            // Replaces the raw value stored above with a whole side length: 0.4 becomes 1 and 5000
            // becomes 4096.
            clip[name] = int(std::clamp(std::round(number), 1.0, double(kMaxShapeSide)));
        } else if (name == ClipView::kDenoise) {
            // Zero or a value that is not a number removes the key, so "off" is stored as its
            // absence.
            if (numeric && number != 0)
                clip[name] = std::clamp(number, 0.0, 1.0);
            else
                clip.remove(name);
        } else if (name == QLatin1String("lutId") && readText(json).isEmpty()) {
            clip.remove(name);
        }
    }, true);
}

// Changes parameters of the selected clip. Unknown names and values that are not finite numbers
// are dropped, the others are clamped to their range, and no edit starts when nothing is left. For
// an animated parameter the key at the playhead is set along with the base value.
void Timeline::setParams(const QVariantMap& values)
{
    QList<std::pair<QString, double>> entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        double number = 0;
        if (!paramRanges().contains(it.key()) || !numberOf(it.value(), &number))
            continue;
        const QPair<double, double> range = paramRanges().value(it.key());
        entries.append({it.key(), std::clamp(number, range.first, range.second)});
    }
    if (entries.isEmpty())
        return;
    const int playhead = session.frame();
    session.editClip(session.selectedId(), [&](QJsonObject& clip) {
        QJsonObject params = ClipView(clip).params();
        QJsonObject keyframes = ClipView(clip).keyframes();
        // The playhead in the clip's key time: playhead 50, offset 5 and start 20 give 35. A
        // negative result becomes key frame 0.
        const int local = std::max<qint64>(
            0, qint64(playhead) + ClipView(clip).animationOffset() - cliplist::startOf(clip));
        for (const auto& [name, value] : entries) {
            params[name] = value;
            QJsonArray keys = readList(keyframes.value(name));
            // A parameter without keys is not animated, so the base value is enough and no first
            // key is made.
            if (keys.isEmpty())
                continue;
            bool found = false;
            for (auto key = keys.begin(); key != keys.end(); ++key) {
                QJsonObject record = key->toObject();
                // The -1 cannot equal local, which is at least 0, so a key that yields it is never
                // overwritten.
                if (KeyframeView(record).wholeFrame(-1) != local)
                    continue;
                KeyframeView::setValue(record, value);
                *key = record;
                found = true;
            }
            if (!found)
                keys.append(QJsonObject{
                    {KeyframeView::kFrame, local}, {KeyframeView::kValue, value}, {KeyframeView::kEasing, "linear"}});
            // An added key may belong in the middle of the list. The stable sort keeps keys on the
            // same frame in their stored order.
            QList<QJsonValue> sorted(keys.begin(), keys.end());
            std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
                return readInt(a.toObject().value(KeyframeView::kFrame), 0)
                       < readInt(b.toObject().value(KeyframeView::kFrame), 0);
            });
            QJsonArray ordered;
            for (const QJsonValue& key : sorted)
                ordered.append(key);
            keyframes[name] = ordered;
        }
        ClipView::setParams(clip, params);
        ClipView::setKeyframes(clip, keyframes);
    }, true);
}

void Timeline::applyPreset(const QString& preset)
{
    const auto apply = presets().constFind(preset);
    if (apply == presets().cend())
        return;
    const QJsonObject selected = session.selectedClip();
    // The prefix covers every chroma preset, including the one that turns the key off; a sound
    // clip gets a message instead.
    if (preset.startsWith(QLatin1String("chroma")) && ClipView(selected).type() == QLatin1String("audio")) {
        session.notify(kKeyNeedsPicture);
        return;
    }
    session.editClip(session.selectedId(), *apply, true);
}

void Timeline::setParam(const QString& name, double value)
{
    setParams(QVariantMap{{name, value}});
}

void Timeline::setLinearBlending(bool value)
{
    // Setting the value it already has would otherwise leave an undo step that changes nothing.
    if (DocumentView(session.document()).linearBlending() == value)
        return;
    session.change([&] {
        // The undo state is taken before the document is edited, the same order commitComposition
        // uses. False is stored by removing the key, so a document with blending switched off
        // again carries no trace of it.
        session.pushUndo();
        if (value)
            session.editDocument().insert(DocumentView::kLinearBlending, true);
        else
            session.editDocument().remove(DocumentView::kLinearBlending);
        session.markChanged();
    }, EditSession::Check::Trusted);
}

} // namespace Studio
