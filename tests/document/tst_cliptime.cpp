/*
 * Table-driven checks of how a clip's timeline frame maps to seconds in its source, and of the
 * helpers around that mapping. Each slot with a matching _data function runs once per row: the
 * _data function declares typed columns, and the slot fetches them by the same names and compares
 * one result. Clips, assets and documents are small JSON objects parsed from literals, so a row
 * shows the keys that matter and leaves the rest to defaults. The clamp and lookup tests share the
 * asset list built by document(), while the trim and linked-pair tests need no document at all.
 */
#include "common/testjson.h"
#include "document/cliptime.h"
#include "document/linkedclips.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>


using namespace Studio;

namespace {

using testjson::object;

// Remap points (0, 1 s) and (50, 3 s) on a clip at frame 100.
const char* const kRemapped = R"({"type": "video", "start": 100, "animationOffset": 0, "sourceIn": 7, "speed": 3,
                                  "timeRemap": [{"frame": 0, "seconds": 1}, {"frame": 50, "seconds": 3}]})";

// Lays each segment out as four numbers in the order fromFrame, toFrame, sourceFrom, sourceTo. The
// expected lists in segments_data() are written in that order, so changing it here means rewriting
// them.
QList<double> flat(const QList<RemapSegment>& segments)
{
    QList<double> values;
    for (const RemapSegment& s : segments)
        values << s.fromFrame << s.toFrame << s.sourceFrom << s.sourceTo;
    return values;
}

// Builds a fresh document on each call, so a test may change its copy, as
// shownTimeIsClampedSourceTime() does with the frame rate.
QJsonObject document()
{
    // The id "ten" appears twice with durations 10 and 99, so the duration found tells which entry
    // a lookup took. "norate" lacks fps, "empty" has no length and "Case" has no duration key;
    // each drives one edge case below.
    return object(R"({"assets": [{"id": "ten", "type": "video", "duration": 10, "fps": 25},
                                 {"id": "norate", "type": "video", "duration": 10},
                                 {"id": "empty", "type": "video", "duration": 0, "fps": 25},
                                 {"id": "ten", "type": "video", "duration": 99, "fps": 25},
                                 {"id": "Case", "type": "audio"}]})");
}

} // namespace

class ClipTimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sourceTime_data();
    void sourceTime();
    void segments_data();
    void segments();
    void clamp_data();
    void clamp();
    void documentRate_data();
    void documentRate();
    void shownTimeIsClampedSourceTime();
    void trimIn_data();
    void trimIn();
    void assetLookup_data();
    void assetLookup();
    void linkedPair_data();
    void linkedPair();
};

