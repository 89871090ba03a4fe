// Clip properties, parameters with keys at the playhead, presets and track settings.

#include "document/params.h"
#include "edit/timelinefixtures.h"

#include <QColor>
#include <QTest>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// Reads the keys of one parameter. A clip without "keyframes", or without a list under that name,
// yields an empty array, because QJsonObject::value gives an undefined value there and its
// conversions fall back to empty ones.
QJsonArray keyList(const QJsonObject& clip, const QString& name)
{
    return clip.value("keyframes").toObject().value(name).toArray();
}

// "frame:value:easing" of each key, for comparing whole key lists at a glance.
QStringList spelled(const QJsonArray& keys)
{
    QStringList list;
    for (const QJsonValue& value : keys) {
        const QJsonObject key = value.toObject();
        list.append(QStringLiteral("%1:%2:%3")
                        .arg(key.value("frame").toInt())
                        .arg(key.value("value").toDouble())
                        .arg(key.value("easing").toString()));
    }
    return list;
}

// The id matches the "lutId" row that expects its value to be stored.
QJsonObject lutDocumentEntry()
{
    return QJsonObject{{"id", "look"}, {"name", "look"}, {"path", "/luts/look.cube"}};
}

} // namespace

// Each test builds a Bench around a few clips, makes one or more calls on its timeline, and then
// reads three things back: the clip or track as stored in the document, the session's message, and
// the size of the undo stack. The stack is checked because a call that changes nothing must leave
// no step behind, while a call that changes several values at once must leave a single one. The
// _data slots feed their rows to the slot of the same name without the suffix.
class TestClipProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("stored");
        // The third column has three meanings. An undefined value says the clip must stay as it
        // was, a null says the key must be gone, and anything else is the value expected in the
        // document.
        const QJsonValue unchanged(QJsonValue::Undefined);
        const QJsonValue removed(QJsonValue::Null);
        QTest::newRow("name") << "name" << QVariant("ラベル") << QJsonValue("ラベル");
        QTest::newRow("text") << "text" << QVariant("こんにちは") << QJsonValue("こんにちは");
        // An overlong text is refused as a whole; it is not cut down to a permitted length.
        QTest::newRow("text too long") << "text" << QVariant(QString(16385, QLatin1Char('x'))) << unchanged;
        QTest::newRow("color") << "color" << QVariant("#ff0000") << QJsonValue("#ff0000");
        // A QColor is turned into its hexadecimal name: 64, 128 and 255 are 40, 80 and ff.
        QTest::newRow("color as a colour") << "color" << QVariant(QColor(64, 128, 255)) << QJsonValue("#4080ff");
        QTest::newRow("outlineColor") << "outlineColor" << QVariant("#102030") << QJsonValue("#102030");
        QTest::newRow("outlineColor not a colour") << "outlineColor" << QVariant("nope") << unchanged;
        QTest::newRow("font") << "font" << QVariant("Noto Sans") << QJsonValue("Noto Sans");
        QTest::newRow("bold") << "bold" << QVariant(false) << QJsonValue(false);
        QTest::newRow("italic") << "italic" << QVariant(true) << QJsonValue(true);
        QTest::newRow("textAlign") << "textAlign" << QVariant(2) << QJsonValue(2);
        // Numbers out of range are clamped rather than refused: 10000 ends as 4096, and 0 in the
        // next row ends as 1. Text that is no number leaves the clip alone, as the shapeHeight row
        // shows.
        QTest::newRow("shapeWidth high") << "shapeWidth" << QVariant(10000) << QJsonValue(4096);
        QTest::newRow("shapeWidth 0") << "shapeWidth" << QVariant(0) << QJsonValue(1);
        QTest::newRow("shapeHeight") << "shapeHeight" << QVariant(300) << QJsonValue(300);
        QTest::newRow("shapeHeight text") << "shapeHeight" << QVariant("tall") << unchanged;
        QTest::newRow("keyColor") << "keyColor" << QVariant("#0000ff") << QJsonValue("#0000ff");
        QTest::newRow("keyColor not a colour") << "keyColor" << QVariant("greenish") << unchanged;
        QTest::newRow("speed high") << "speed" << QVariant(20) << QJsonValue(8);
        // Speed has a lower bound above zero, because the clip's length is divided by it.
        QTest::newRow("speed 0") << "speed" << QVariant(0) << QJsonValue(0.1);
        QTest::newRow("muted") << "muted" << QVariant(true) << QJsonValue(true);
        // A named colour is accepted and stored as it was given, without being rewritten as a
        // hexadecimal one.
        QTest::newRow("outline2Color") << "outline2Color" << QVariant("red") << QJsonValue("red");
        QTest::newRow("shadowColor") << "shadowColor" << QVariant("#80000000") << QJsonValue("#80000000");
        QTest::newRow("plateColor not a colour") << "plateColor" << QVariant("") << unchanged;
        QTest::newRow("denoise high") << "denoise" << QVariant(1.5) << QJsonValue(1);
        // Zero removes the key instead of storing 0. The clip in everyKey starts with a denoise of
        // 0.5, so there is something to remove.
        QTest::newRow("denoise 0") << "denoise" << QVariant(0) << removed;
        QTest::newRow("voiceEnhance") << "voiceEnhance" << QVariant(0.4) << QJsonValue(0.4);
        QTest::newRow("deesser") << "deesser" << QVariant(0.3) << QJsonValue(0.3);
        QTest::newRow("gateThreshold") << "gateThreshold" << QVariant(-40) << QJsonValue(-40);
        QTest::newRow("lutId") << "lutId" << QVariant("look") << QJsonValue("look");
        // An id that the document's list of tables lacks is ignored, and the clip keeps the "old"
        // it started with.
        QTest::newRow("lutId unknown") << "lutId" << QVariant("other") << unchanged;
        QTest::newRow("lutId empty") << "lutId" << QVariant("") << removed;
        QTest::newRow("matteMode") << "matteMode" << QVariant("background") << QJsonValue("background");
        // An empty mode is ignored, unlike an empty lutId, which removes its key.
        QTest::newRow("matteMode empty") << "matteMode" << QVariant("") << unchanged;
        QTest::newRow("blendMode") << "blendMode" << QVariant("screen") << QJsonValue("screen");
        // Lists and maps arrive as QVariantList and QVariantMap, the form QML hands over, and must
        // come out as JSON arrays and objects with their order and nesting kept.
        QTest::newRow("effectOrder") << "effectOrder" << QVariant(QVariantList{"grade", "lut"})
                                     << QJsonValue(QJsonArray{"grade", "lut"});
        QTest::newRow("effectsOff") << "effectsOff" << QVariant(QVariantList{"vignette"})
                                    << QJsonValue(QJsonArray{"vignette"});
        QTest::newRow("curves") << "curves"
                                << QVariant(QVariantMap{{"red", QVariantList{QVariantList{0, 0}, QVariantList{0.5, 0.6},
                                                                             QVariantList{1, 1}}}})
                                << QJsonValue(QJsonObject{{"red", QJsonArray{QJsonArray{0, 0}, QJsonArray{0.5, 0.6},
                                                                              QJsonArray{1, 1}}}});
        QTest::newRow("maskInvert") << "maskInvert" << QVariant(true) << QJsonValue(true);
        QTest::newRow("textLoop") << "textLoop" << QVariant("wave") << QJsonValue("wave");
        QTest::newRow("particleStyle") << "particleStyle" << QVariant("bokeh") << QJsonValue("bokeh");
        QTest::newRow("plugins") << "plugins" << QVariant(QVariantList{QVariantMap{{"id", "warp"}}})
                                 << QJsonValue(QJsonArray{QJsonObject{{"id", "warp"}}});
        // Opacity is a parameter that can carry keys and goes through setParam, so this call must
        // not write it beside the clip's properties.
        QTest::newRow("opacity is no property") << "opacity" << QVariant(0.5) << unchanged;
    }
    void everyKey()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, stored);
        // The clip starts with a lutId and a denoise so that the rows that remove a key, and the
        // row with an unknown id, have an earlier value to act on.
        Bench b({clip("t", "text", 2, 0, 60, {{"lutId", "old"}, {"denoise", 0.5}})});
        // The list holds "look" for the row that switches to it and "old" because the clip already
        // refers to it.
        fixtures::setDocumentKey(b.session, "luts", QJsonArray{lutDocumentEntry(),
                                                              QJsonObject{{"id", "old"}, {"path", "/luts/old.cube"}}});
        const QJsonObject before = b.clipById("t");
        b.timeline.setClipProperty("t", name, value);
        // The message stays empty for ignored values too. The values that do raise one are covered
        // by invalidValuesFailTheDocumentCheck.
        QCOMPARE(b.session.message(), QString());
        const QJsonObject after = b.clipById("t");
        if (stored.isUndefined()) {
            // The whole clip is compared, so a side effect on another key would show as well.
            QCOMPARE(after, before);
            QVERIFY(b.session.undoStack().isEmpty());
        } else if (stored.isNull()) {
            QVERIFY(!after.contains(name));
            QCOMPARE(b.session.undoStack().size(), 1);
        } else {
            // Comparing as variants lets one line serve booleans, numbers, strings, lists and
            // maps.
            QCOMPARE(after.value(name).toVariant(), stored.toVariant());
            QCOMPARE(b.session.undoStack().size(), 1);
        }
    }

    // These values are not dropped silently like a bad outlineColor. They get as far as the check
    // of the changed document, which reports a message of its own for each, and the change is then
    // not kept: neither the key nor an undo step remains.
    void invalidValuesFailTheDocumentCheck()
    {
        Bench b({clip("t", "text", 2, 0, 60)});
        b.timeline.setClipProperty("t", "color", "nope");
        QCOMPARE(b.session.message(), QString("クリップの色が不正です"));
        b.timeline.setClipProperty("t", "particleStyle", "rain");
        QCOMPARE(b.session.message(), QString("パーティクルの種類が不正です"));
        QVERIFY(!b.clipById("t").contains("particleStyle"));
        QVERIFY(b.session.undoStack().isEmpty());
    }

    // Setting the text of a title also sets the clip's name, to at most the first 30 UTF-16 units
    // of the text.
    void textNamesTheClip()
    {
        Bench b({clip("t", "text", 2, 0, 60)});
        // Ten characters four times over make 40, so the name must be shorter than the text.
        const QString sentence = QStringLiteral("あいうえおかきくけこ").repeated(4);
        QCOMPARE(sentence.size(), 40);
        b.timeline.setClipProperty("t", "text", sentence);
        QCOMPARE(b.clipById("t").value("name").toString(), sentence.left(30));
        // The emoji takes two UTF-16 units, at positions 29 and 30. A plain cut after 30 units
        // would keep half of the pair, so the name stops at the 29 letters before it, while the
        // text itself is stored whole.
        const QString emoji = QString(29, QLatin1Char('a')) + QStringLiteral("😀 end");
        b.timeline.setClipProperty("t", "text", emoji);
        QCOMPARE(b.clipById("t").value("name").toString(), QString(29, QLatin1Char('a')));
        QCOMPARE(b.clipById("t").value("text").toString(), emoji);
    }

    // The clip is 100 frames long at normal speed, so its new length is 100 divided by the speed:
    // 50 at 2 and 200 at 0.5.
    void speed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("sourceIn");
        QTest::addColumn<double>("assetSeconds");
        QTest::addColumn<int>("frames");
        QTest::newRow("twice as fast") << 2.0 << 0.0 << 10.0 << 50;
        QTest::newRow("half as fast") << 0.5 << 0.0 << 10.0 << 200;
        // The asset has 5 s and the clip enters at 3 s, which leaves 2 s of source. At half speed
        // they last 4 s, or 120 frames at 30 fps, and that caps the 200 frames the division alone
        // would give.
        QTest::newRow("half as fast, asset ends") << 0.5 << 3.0 << 5.0 << 120;
        // A duration of 0 means the length is not known, so it must not cap the clip.
        QTest::newRow("asset without length") << 0.5 << 3.0 << 0.0 << 200;
    }
    void speed()
    {
        QFETCH(double, speed);
        QFETCH(double, sourceIn);
        QFETCH(double, assetSeconds);
        QFETCH(int, frames);
        Bench b({clip("v", "video", 0, 0, 100, {{"assetId", "m"}, {"sourceIn", sourceIn}})});
        fixtures::setDocumentKey(b.session, "assets",
                                 QJsonArray{QJsonObject{{"id", "m"}, {"type", "video"}, {"duration", assetSeconds}}});
        b.timeline.setClipProperty("v", "speed", speed);
        QCOMPARE(b.clipById("v").value("speed").toDouble(), speed);
        QCOMPARE(b.clipById("v").value("duration").toInt(), frames);
    }

    // The audio half takes both the speed and the new length from the video half. Both changes
    // belong to one undo step, so a single undo cannot leave the pair at different speeds.
    void speedOfALinkedPair()
    {
        Bench b(linkedPair("v", "a", 0, 0, 100));
        b.timeline.setClipProperty("v", "speed", 2);
        QCOMPARE(b.clipById("a").value("speed").toDouble(), 2.0);
        QCOMPARE(b.clipById("a").value("duration").toInt(), 50);
        QCOMPARE(b.session.undoStack().size(), 1);
    }

    // A time remap already decides which source time each frame shows, so a plain speed is
    // refused. With linked editing on, a remap on either half blocks both, since the change would
    // reach the partner.
    void speedWithATimeRemap()
    {
        QList<QJsonObject> pair = linkedPair("v", "a", 0, 0, 60);
        // The remap sits on the audio half alone, so the refusal for "v" below can come from its
        // partner and from nothing on "v" itself.
        pair[1]["timeRemap"] = QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 0}},
                                          QJsonObject{{"frame", 60}, {"seconds", 2}}};
        Bench b(pair);
        b.timeline.setClipProperty("v", "speed", 2);
        QCOMPARE(b.session.message(), QString("速度は時間カーブで変更するか、時間カーブを解除してください"));
        QCOMPARE(b.clipById("v").value("duration").toInt(), 60);
        b.timeline.setClipProperty("a", "speed", 2);
        QCOMPARE(b.clipById("a").value("duration").toInt(), 60);

        // The refusal's text would otherwise still be there and hide whether the next call raised
        // one.
        b.session.clearMessage();
        // With linked editing off, "v" is changed by itself, from 60 to 30 frames, and the
        // remapped partner is left without a speed.
        b.session.setLinkedEditing(false);
        b.timeline.setClipProperty("v", "speed", 2);
        QCOMPARE(b.session.message(), QString());
        QCOMPARE(b.clipById("v").value("duration").toInt(), 30);
        QVERIFY(!b.clipById("a").contains("speed"));
    }

    // Even a rename, which moves nothing, is refused while the clip's track is locked.
    void lockedClip()
    {
        Bench b({clip("t", "text", 2, 0, 60)});
        b.lock(2);
        b.timeline.setClipProperty("t", "name", "x");
        QCOMPARE(b.session.message(), QString("トラックがロックされています"));
    }

    // The clip starts at frame 100, and key frames count from the clip's start, so a playhead at
    // 130 writes to key frame 30. A new key is linear whatever the easing of the key before it.
    void keysAtThePlayhead_data()
    {
        QTest::addColumn<QJsonArray>("keys");
        QTest::addColumn<int>("playhead");
        QTest::addColumn<QStringList>("after");
        const QJsonArray two{QJsonObject{{"frame", 0}, {"value", 1}, {"easing", "easeIn"}},
                             QJsonObject{{"frame", 60}, {"value", 0}, {"easing", "linear"}}};
        // Without keys the parameter is not animated, and setting it must not begin an animation:
        // the plain value changes and no key list appears.
        QTest::newRow("no keys") << QJsonArray{} << 130 << QStringList{};
        QTest::newRow("between two keys") << two << 130
                                          << QStringList{"0:1:easeIn", "30:0.5:linear", "60:0:linear"};
        // Playhead 160 falls on key frame 60, whose value is replaced. No second key may appear at
        // that frame.
        QTest::newRow("on a key") << two << 160 << QStringList{"0:1:easeIn", "60:0.5:linear"};
        // Playhead 40 lies 60 frames before the clip. The key goes to frame 0, the nearest frame
        // the clip has, instead of to -60.
        QTest::newRow("before the clip") << QJsonArray{QJsonObject{{"frame", 20}, {"value", 1}, {"easing", "hold"}}}
                                         << 40 << QStringList{"0:0.5:linear", "20:1:hold"};
    }
    void keysAtThePlayhead()
    {
        QFETCH(QJsonArray, keys);
        QFETCH(int, playhead);
        QFETCH(QStringList, after);
        QJsonObject keyframes;
        // An empty list is left out altogether, so that the row without keys starts from a clip
        // that has no "opacity" list.
        if (!keys.isEmpty())
            keyframes["opacity"] = keys;
        Bench b({clip("t", "text", 2, 100, 100, {{"keyframes", keyframes}})});
        b.select("t");
        b.setFrame(playhead);
        b.timeline.setParam("opacity", 0.5);
        const QJsonObject c = b.clipById("t");
        // The plain value is written in all the rows, also when a key is written beside it.
        QCOMPARE(c.value("params").toObject().value("opacity").toDouble(), 0.5);
        QCOMPARE(spelled(keyList(c, "opacity")), after);
        // spelled() gives the same result for a missing list and an empty one, so this line tells
        // the two apart.
        QCOMPARE(c.value("keyframes").toObject().contains("opacity"), !after.isEmpty());
    }

    void paramsAreClampedAndFiltered()
    {
        Bench b({clip("t", "text", 2, 0, 100)});
        b.select("t");
        // The values are judged one at a time. Scale is clamped from 50 to 20 and "12" is read as
        // a number, while an unknown name, a text that is no number and a NaN are dropped without
        // spoiling the rest.
        b.timeline.setParams({{"scale", 50}, {"loudness", 1}, {"opacity", "much"}, {"x", qQNaN()}, {"y", "12"}});
        const QJsonObject params = b.clipById("t").value("params").toObject();
        QCOMPARE(params.value("scale").toDouble(), 20.0);
        QCOMPARE(params.value("y").toDouble(), 12.0);
        QVERIFY(!params.contains("loudness"));
        QVERIFY(!params.contains("opacity"));
        // Nothing usable is left in this call, so the stack still holds the one step of the call
        // before.
        b.timeline.setParams({{"loudness", 1}, {"opacity", "much"}});
        QCOMPARE(b.session.undoStack().size(), 1);
    }

    // Key frames are counted from 0 to duration - 1, with the clip's animationOffset added. The
    // short durations matter most, because there the keys of a preset's start and end fall on the
    // same frames.
    void presetKeys_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        // The last frame is 99 and the ramps are 15 frames long, so the picture is fully visible
        // from 15 to 99 - 15 = 84.
        QTest::newRow("fade 100") << "fade" << 100 << 0 << "opacity"
                                  << QStringList{"0:0:easeInOut", "15:1:easeInOut", "84:1:easeInOut", "99:0:easeInOut"};
        // The ramps shrink to half of the last frame: 9 / 2 gives 4, so they end at 4 and begin
        // again at 9 - 4 = 5.
        QTest::newRow("fade 10") << "fade" << 10 << 0 << "opacity"
                                 << QStringList{"0:0:easeInOut", "4:1:easeInOut", "5:1:easeInOut", "9:0:easeInOut"};
        // Both ramps are one frame long and meet at frame 1, where a single key must remain.
        QTest::newRow("fade 3") << "fade" << 3 << 0 << "opacity"
                                << QStringList{"0:0:easeInOut", "1:1:easeInOut", "2:0:easeInOut"};
        // With ramps of length 0, two keys compete for each frame and the later one holds: 1 at
        // frame 0, then 0 at frame 1.
        QTest::newRow("fade 2") << "fade" << 2 << 0 << "opacity" << QStringList{"0:1:easeInOut", "1:0:easeInOut"};
        // A clip of one frame stays visible; a fade that ended at 0 here would hide it completely.
        QTest::newRow("fade 1") << "fade" << 1 << 0 << "opacity" << QStringList{"0:1:easeInOut"};
        QTest::newRow("fade with an offset") << "fade" << 3 << 7 << "opacity"
                                             << QStringList{"7:0:easeInOut", "8:1:easeInOut", "9:0:easeInOut"};
        // The slide ends on frame 24 or on the clip's last frame, whichever comes first: 9 here
        // and 24 for 100 frames. In a clip of one frame the resting position 0 is what remains.
        QTest::newRow("slide 10") << "slide" << 10 << 0 << "y" << QStringList{"0:180:easeOut", "9:0:linear"};
        QTest::newRow("slide 100") << "slide" << 100 << 0 << "y" << QStringList{"0:180:easeOut", "24:0:linear"};
        QTest::newRow("slide 1") << "slide" << 1 << 0 << "y" << QStringList{"0:0:linear"};
        // The offset of 5 moves both ends: 0 becomes 5 and 99 becomes 104.
        QTest::newRow("zoom 100") << "zoom" << 100 << 5 << "scale" << QStringList{"5:1:easeInOut", "104:1.15:linear"};
        QTest::newRow("zoom 1") << "zoom" << 1 << 0 << "scale" << QStringList{"0:1:easeInOut"};
    }
    void presetKeys()
    {
        QFETCH(QString, preset);
        QFETCH(int, duration);
        QFETCH(int, offset);
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        // The clip already has a key of 0.3 at frame 50 for the same parameter. The expected lists
        // do not contain it, so a preset must replace the whole list and not merge into it.
        Bench b({clip("t", "text", 2, 0, duration, {
            {"animationOffset", offset},
            {"keyframes", QJsonObject{{name, QJsonArray{QJsonObject{{"frame", 50}, {"value", 0.3}}}}}}})});
        b.select("t");
        b.timeline.applyPreset(preset);
        QCOMPARE(spelled(keyList(b.clipById("t"), name)), keys);
    }

    // The presets are applied one after another to the same clip, so each step also shows what the
    // next one leaves in place or takes away.
    void presetLooks()
    {
        Bench b({clip("v", "video", 0, 0, 60, {
            {"keyframes", QJsonObject{{"chroma", QJsonArray{QJsonObject{{"frame", 0}, {"value", 0.1}}}},
                                      {"opacity", QJsonArray{QJsonObject{{"frame", 0}, {"value", 1}}}}}},
            {"expressions", QJsonObject{{"x", "time"}}}})});
        b.select("v");
        b.timeline.applyPreset("cinema");
        QJsonObject params = b.clipById("v").value("params").toObject();
        QCOMPARE(params.value("contrast").toDouble(), 1.16);
        QCOMPARE(params.value("vignette").toDouble(), 0.4);
        b.timeline.applyPreset("chroma-blue");
        QJsonObject c = b.clipById("v");
        QCOMPARE(c.value("keyColor").toString(), QString("#0000ff"));
        QCOMPARE(c.value("params").toObject().value("chromaSpill").toDouble(), 0.5);
        // Keys on chroma would go on deciding its value over the one just set, so the preset drops
        // them. Opacity is none of its business and keeps its keys.
        QVERIFY(!c.value("keyframes").toObject().contains("chroma"));
        QVERIFY(c.value("keyframes").toObject().contains("opacity"));
        b.timeline.applyPreset("chroma-off");
        QCOMPARE(b.clipById("v").value("params").toObject().value("chroma").toDouble(), 0.0);
        b.timeline.applyPreset("reset");
        c = b.clipById("v");
        // Reset restores the complete set of default parameters and clears the keys and
        // expressions as well, as either could still alter the picture.
        QCOMPARE(c.value("params").toObject(), defaultParams());
        QCOMPARE(c.value("keyframes").toObject(), QJsonObject{});
        QVERIFY(!c.contains("expressions"));
        QCOMPARE(b.session.undoStack().size(), 4);
        // A second reset finds nothing to change and must not add a fifth step.
        b.timeline.applyPreset("reset");
        QCOMPARE(b.session.undoStack().size(), 4);
    }

    // An audio clip has no background to remove, so all four chroma presets are refused, switching
    // off included. A preset such as glow is still applied to it, and a text clip counts as a
    // picture.
    void chromaPresetsNeedAPicture()
    {
        Bench b({clip("a", "audio", 3, 0, 60), clip("t", "text", 2, 0, 60)});
        b.select("a");
        for (const char* preset : {"chroma", "chroma-green", "chroma-blue", "chroma-off"}) {
            // Cleared on each round, so the message of one preset cannot pass for that of the
            // next.
            b.session.clearMessage();
            b.timeline.applyPreset(preset);
            QCOMPARE(b.session.message(), QString("背景を抜く動画・画像などの映像クリップを選択してください"));
        }
        b.timeline.applyPreset("glow");
        QCOMPARE(b.clipById("a").value("params").toObject().value("glow").toDouble(), 0.8);
        b.select("t");
        b.timeline.applyPreset("chroma-green");
        QCOMPARE(b.clipById("t").value("keyColor").toString(), QString("#00ff00"));
    }

    void trackMix_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("pan");
        QTest::addColumn<QJsonValue>("storedVolume");
        QTest::addColumn<QJsonValue>("storedPan");
        // QJsonObject::value returns an undefined value for a missing key, so comparing with this
        // one checks that the key is absent.
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("clamped") << 5.0 << -3.0 << QJsonValue(2) << QJsonValue(-1);
        QTest::newRow("inside") << 0.5 << 0.25 << QJsonValue(0.5) << QJsonValue(0.25);
        // Volume 1 and pan 0 change nothing in the sound, so the keys are removed instead of being
        // stored.
        QTest::newRow("neutral removes both") << 1.0 << 0.0 << absent << absent;
    }
    void trackMix()
    {
        QFETCH(double, volume);
        QFETCH(double, pan);
        QFETCH(QJsonValue, storedVolume);
        QFETCH(QJsonValue, storedPan);
        Bench b;
        // The track starts with other values, so even the neutral row has something to change.
        // Volume and pan together must then make one undo step.
        b.setTrackKey(3, "volume", 1.5);
        b.setTrackKey(3, "pan", 0.5);
        b.timeline.setTrackMix(3, volume, pan);
        const QJsonObject track = b.tracks().at(3).toObject();
        QCOMPARE(track.value("volume"), storedVolume);
        QCOMPARE(track.value("pan"), storedPan);
        QCOMPARE(b.session.undoStack().size(), 1);
    }

    // Track indexes start at 0 and the bench has four tracks, so 4 lies just past the end. Numbers
    // that are not finite, indexes outside the list and an unknown flag are ignored and leave no
    // undo step.
    void trackSettingsIgnoreBadArguments()
    {
        Bench b;
        b.timeline.setTrackMix(4, 1, 0);
        b.timeline.setTrackMix(0, qQNaN(), 0);
        b.timeline.setTrackMix(0, 1, qInf());
        b.timeline.setTrackFlag(9, "solo", true);
        b.timeline.setTrackFlag(0, "hidden", true);
        b.timeline.setTrackFlag(-1, "locked", true);
        QVERIFY(b.session.undoStack().isEmpty());
        b.timeline.setTrackFlag(0, "locked", true);
        QVERIFY(b.tracks().at(0).toObject().value("locked").toBool());
        // The track has just been locked. A lock must not keep its own flags from being changed,
        // or the track could not be unlocked again.
        b.timeline.setTrackFlag(0, "muted", true);
        QVERIFY(b.tracks().at(0).toObject().value("muted").toBool());
        QCOMPARE(b.session.undoStack().size(), 2);
    }

    void linearBlending()
    {
        Bench b;
        // Off is the state of a document without the key, so switching it off here changes
        // nothing.
        b.timeline.setLinearBlending(false);
        QVERIFY(b.session.undoStack().isEmpty());
        b.timeline.setLinearBlending(true);
        QCOMPARE(b.session.document().value("linearBlending"), QJsonValue(true));
        b.timeline.setLinearBlending(false);
        // Off is stored by removing the key, which brings the document back to its first form.
        QVERIFY(!b.session.document().contains("linearBlending"));
        QCOMPARE(b.session.undoStack().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestClipProperties)
#include "tst_clipproperties.moc"
