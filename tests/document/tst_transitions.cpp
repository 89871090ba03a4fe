/*
 * Pins down what the transition stage writes into a clip's parameter map at a given frame: edge
 * transitions, text animation, and the shift that keeps a tracked subject in view. Most tests
 * build a clip as JSON, start from the resting values, call applyClipTransitions, which edits the
 * map in place, and compare the whole map with the resting values plus the expected changes.
 * Comparing whole maps also catches keys that should not have been touched or added. The reframe
 * tests look at x, y and scale instead, because the shift depends on the scale already in the map.
 */
#include "document/cliptransitions.h"
#include "document/params.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

const QJsonObject kDocument{{"width", 1920}, {"height", 1080}, {"fpsNumerator", 30}, {"fpsDenominator", 1}};

// What the earlier stages leave: the parameters the stage touches, at rest.
QVariantMap baseValues()
{
    return QVariantMap{{"opacity", 1.0}, {"x", 0.0}, {"y", 0.0}, {"scale", 1.0}, {"rotation", 0.0}, {"blur", 0.0}};
}

// The stage adds these keys even when no edge is active, so they belong in the expected map of a
// clip without transitions. The base values passed in do not contain them.
QVariantMap neutralShaderKeys()
{
    return QVariantMap{{"wipeA", 0.0}, {"wipeB", 1.0}, {"wipeDir", 0.0}, {"irisR", 1.0},
                       {"clockA", 1.0}, {"glitch", 0.0}, {"flash", 0.0}};
}

// The whole map the stage must leave: base values and neutral shader keys with
// the given entries replaced.
QVariantMap expectedWith(const QVariantMap& changes)
{
    // Later inserts win, so the changes go in last. They may also bring keys found in neither map,
    // such as textInType.
    QVariantMap result = baseValues();
    const QVariantMap keys = neutralShaderKeys();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        result.insert(it.key(), it.value());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// A failing check returns from this helper alone: the test is marked as failed, but the calling
// slot runs on after the call.
void compareMaps(const QVariantMap& actual, const QVariantMap& expected)
{
    // Keys are compared first because value() on a missing key would read as 0.0 and match an
    // expected 0.0. QVariantMap sorts its keys, so insertion order does not matter.
    QCOMPARE(actual.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString) {
            QCOMPARE(actual.value(it.key()).toString(), it.value().toString());
            continue;
        }
        const double a = actual.value(it.key()).toDouble();
        const double e = it.value().toDouble();
        QVERIFY2(std::fabs(a - e) < 1e-9, qPrintable(QString("%1: %2, expected %3").arg(it.key()).arg(a).arg(e)));
    }
}

// The key chooses the edge, "transitionIn" or "transitionOut". The clip starts at 1000, so callers
// pass 1000 + local as the frame, and a stage that forgot to subtract the start would miss the
// edge.
QJsonObject clipWith(const char* key, const QString& type, int frames, int duration = 100)
{
    return QJsonObject{{"type", "video"}, {"start", 1000}, {"duration", duration},
                       {key, QJsonObject{{"type", type}, {"frames", frames}}}};
}

QJsonArray sample(double time, double x, double y, bool valid)
{
    return QJsonArray{time, x, y, 0.1, 0.1, valid};
}

} // namespace

class TestTransitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other tests, so the names are set before any code asks
    // QCoreApplication for them.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vornhelm");
        QCoreApplication::setApplicationName("VornhelmStudio");
    }

    void progress_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("local");
        QTest::addColumn<bool>("inEdge");
        QTest::addColumn<double>("expected");
        // The in rows follow p = (local + 1) / frames, so the first of 10 frames already has 0.1
        // and the last reaches 1.0. The out rows mirror this with p = (duration - local) / frames:
        // (100 - 99) / 10 = 0.1 on the last frame. Outside the edge, or with no positive length,
        // the result is -1.
        QTest::newRow("in first frame") << 10 << 0.0 << true << 0.1;
        QTest::newRow("in last frame") << 10 << 9.0 << true << 1.0;
        QTest::newRow("in after") << 10 << 10.0 << true << -1.0;
        QTest::newRow("in fraction") << 10 << 4.5 << true << 0.55;
        QTest::newRow("out first frame") << 10 << 90.0 << false << 1.0;
        QTest::newRow("out last frame") << 10 << 99.0 << false << 0.1;
        QTest::newRow("out before") << 10 << 89.0 << false << -1.0;
        QTest::newRow("no frames") << 0 << 0.0 << true << -1.0;
        QTest::newRow("negative frames") << -3 << 0.0 << false << -1.0;
    }
    void progress()
    {
        QFETCH(int, frames);
        QFETCH(double, local);
        QFETCH(bool, inEdge);
        QFETCH(double, expected);
        QCOMPARE(transitionProgress(QJsonObject{{"type", "dissolve"}, {"frames", frames}}, local, 100, inEdge),
                 expected);
    }

    // Every type at the start, middle and end of an in edge and of an out edge
    // (10 frames on a 100-frame clip at 1920 x 1080). At the start of the in edge
    // and the end of the out edge p = 0.1, so t = e(p) = 0.028 and v = 0.972; in
    // the middle t = v = 0.5; at the in edge's end and the out edge's start t = 1.
    void everyType_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("local");
        QTest::addColumn<QVariantMap>("expected");

        // The maps hold just the entries that differ from the resting values; expectedWith fills
        // in the others when the rows are added.
        struct Row {
            const char* type;
            QVariantMap edgeIn;   // in edge, p = 0.1
            QVariantMap middleIn; // in edge, p = 0.5
            QVariantMap edgeOut;  // out edge, p = 0.1
            QVariantMap middleOut;
            // Empty except for wipeUp, whose direction key stays at 1.0 even when the picture is
            // fully shown.
            QVariantMap rest; // where t = 1
        };
        // Most numbers follow from t = 3p² - 2p³ and v = 1 - t. At p = 0.1, slide gives 0.972 *
        // 1920 = 1866.24, zoom 0.8 + 0.2 * 0.028 = 0.8056, spin a scale of 0.3 + 0.7 * 0.028 =
        // 0.3196 and whip an x of 0.6 * 1920 * 0.972 = 1119.744. Spin's opacity is 1.5t and whip's
        // 2t, both capped at 1, which is why whip lists no opacity in the middle. Movement and
        // rotation change sign on the out edge, while scale and blur do not.
        const QList<Row> rows{
            {"dissolve", {{"opacity", 0.028}}, {{"opacity", 0.5}}, {{"opacity", 0.028}}, {{"opacity", 0.5}}, {}},
            {"dip", {{"opacity", 0.028}}, {{"opacity", 0.5}}, {{"opacity", 0.028}}, {{"opacity", 0.5}}, {}},
            {"wipe", {{"wipeB", 0.028}}, {{"wipeB", 0.5}}, {{"wipeA", 0.972}}, {{"wipeA", 0.5}}, {}},
            {"slide", {{"x", 1866.24}}, {{"x", 960.0}}, {{"x", -1866.24}}, {{"x", -960.0}}, {}},
            {"zoom", {{"scale", 0.8056}, {"opacity", 0.028}}, {{"scale", 0.9}, {"opacity", 0.5}},
             {{"scale", 0.8056}, {"opacity", 0.028}}, {{"scale", 0.9}, {"opacity", 0.5}}, {}},
            {"blur", {{"blur", 23.328}, {"opacity", 0.028}}, {{"blur", 12.0}, {"opacity", 0.5}},
             {{"blur", 23.328}, {"opacity", 0.028}}, {{"blur", 12.0}, {"opacity", 0.5}}, {}},
            {"wipeUp", {{"wipeDir", 1.0}, {"wipeB", 0.028}}, {{"wipeDir", 1.0}, {"wipeB", 0.5}},
             {{"wipeDir", 1.0}, {"wipeA", 0.972}}, {{"wipeDir", 1.0}, {"wipeA", 0.5}}, {{"wipeDir", 1.0}}},
            {"slideUp", {{"y", 1049.76}}, {{"y", 540.0}}, {{"y", -1049.76}}, {{"y", -540.0}}, {}},
            {"slideDown", {{"y", -1049.76}}, {{"y", -540.0}}, {{"y", 1049.76}}, {{"y", 540.0}}, {}},
            {"slideRight", {{"x", -1866.24}}, {{"x", -960.0}}, {{"x", 1866.24}}, {{"x", 960.0}}, {}},
            {"iris", {{"irisR", 0.028}}, {{"irisR", 0.5}}, {{"irisR", 0.028}}, {{"irisR", 0.5}}, {}},
            {"clock", {{"clockA", 0.028}}, {{"clockA", 0.5}}, {{"clockA", 0.028}}, {{"clockA", 0.5}}, {}},
            {"spin", {{"rotation", -174.96}, {"scale", 0.3196}, {"opacity", 0.042}},
             {{"rotation", -90.0}, {"scale", 0.65}, {"opacity", 0.75}},
             {{"rotation", 174.96}, {"scale", 0.3196}, {"opacity", 0.042}},
             {{"rotation", 90.0}, {"scale", 0.65}, {"opacity", 0.75}}, {}},
            {"whip", {{"x", 1119.744}, {"blur", 38.88}, {"opacity", 0.056}}, {{"x", 576.0}, {"blur", 20.0}},
             {{"x", -1119.744}, {"blur", 38.88}, {"opacity", 0.056}}, {{"x", -576.0}, {"blur", 20.0}}, {}},
            {"crossZoom", {{"scale", 2.458}, {"blur", 29.16}, {"opacity", 0.028}},
             {{"scale", 1.75}, {"blur", 15.0}, {"opacity", 0.5}},
             {{"scale", 2.458}, {"blur", 29.16}, {"opacity", 0.028}},
             {{"scale", 1.75}, {"blur", 15.0}, {"opacity", 0.5}}, {}},
            {"glitch", {{"glitch", 0.972}, {"opacity", 0.0}}, {{"glitch", 0.5}}, {{"glitch", 0.972}, {"opacity", 0.0}},
             {{"glitch", 0.5}}, {}},
            {"flash", {{"flash", 0.972}}, {{"flash", 0.5}}, {{"flash", 0.972}}, {{"flash", 0.5}}, {}},
        };
        // With the lookup in the loop, this ties the table to the list of types: a type added
        // there without a row here fails.
        QCOMPARE(rows.size(), transitionTypes().size());
        for (const Row& row : rows) {
            QVERIFY(transitionTypes().contains(row.type));
            const QJsonObject in = clipWith("transitionIn", row.type, 10);
            const QJsonObject out = clipWith("transitionOut", row.type, 10);
            QTest::addRow("%s in start", row.type) << in << 0.0 << expectedWith(row.edgeIn);
            QTest::addRow("%s in middle", row.type) << in << 4.0 << expectedWith(row.middleIn);
            QTest::addRow("%s in end", row.type) << in << 9.0 << expectedWith(row.rest);
            // The out edge runs the other way: its first frame, local 90, has p = 1 and shows the
            // picture at rest, and its last, local 99, has p = 0.1.
            QTest::addRow("%s out start", row.type) << out << 90.0 << expectedWith(row.rest);
            QTest::addRow("%s out middle", row.type) << out << 95.0 << expectedWith(row.middleOut);
            QTest::addRow("%s out end", row.type) << out << 99.0 << expectedWith(row.edgeOut);
        }
    }
    void everyType()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(double, local);
        QFETCH(QVariantMap, expected);
        QVariantMap values = baseValues();
        applyClipTransitions(kDocument, clip, 1000 + local, values);
        compareMaps(values, expected);
    }

    void edgesThatDoNothing_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QJsonObject noPicture = clipWith("transitionOut", "dissolve", 10);
        noPicture["transitionOut"] =
            QJsonObject{{"type", "dissolve"}, {"frames", 10}, {"video", false}, {"overlap", 10}};
        QTest::newRow("video false") << noPicture;
        // Three frames cover local 0 to 2, and the test reads local 5.
        QTest::newRow("outside the edge") << clipWith("transitionIn", "dissolve", 3);
        // 100 frames span the whole clip, so local 5 lies inside the edge and the unknown name is
        // what leaves the values alone.
        QTest::newRow("unknown type") << clipWith("transitionIn", "sparkle", 100);
        QTest::newRow("zero frames") << clipWith("transitionIn", "dissolve", 0);
        QTest::newRow("empty record")
            << QJsonObject{{"start", 1000}, {"duration", 100}, {"transitionIn", QJsonObject{}}};
        QTest::newRow("nothing") << QJsonObject{{"start", 1000}, {"duration", 100}};
    }
    void edgesThatDoNothing()
    {
        QFETCH(QJsonObject, clip);
        QVariantMap values = baseValues();
        applyClipTransitions(kDocument, clip, 1005, values);
        compareMaps(values, expectedWith({}));
    }

    void overlappingEdgesStack()
    {
        // 4-frame clip, both edges 4 frames: at local 1 the in edge has p 0.5
        // (t 0.5), the out edge p 0.75 (t 0.84375).
        QJsonObject clip{{"start", 0}, {"duration", 4},
                         {"transitionIn", QJsonObject{{"type", "dissolve"}, {"frames", 4}}},
                         {"transitionOut", QJsonObject{{"type", "dissolve"}, {"frames", 4}}}};
        QVariantMap values = baseValues();
        applyClipTransitions(kDocument, clip, 1, values);
        // Both edges scale the same opacity, so their factors multiply: 0.5 * 0.84375 = 0.421875.
        compareMaps(values, expectedWith({{"opacity", 0.5 * 0.84375}}));

        clip["transitionIn"] = QJsonObject{{"type", "wipe"}, {"frames", 4}};
        clip["transitionOut"] = QJsonObject{{"type", "wipe"}, {"frames", 4}};
        // The stage edits the map in place, so without this reset the opacity of 0.421875 would
        // carry over into the wipe check.
        values = baseValues();
        applyClipTransitions(kDocument, clip, 1, values);
        // Wipes do not multiply: the in edge sets wipeB and the out edge wipeA, here 0.15625, so
        // each keeps its own side.
        compareMaps(values, expectedWith({{"wipeB", 0.5}, {"wipeA", 1 - 0.84375}}));
    }

    void textAnimation_data()
    {
        QTest::addColumn<QJsonObject>("animation");
        QTest::addColumn<double>("local");
        QTest::addColumn<QVariantMap>("changes");
        // Passing 0 leaves "frames" out of the record, which makes the stage fall back to its
        // default length.
        const auto anim = [](const char* in, const char* out, int frames) {
            QJsonObject a{{"in", in}, {"out", out}};
            if (frames > 0)
                a.insert("frames", frames);
            return a;
        };
        // frames 10: local 4 gives u = 0.5 on the in edge, local 95 on the out edge
        QTest::newRow("fade in") << anim("fade", "none", 10) << 4.0 << QVariantMap{{"opacity", 0.5}};
        QTest::newRow("fade out") << anim("none", "fade", 10) << 95.0 << QVariantMap{{"opacity", 0.5}};
        QTest::newRow("slideUp in") << anim("slideUp", "none", 10) << 4.0
                                    << QVariantMap{{"y", 40.0}, {"opacity", 0.5}};
        QTest::newRow("slideUp out sinks") << anim("none", "slideUp", 10) << 95.0
                                           << QVariantMap{{"y", 40.0}, {"opacity", 0.5}};
        // The scale is 1 + 2.70158(u - 1)³ + 1.70158(u - 1)², which overshoots 1 before it
        // settles: at u = 0.5 it is 1 - 0.3376975 + 0.425395 = 1.0876975. Opacity is 1 by then,
        // whereas at u = 0.1 it is 0.3.
        QTest::newRow("pop") << anim("pop", "none", 10) << 4.0 << QVariantMap{{"scale", 1.0876975}};
        QTest::newRow("pop early") << anim("pop", "none", 10) << 0.0
                                   << QVariantMap{{"scale", std::max(0.0, 1 + 2.70158 * -0.729 + 1.70158 * 0.81)},
                                                  {"opacity", 0.3}};
        QTest::newRow("wipe in") << anim("wipe", "none", 10) << 4.0 << QVariantMap{{"wipeB", 0.5}};
        // Local 0 gives u = 0.1 and wipeB takes it unchanged; the easing used for transitions
        // would give 0.028.
        QTest::newRow("wipe in is linear") << anim("wipe", "none", 10) << 0.0 << QVariantMap{{"wipeB", 0.1}};
        QTest::newRow("wipe out") << anim("none", "wipe", 10) << 98.0 << QVariantMap{{"wipeA", 0.8}};
        // The default length is 15 frames, so local 4 gives 5 / 15. At local 14 the animation is
        // complete and the text keys are left out altogether.
        QTest::newRow("typewriter default length") << anim("typewriter", "none", 0) << 4.0
                                                   << QVariantMap{{"textInType", "typewriter"}, {"textInP", 5.0 / 15}};
        QTest::newRow("typewriter done") << anim("typewriter", "none", 0) << 14.0 << QVariantMap{};
        QTest::newRow("charDrop out") << anim("none", "charDrop", 10) << 95.0
                                      << QVariantMap{{"textOutType", "charDrop"}, {"textOutP", 0.5}};
        // Two 60-frame edges overlap on a 100-frame clip. At local 50 the in edge is at 51 / 60
        // and the out edge at (100 - 50) / 60; separate keys let both reach the result.
        QTest::newRow("both edges") << anim("charFade", "charPop", 60) << 50.0
                                    << QVariantMap{{"textInType", "charFade"}, {"textInP", 51.0 / 60},
                                                   {"textOutType", "charPop"}, {"textOutP", 50.0 / 60}};
        // (-3 + 1) / 10 would be negative; progress is held at 0 so that the text stays in its
        // starting state.
        QTest::newRow("before the clip") << anim("charRise", "none", 10) << -3.0
                                         << QVariantMap{{"textInType", "charRise"}, {"textInP", 0.0}};
        QTest::newRow("none") << anim("none", "none", 10) << 0.0 << QVariantMap{};
    }
    void textAnimation()
    {
        QFETCH(QJsonObject, animation);
        QFETCH(double, local);
        QFETCH(QVariantMap, changes);
        const QJsonObject clip{{"type", "text"}, {"start", 1000}, {"duration", 100}, {"textAnimation", animation}};
        QVariantMap values = baseValues();
        applyClipTransitions(kDocument, clip, 1000 + local, values);
        compareMaps(values, expectedWith(changes));

        // Only text clips animate their text.
        QJsonObject video = clip;
        video["type"] = "video";
        values = baseValues();
        applyClipTransitions(kDocument, video, 1000 + local, values);
        compareMaps(values, expectedWith({}));
    }

    void textWipeAndTransitionWipeShareKeys()
    {
        const QJsonObject clip{{"type", "text"},
                               {"start", 0},
                               {"duration", 100},
                               {"transitionIn", QJsonObject{{"type", "wipe"}, {"frames", 10}}},
                               {"textAnimation", QJsonObject{{"in", "wipe"}, {"out", "none"}, {"frames", 20}}}};
        QVariantMap values = baseValues();
        applyClipTransitions(kDocument, clip, 4, values);  // transition t 0.5, text u 0.25
        // Both effects write wipeB, and the smaller value wins, so neither reveals what the other
        // still hides. The text edge has 20 frames: at local 4 its 5 / 20 = 0.25 is below 0.5, at
        // local 0 the transition's 0.028 is below 1 / 20 = 0.05.
        compareMaps(values, expectedWith({{"wipeB", 0.25}}));
        values = baseValues();
        applyClipTransitions(kDocument, clip, 0, values);  // transition t 0.028, text u 0.05
        compareMaps(values, expectedWith({{"wipeB", 0.028}}));
    }

    void reframe_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QJsonArray samples;
        for (int i = 0; i < 10; ++i)
            samples.append(sample(i, 0.75, 0.5, true));
        const QJsonObject track{{"id", "face"}, {"samples", samples}, {"sourceEnd", 10}};
        const QJsonObject base{{"id", "v"},       {"type", "video"}, {"assetId", "a"}, {"start", 0},
                               {"duration", 300}, {"sourceIn", 0},   {"speed", 1},
                               {"reframe", QJsonObject{{"trackId", "face"}, {"smoothing", 0}}},
                               {"motionTracks", QJsonArray{track}}};
        // At scale 2 the picture is 3840 wide, so centring x = 0.75 takes (0.5 - 0.75) * 3840 =
        // -960. The picture may move (3840 - 1920) / 2 = 960 before its edge enters the frame, so
        // the shift just fits.
        QTest::newRow("scale 2 reaches the limit") << base << 2.0 << -960.0 << 0.0;
        // At scale 1 the picture is exactly as wide as the frame, which leaves no room to move.
        QTest::newRow("scale 1 cannot move") << base << 1.0 << 0.0 << 0.0;
        // The shift is -0.25 * 7680 = -1920, well inside the limit of (7680 - 1920) / 2 = 2880.
        QTest::newRow("scale 4 moves the whole way") << base << 4.0 << -1920.0 << 0.0;

        QJsonArray invalid;
        for (int i = 0; i < 10; ++i)
            invalid.append(sample(i, 0.75, 0.5, false));
        QJsonObject lost = base;
        lost["motionTracks"] = QJsonArray{QJsonObject{{"id", "face"}, {"samples", invalid}, {"sourceEnd", 10}}};
        QTest::newRow("all samples lost") << lost << 2.0 << 0.0 << 0.0;

        // Centre at sample 3 (t = 3 s at frame 90): the window of 1 averages 2..4.
        QJsonArray moving;
        for (int i = 0; i < 10; ++i)
            moving.append(sample(i, 0.5 + 0.05 * i, 0.5 - 0.05 * i, i != 2));
        QJsonObject smoothed = base;
        smoothed["reframe"] = QJsonObject{{"trackId", "face"}, {"smoothing", 1}};
        smoothed["motionTracks"] = QJsonArray{QJsonObject{{"id", "face"}, {"samples", moving}, {"sourceEnd", 10}}};
        // At 30 fps, 90 frames are 3 seconds. The expected shifts come to -672 and 378, inside the
        // limits of 960 and 540, so the result shows the average itself and not the clamp.
        smoothed["start"] = -90;  // shows source second 3 at frame 0
        // valid samples 3 and 4: mean x 0.675, mean y 0.325; picture 3840 x 2160
        QTest::newRow("smoothing window skips lost samples") << smoothed << 2.0 << -0.175 * 3840 << 0.175 * 2160 * 1;

        QJsonObject other = base;
        other["reframe"] = QJsonObject{{"trackId", "elsewhere"}, {"smoothing", 0}};
        QTest::newRow("unknown track") << other << 2.0 << 0.0 << 0.0;
        QJsonObject image = base;
        image["type"] = "image";
        QTest::newRow("not a video clip") << image << 2.0 << 0.0 << 0.0;
        // No asset has this id, so there is no picture size to work out a shift from.
        QJsonObject noAsset = base;
        noAsset["assetId"] = "missing";
        QTest::newRow("asset without size") << noAsset << 2.0 << 0.0 << 0.0;
    }
    void reframe()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(double, scale);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QJsonObject document = kDocument;
        document["assets"] = QJsonArray{QJsonObject{{"id", "a"}, {"width", 1920}, {"height", 1080}}};
        QVariantMap values = baseValues();
        // The scale has to be in the map before the call, since the picture size and the room to
        // move both depend on it.
        values["scale"] = scale;
        applyClipTransitions(document, clip, 0, values);
        QVERIFY2(std::fabs(values.value("x").toDouble() - dx) < 1e-6, qPrintable(values.value("x").toString()));
        QVERIFY2(std::fabs(values.value("y").toDouble() - dy) < 1e-6, qPrintable(values.value("y").toString()));
        QCOMPARE(values.value("scale").toDouble(), scale);
    }

    void reframeReadsStoredTracksForRenderLayers()
    {
        // The compositor's clip maps carry no "motionTracks": the stored clip's are used.
        QJsonArray samples;
        for (int i = 0; i < 10; ++i)
            samples.append(sample(i, 0.75, 0.5, true));
        QJsonObject stored{{"id", "v"},       {"type", "video"}, {"assetId", "a"}, {"start", 0},
                           {"duration", 300}, {"reframe", QJsonObject{{"trackId", "face"}, {"smoothing", 0}}},
                           {"motionTracks", QJsonArray{QJsonObject{{"id", "face"}, {"samples", samples},
                                                                   {"sourceEnd", 10}}}}};
        QJsonObject document = kDocument;
        document["assets"] = QJsonArray{QJsonObject{{"id", "a"}, {"width", 1920}, {"height", 1080}}};
        document["compositions"] = QJsonObject{{"main", QJsonObject{{"clips", QJsonArray{stored}}}}};
        // The layer is the stored clip, same id included, without its samples. A shift of -960 can
        // therefore come only from the samples stored in the document's composition.
        QJsonObject layer = stored;
        layer.remove("motionTracks");
        QVariantMap values = baseValues();
        values["scale"] = 2.0;
        applyClipTransitions(document, layer, 0, values);
        QCOMPARE(values.value("x").toDouble(), -960.0);
    }
};

QTEST_GUILESS_MAIN(TestTransitions)
#include "tst_transitions.moc"