void ClipTimeTest::sourceTime_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<double>("frame");
    QTest::addColumn<double>("fps");
    QTest::addColumn<double>("seconds");

    // Source time is sourceIn plus the elapsed seconds times speed: frame 150 is 50 frames or 2 s
    // in, so 2 + 2 * 2 = 6. Frame 90 lies 10 frames before the start and still follows the line: 2
    // - 0.4 * 2 = 1.2.
    const QJsonObject plain = object(R"({"start": 100, "sourceIn": 2, "speed": 2})");
    QTest::newRow("speed 2") << plain << 150.0 << 25.0 << 6.0;
    QTest::newRow("before the clip, unclamped") << plain << 90.0 << 25.0 << 1.2;
    QTest::newRow("fractional frame") << plain << 100.5 << 25.0 << 2.04;
    // With no keys at all, start and sourceIn count as 0 and speed as 1, so frame 30 at 30 fps is
    // 1 s.
    QTest::newRow("defaults") << QJsonObject{} << 30.0 << 30.0 << 1.0;
    QTest::newRow("empty remap uses speed") << object(R"({"start": 0, "speed": 2, "timeRemap": []})") << 30.0
                                           << 30.0 << 2.0;
    // The sourceIn 7 and speed 3 in this clip must have no effect once remap points exist. Frame
    // 125 is 25 frames into the clip, halfway between 1 s and 3 s, which gives 2. Outside the
    // points the nearest one's time holds.
    const QJsonObject remap = object(kRemapped);
    QTest::newRow("remap between points") << remap << 125.0 << 30.0 << 2.0;
    QTest::newRow("remap before the first point") << remap << 90.0 << 30.0 << 1.0;
    QTest::newRow("remap at the first point") << remap << 100.0 << 30.0 << 1.0;
    QTest::newRow("remap at the last point") << remap << 150.0 << 30.0 << 3.0;
    QTest::newRow("remap after the last point") << remap << 200.0 << 30.0 << 3.0;
    // The offset is added to the clip-relative frame before the points are read: frame 100 becomes
    // 0 + 10, and 1 + 2 * 10 / 50 = 1.4.
    QJsonObject offset = remap;
    offset["animationOffset"] = 10;
    QTest::newRow("remap with animationOffset 10") << offset << 100.0 << 30.0 << 1.4;
    // A fractional offset reads as 0, as the validator reads it.
    offset["animationOffset"] = 10.5;
    QTest::newRow("fractional offset reads 0") << offset << 125.0 << 30.0 << 2.0;
    // Four pieces of different slope: rising, flat, falling, then rising faster. Frame 25 is
    // halfway down from 1 to 0, and frame 35 halfway up from 0 to 4. Picking a neighbouring piece
    // would give a different number in these rows.
    const QJsonObject steps = object(R"({"start": 0, "timeRemap": [{"frame": 0, "seconds": 0}, {"frame": 10, "seconds": 1},
                                         {"frame": 20, "seconds": 1}, {"frame": 30, "seconds": 0}, {"frame": 40, "seconds": 4}]})");
    QTest::newRow("hold piece") << steps << 15.0 << 30.0 << 1.0;
    QTest::newRow("backwards piece") << steps << 25.0 << 30.0 << 0.5;
    QTest::newRow("fourth piece") << steps << 35.0 << 30.0 << 2.0;
    QTest::newRow("at an inner point") << steps << 30.0 << 30.0 << 0.0;
}

void ClipTimeTest::sourceTime()
{
    QFETCH(QJsonObject, clip);
    QFETCH(double, frame);
    QFETCH(double, fps);
    QFETCH(double, seconds);
    // QCOMPARE on doubles allows a tiny relative error, which leaves no slack when the expected
    // value is 0.
    QCOMPARE(clipSourceTime(clip, frame, fps), seconds);
}

void ClipTimeTest::segments_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QList<double>>("expected");

    // The points sit at clip frames 0, 50 and 100, so with start 100 they fall on timeline frames
    // 100, 150 and 200. A point on the range's own edge must not produce an empty piece, and past
    // the last point the time stays at 3 s.
    const QJsonObject three = object(R"({"start": 100, "timeRemap": [{"frame": 0, "seconds": 0},
                                          {"frame": 50, "seconds": 1}, {"frame": 100, "seconds": 3}]})");
    QTest::newRow("cut at 150 and 200, not at 100")
        << three << 100.0 << 250.0 << QList<double>{100, 150, 0, 1, 150, 200, 1, 3, 200, 250, 3, 3};
    // No point lies inside this range, so one piece comes back with interpolated ends: clip frame
    // 60 is 1 + 2 * 10 / 50 = 1.4 and frame 70 is 1.8.
    QTest::newRow("between points") << three << 160.0 << 170.0 << QList<double>{160, 170, 1.4, 1.8};
    QTest::newRow("from equal to to") << three << 150.0 << 150.0 << QList<double>{};
    QTest::newRow("from after to") << three << 200.0 << 150.0 << QList<double>{};
    // Without a remap the clip runs straight from sourceIn: 30 frames at 30 fps and speed 2 cover
    // 2 s, from 1 to 3.
    QTest::newRow("no remap: one piece") << object(R"({"start": 0, "sourceIn": 1, "speed": 2})") << 0.0 << 30.0
                                         << QList<double>{0, 30, 1, 3};
    // An offset of 50 moves the points 50 frames earlier on the timeline. The middle one lands on
    // frame 100 and the last on 150, after which 3 s holds.
    QJsonObject offset = three;
    offset["animationOffset"] = 50;
    QTest::newRow("points shifted by the offset") << offset << 100.0 << 200.0
                                                  << QList<double>{100, 150, 1, 3, 150, 200, 3, 3};
}

void ClipTimeTest::segments()
{
    QFETCH(QJsonObject, clip);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QList<double>, expected);
    // The rate of 30 matters just for the row without a remap, because remap points carry seconds
    // themselves.
    const QList<double> actual = flat(timeRemapSegments(clip, from, to, 30));
    // Sizes are compared first because the loop indexes both lists by the length of the actual
    // one.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        QCOMPARE(actual.at(i), expected.at(i));
}

void ClipTimeTest::clamp_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("clamped");

    // An empty timeRemap list is enough to switch the clamp on, though sourceTime_data() shows
    // such a clip still runs by its speed. The upper limit is the start of the asset's last frame:
    // 10 - 1 / 25 = 9.96.
    const QJsonObject remapped = object(R"({"type": "video", "assetId": "ten", "timeRemap": []})");
    QTest::newRow("past the end") << remapped << 12.0 << 9.96;
    QTest::newRow("before the start") << remapped << -1.0 << 0.0;
    QTest::newRow("inside") << remapped << 5.0 << 5.0;
    QJsonObject noRate = remapped;
    noRate["assetId"] = "norate";
    QTest::newRow("asset without fps counts 30") << noRate << 12.0 << 10 - 1.0 / 30;
    // With no length there is no last frame to stop at, so the time passes through unchanged. The
    // rows for a missing asset, an audio clip and a video without timeRemap expect the same.
    QJsonObject empty = remapped;
    empty["assetId"] = "empty";
    QTest::newRow("asset of no length") << empty << 12.0 << 12.0;
    QJsonObject missing = remapped;
    missing["assetId"] = "gone";
    QTest::newRow("no asset") << missing << 12.0 << 12.0;
    QTest::newRow("audio clip") << object(R"({"type": "audio", "assetId": "ten", "timeRemap": []})") << 12.0 << 12.0;
    QTest::newRow("video without remap") << object(R"({"type": "video", "assetId": "ten"})") << 12.0 << 12.0;
}

void ClipTimeTest::clamp()
{
    QFETCH(QJsonObject, clip);
    QFETCH(double, seconds);
    QFETCH(double, clamped);
    QCOMPARE(clampRemappedSourceTime(document(), clip, seconds), clamped);
}

void ClipTimeTest::documentRate_data()
{
    QTest::addColumn<QJsonObject>("root");
    QTest::addColumn<double>("fps");
    QTest::newRow("missing") << QJsonObject{} << 30.0;
    QTest::newRow("29.97") << object(R"({"fpsNumerator": 30000, "fpsDenominator": 1001})") << 30000.0 / 1001;
    // A denominator that is 0 or not whole counts as 1, so 24 stays 24 instead of dividing by zero
    // or giving 16.
    QTest::newRow("denominator 0") << object(R"({"fpsNumerator": 24, "fpsDenominator": 0})") << 24.0;
    QTest::newRow("denominator 1.5") << object(R"({"fpsNumerator": 24, "fpsDenominator": 1.5})") << 24.0;
}

void ClipTimeTest::documentRate()
{
    QFETCH(QJsonObject, root);
    QFETCH(double, fps);
    QCOMPARE(documentFps(root), fps);
}

// A remapped video clip past its asset's end shows the last frame; the time
// runs at the document's rate.
void ClipTimeTest::shownTimeIsClampedSourceTime()
{
    QJsonObject doc = document();
    const QJsonObject clip = object(R"({"type": "video", "assetId": "ten", "start": 0,
                                        "timeRemap": [{"frame": 0, "seconds": 0}, {"frame": 10, "seconds": 20}]})");
    // 20 s of remapped time on a 10 s asset at its 25 fps: its last frame
    QCOMPARE(shownSourceTime(doc, clip, 10), 10 - 1.0 / 25);
    // This clip has no timeRemap and so is not clamped. With the document at 10 fps, frame 10 is 1
    // s in, and 1 + 1 * 2 = 3.
    const QJsonObject plain = object(R"({"type": "video", "assetId": "ten", "start": 0, "sourceIn": 1, "speed": 2})");
    doc["fpsNumerator"] = 10;
    QCOMPARE(shownSourceTime(doc, plain, 10), 3.0);
}

void ClipTimeTest::trimIn_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<double>("wanted");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("sourceIn");
    QTest::addColumn<double>("duration");        // the right edge stays
    QTest::addColumn<double>("animationOffset"); // the keys stay

    // 2 s of source before the clip at speed 2 is 25 frames at 25 fps.
    const QJsonObject video = object(R"({"type": "video", "start": 100, "duration": 50, "sourceIn": 2, "speed": 2})");
    // Moving the in point 10 frames later at 25 fps skips 0.4 s, or 0.8 s of source at speed 2, so
    // sourceIn becomes 2.8. The duration drops by the same 10 frames and animationOffset grows by
    // them.
    QTest::newRow("later in") << video << 110.0 << 110.0 << 2.8 << 40.0 << 10.0;
    QTest::newRow("earlier in") << video << 90.0 << 90.0 << 1.2 << 60.0 << -10.0;
    QTest::newRow("back to the source's first frame") << video << 0.0 << 75.0 << 0.0 << 75.0 << -25.0;
    // The clip ends at frame 150, so the start stops at 149 to leave one frame. Those 49 frames
    // consume 49 / 25 * 2 = 3.92 s of source.
    QTest::newRow("one frame short of the end") << video << 400.0 << 149.0 << 5.92 << 1.0 << 49.0;
    QTest::newRow("keys offset already")
        << object(R"({"type": "video", "start": 100, "duration": 50, "sourceIn": 2, "speed": 2, "animationOffset": 4})")
        << 110.0 << 110.0 << 2.8 << 40.0 << 14.0;
    QTest::newRow("defaults") << object(R"({"type": "audio", "start": 10})") << 12.0 << 10.0 << 0.0 << 1.0 << 0.0;
    // 0.0399999999 s is just under one frame at 25 fps. Plain rounding down would find no frame to
    // give back; the row expects one, with sourceIn ending at exactly 0 and not slightly below it.
    QTest::newRow("a source in a hair below a frame keeps it")
        << object(R"({"type": "video", "start": 10, "duration": 5, "sourceIn": 0.0399999999})") << 0.0 << 9.0 << 0.0
        << 6.0 << -1.0;
    QTest::newRow("remapped clip back to frame 0")
        << object(R"({"type": "video", "start": 30, "duration": 50, "sourceIn": 1, "timeRemap": []})") << 5.0 << 5.0
        << 0.0 << 75.0 << -25.0;
    // A text clip has no source limit, so its start may go back to timeline frame 0 but not below.
    // Its sourceIn stays 1 in both directions, while duration and offset still follow the moved
    // edge.
    const QJsonObject title = object(R"({"type": "text", "start": 30, "duration": 50, "sourceIn": 1})");
    QTest::newRow("title back to frame 0, source unmoved") << title << -5.0 << 0.0 << 1.0 << 80.0 << -30.0;
    QTest::newRow("title later") << title << 40.0 << 40.0 << 1.0 << 40.0 << 10.0;
    QTest::newRow("composition moves its source")
        << object(R"({"type": "composition", "start": 0, "duration": 50})") << 25.0 << 25.0 << 1.0 << 25.0 << 25.0;
}

void ClipTimeTest::trimIn()
{
    QFETCH(QJsonObject, clip);
    QFETCH(double, wanted);
    QFETCH(double, start);
    QFETCH(double, sourceIn);
    QFETCH(double, duration);
    QFETCH(double, animationOffset);
    const TrimmedIn trimmed = trimmedIn(clip, wanted, 25);
    QCOMPARE(trimmed.start, start);
    QCOMPARE(trimmed.sourceIn, sourceIn);
    QCOMPARE(trimmed.duration, duration);
    QCOMPARE(trimmed.animationOffset, animationOffset);
}

void ClipTimeTest::assetLookup_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("found");
    QTest::newRow("first of two") << "ten" << 10.0 << true;
    QTest::newRow("letter case counts") << "TEN" << 0.0 << false;
    // This asset has no duration key, so 0 is expected even though the lookup succeeds; the found
    // column tells it from a miss.
    QTest::newRow("exact case") << "Case" << 0.0 << true;
    QTest::newRow("unknown") << "x" << 0.0 << false;
}

void ClipTimeTest::assetLookup()
{
    QFETCH(QString, id);
    QFETCH(double, duration);
    QFETCH(bool, found);
    const QJsonObject asset = assetById(document(), id);
    // A miss is reported as an empty object, not as an error.
    QCOMPARE(!asset.isEmpty(), found);
    QCOMPARE(asset.value("duration").toDouble(0), duration);
}

void ClipTimeTest::linkedPair_data()
{
    QTest::addColumn<QJsonObject>("a");
    QTest::addColumn<QJsonObject>("b");
    QTest::addColumn<bool>("linked");

    const QJsonObject video = object(R"({"id": "v", "type": "video", "assetId": "x", "start": 0, "duration": 100,
                                         "audioSeparated": true})");
    const QJsonObject audio = object(R"({"id": "a", "type": "audio", "assetId": "x", "start": 0, "duration": 100})");
    // Takes the clip by value, so the shared video and audio objects stay unchanged between rows
    // and calls can be nested.
    auto with = [](QJsonObject clip, const char* key, const QJsonValue& value) {
        clip[key] = value;
        return clip;
    };
    QTest::newRow("separated video and audio") << video << audio << true;
    QTest::newRow("audio and separated video") << audio << video << true;
    QTest::newRow("durations 100 and 99") << video << with(audio, "duration", 99) << false;
    QTest::newRow("starts differ") << video << with(audio, "start", 1) << false;
    QTest::newRow("assets differ") << video << with(audio, "assetId", "y") << false;
    QTest::newRow("empty asset ids") << with(video, "assetId", "") << with(audio, "assetId", "") << false;
    QTest::newRow("audioSeparated false") << with(video, "audioSeparated", false) << audio << false;
    QTest::newRow("two audio clips") << with(audio, "id", "a2") << audio << false;
    QTest::newRow("same id") << video << with(audio, "id", "v") << false;
    // QJsonValue() stores a null under the key and does not remove it. Two ids that are both
    // unusable must not make a pair.
    QTest::newRow("both without id") << with(video, "id", QJsonValue()) << with(audio, "id", QJsonValue()) << false;
    // A link id on one side alone refuses the pair, although the same two clips would match by
    // asset, start and duration without it.
    QTest::newRow("one link id") << with(video, "linkId", "L") << audio << false;
    QTest::newRow("link id on the other") << video << with(audio, "linkId", "L") << false;
    // Equal link ids decide by themselves: here two videos pair up with audioSeparated false,
    // which the asset rule would refuse.
    QTest::newRow("equal link ids, two videos")
        << with(with(video, "linkId", "L"), "audioSeparated", false) << with(with(video, "id", "w"), "linkId", "L")
        << true;
    QTest::newRow("link ids differ") << with(video, "linkId", "L") << with(audio, "linkId", "M") << false;
    QTest::newRow("empty link ids fall back") << with(video, "linkId", "") << with(audio, "linkId", "") << true;
}

void ClipTimeTest::linkedPair()
{
    QFETCH(QJsonObject, a);
    QFETCH(QJsonObject, b);
    QFETCH(bool, linked);
    QCOMPARE(isLinkedPair(a, b), linked);
    // The relation must hold in both directions, so each row is also checked with its arguments
    // swapped.
    QCOMPARE(isLinkedPair(b, a), linked);
}

// Runs with a QCoreApplication and no GUI. The moc file is included below because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same translation unit.
QTEST_GUILESS_MAIN(ClipTimeTest)
#include "tst_cliptime.moc"
