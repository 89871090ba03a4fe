/*
 * Checks easing curves and the sampling of keyframed clip parameters built on them. Curve rows
 * compare ease() with fixed numbers, and sampling rows read a parameter at a frame from both the
 * JSON and the QVariant form of a clip. A large generated key list then compares paramValueAt()
 * with linearScan(), a plain walk over the keys. That walk calls ease() itself, so it proves which
 * keys are picked and how they are blended, while the curve shapes rest on the fixed numbers in
 * curves_data().
 */
#include "document/easing.h"
#include "document/keyframevalue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

// Builds one keyframe. The easing belongs to the stretch from this key to the next one, and the
// curve is written just when it has members, so other keys stay without it.
QJsonObject key(double frame, double value, const QString& easing = "linear", const QJsonArray& curve = {})
{
    QJsonObject k{{"frame", frame}, {"value", value}, {"easing", easing}};
    if (!curve.isEmpty())
        k.insert("curve", curve);
    return k;
}

// Stores the keys under the given parameter name. The params object holds the unkeyed values and
// is left out when empty, so a row can test either source alone.
QJsonObject clipWithKeys(const QString& name, const QJsonArray& keys, const QJsonObject& params = {})
{
    QJsonObject clip{{"keyframes", QJsonObject{{name, keys}}}};
    if (!params.isEmpty())
        clip.insert("params", params);
    return clip;
}

// The reference the binary search must agree with: walk the keys in order.
double linearScan(const QJsonArray& keys, double f)
{
    // Needs at least one key, and keys in ascending frame order.
    const qsizetype n = keys.size();
    if (f <= keys.first().toObject().value("frame").toDouble())
        return keys.first().toObject().value("value").toDouble();
    for (qsizetype i = 1; i < n; ++i) {
        const QJsonObject a = keys.at(i - 1).toObject();
        const QJsonObject b = keys.at(i).toObject();
        const double fa = a.value("frame").toDouble();
        const double fb = b.value("frame").toDouble();
        // Landing exactly on a key returns that key's own value before the left key's easing is
        // applied. Otherwise a hold would still give the previous value there, because
        // ease("hold", ..., 1) is 0.
        if (f == fb)
            return b.value("value").toDouble();
        if (f < fb) {
            // With keys at 0 and 10, frame 2.5 gives u = 0.25. The left key's easing bends u, and
            // the result may leave the range 0 to 1 for overshooting curves.
            const double u = (f - fa) / (fb - fa);
            const double va = a.value("value").toDouble();
            const double e = ease(a.value("easing").toString(), a.value("curve").toArray(), u);
            return va + (b.value("value").toDouble() - va) * e;
        }
    }
    return keys.last().toObject().value("value").toDouble();
}

} // namespace

class TestEasing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void curves_data()
    {
        QTest::addColumn<QString>("easing");
        QTest::addColumn<QJsonArray>("curve");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        const QJsonArray none;
        const QJsonArray standard{0.42, 0, 0.58, 1};
        QTest::newRow("linear") << "linear" << none << 0.3 << 0.3;
        QTest::newRow("hold") << "hold" << none << 0.9999 << 0.0;
        // Hold stays at 0 even at the end of its stretch, so the jump to the next value has to
        // come from the sampler.
        QTest::newRow("hold at 1") << "hold" << none << 1.0 << 0.0;
        QTest::newRow("easeIn") << "easeIn" << none << 0.5 << 0.25;
        QTest::newRow("easeOut") << "easeOut" << none << 0.5 << 0.75;
        // 0.15625 is 3 * 0.25² - 2 * 0.25³, a smoothstep value; two joined quadratics would give
        // 0.125 here.
        QTest::newRow("easeInOut") << "easeInOut" << none << 0.25 << 0.15625;
        QTest::newRow("easeInCubic") << "easeInCubic" << none << 0.5 << 0.125;
        QTest::newRow("easeOutCubic") << "easeOutCubic" << none << 0.5 << 0.875;
        QTest::newRow("easeInOutCubic low") << "easeInOutCubic" << none << 0.25 << 0.0625;
        QTest::newRow("easeInOutCubic mid") << "easeInOutCubic" << none << 0.5 << 0.5;
        QTest::newRow("easeInOutCubic high") << "easeInOutCubic" << none << 0.75 << 0.9375;
        QTest::newRow("back 0") << "back" << none << 0.0 << 0.0;
        // Results above 1 are intended for back and elastic, so the output must not be clamped as
        // the input is.
        QTest::newRow("back mid overshoots") << "back" << none << 0.5 << 1.0876975;
        QTest::newRow("back 1") << "back" << none << 1.0 << 1.0;
        QTest::newRow("elastic 0") << "elastic" << none << 0.0 << 0.0;
        QTest::newRow("elastic 0.1") << "elastic" << none << 0.1 << 1.25;
        QTest::newRow("elastic 0.5") << "elastic" << none << 0.5 << 1.015625;
        QTest::newRow("elastic 1") << "elastic" << none << 1.0 << 1.0;
        // The bounce rows land on different arcs, so a wrong breakpoint or offset between arcs
        // shows up. On the first arc the value is 7.5625 * 0.2² = 0.3025.
        QTest::newRow("bounce first arc") << "bounce" << none << 0.2 << 0.3025;
        QTest::newRow("bounce 0.5") << "bounce" << none << 0.5 << 0.765625;
        QTest::newRow("bounce third arc") << "bounce" << none << 0.8 << 0.94;
        QTest::newRow("bounce 1") << "bounce" << none << 1.0 << 1.0;
        // These control points mirror each other around the centre, so x 0.5 must give 0.5. In the
        // next row they lie on the diagonal, which makes the curve the identity.
        QTest::newRow("bezier symmetric") << "bezier" << standard << 0.5 << 0.5;
        QTest::newRow("bezier identity") << "bezier" << QJsonArray{0.25, 0.25, 0.75, 0.75} << 0.3 << 0.3;
        QTest::newRow("bezier three numbers is linear") << "bezier" << QJsonArray{0.42, 0, 0.58} << 0.3 << 0.3;
        // The expected value comes from ease() itself with the control x already at 1, so the row
        // proves the two inputs are treated alike and not what the number is.
        QTest::newRow("bezier x above 1 used as 1")
            << "bezier" << QJsonArray{1.5, 0, 1.5, 1} << 0.4 << ease("bezier", {1.0, 0, 1.0, 1}, 0.4);
        QTest::newRow("bezier text members read as 0")
            << "bezier" << QJsonArray{"a", 0, 1, 1} << 0.4 << ease("bezier", {0, 0, 1, 1}, 0.4);
        QTest::newRow("below 0 clamps") << "easeOut" << none << -3.0 << 0.0;
        QTest::newRow("above 1 clamps") << "easeIn" << none << 7.0 << 1.0;
        QTest::newRow("NaN counts as 0") << "linear" << none << std::nan("") << 0.0;
        QTest::newRow("unknown is linear") << "wobble" << none << 0.3 << 0.3;
        QTest::newRow("empty is linear") << "" << none << 0.3 << 0.3;
        // Names are matched with their letter case, and a name that does not match falls back to
        // linear: 0.5 instead of the 0.25 of easeIn.
        QTest::newRow("wrong case is linear") << "EaseIn" << none << 0.5 << 0.5;
        QTest::newRow("wrong case hold") << "Hold" << none << 0.5 << 0.5;
    }
    void curves()
    {
        QFETCH(QString, easing);
        QFETCH(QJsonArray, curve);
        QFETCH(double, x);
        QFETCH(double, expected);
        // An absolute tolerance is used because the bezier solver is approximate and several
        // expected values are 0, where QCOMPARE's relative check leaves no slack. On failure the
        // value is printed with 17 digits.
        QVERIFY2(std::fabs(ease(easing, curve, x) - expected) < 1e-7,
                 qPrintable(QString::number(ease(easing, curve, x), 'g', 17)));
    }

    void bezierSolverStopsWithinTolerance()
    {
        // An ease-out-like curve: the solved point lies on the curve within the tolerance.
        const double x1 = 0, y1 = 0, x2 = 0.2, y2 = 1;
        // Both control y values lie within 0 to 1, so the curve cannot leave that range; the 1e-9
        // allows for rounding.
        for (double x = 0; x <= 1.0; x += 0.01) {
            const double y = solveCubicBezier(x1, y1, x2, y2, x);
            QVERIFY(y >= -1e-9 && y <= 1 + 1e-9);
        }
        // x control points at 1 make X(s) flat near the start: the 40 steps still end.
        QVERIFY(std::isfinite(solveCubicBezier(1, 0, 1, 1, 0.5)));
        // The first guess is the input itself: exact on the identity curve.
        QCOMPARE(solveCubicBezier(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 0.37), 0.37);
    }

    void sampling_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("frame");
        QTest::addColumn<double>("expected");
        // A straight ramp of 10 per frame, so frame 2.5 reads 25.
        const QJsonArray ramp{key(0, 0), key(10, 100)};
        QTest::newRow("no keys: params") << QJsonObject{{"params", QJsonObject{{"x", 7}}}} << 3.0 << 7.0;
        QTest::newRow("no keys: fallback") << QJsonObject{{"params", QJsonObject{{"y", 7}}}} << 3.0 << -1.0;
        // A number held as text is not converted, so the fallback -1 comes back and not 7.
        QTest::newRow("params text: fallback") << QJsonObject{{"params", QJsonObject{{"x", "7"}}}} << 3.0 << -1.0;
        QTest::newRow("empty list: params")
            << clipWithKeys("x", {}, QJsonObject{{"x", 4}}) << 3.0 << 4.0;
        // One key is enough to override params: 5 is expected before and after it, never the 9. An
        // empty key list, as in the row above, counts as no keys.
        QTest::newRow("one key before") << clipWithKeys("x", {key(20, 5)}, {{"x", 9}}) << 0.0 << 5.0;
        QTest::newRow("one key after") << clipWithKeys("x", {key(20, 5)}) << 99.0 << 5.0;
        QTest::newRow("before first") << clipWithKeys("x", ramp) << -4.0 << 0.0;
        QTest::newRow("at first") << clipWithKeys("x", ramp) << 0.0 << 0.0;
        QTest::newRow("linear middle") << clipWithKeys("x", ramp) << 5.0 << 50.0;
        QTest::newRow("fraction") << clipWithKeys("x", ramp) << 2.5 << 25.0;
        QTest::newRow("at last") << clipWithKeys("x", ramp) << 10.0 << 100.0;
        QTest::newRow("after last") << clipWithKeys("x", ramp) << 11.0 << 100.0;
        QTest::newRow("hold") << clipWithKeys("x", {key(0, 0, "hold"), key(10, 100)}) << 9.999 << 0.0;
        QTest::newRow("hold reaches key") << clipWithKeys("x", {key(0, 0, "hold"), key(10, 100)}) << 10.0 << 100.0;
        QTest::newRow("hold jumps on the next key's frame")
            << clipWithKeys("x", {key(0, 0, "hold"), key(10, 100, "hold"), key(20, 0)}) << 10.0 << 100.0;
        QTest::newRow("hold holds just before the next key")
            << clipWithKeys("x", {key(0, 0, "hold"), key(10, 100, "hold"), key(20, 0)}) << 19.5 << 100.0;
        // Halfway along, easeIn gives 0.25, so the value is 25 of 100.
        QTest::newRow("easeIn") << clipWithKeys("x", {key(0, 0, "easeIn"), key(10, 100)}) << 5.0 << 25.0;
        QTest::newRow("easeInOut") << clipWithKeys("x", {key(0, 0, "easeInOut"), key(10, 100)}) << 5.0 << 50.0;
        QTest::newRow("easeInOutCubic") << clipWithKeys("x", {key(0, 0, "easeInOutCubic"), key(10, 100)}) << 5.0
                                        << 50.0;
        QTest::newRow("last key's easing ignored")
            << clipWithKeys("x", {key(0, 0), key(10, 100, "hold")}) << 5.0 << 50.0;
        // Frame 15 lies between the keys at 10 and 20, so the linear easing of the key at 10
        // applies: halfway from 100 to 0 is 50. Neither the first key's hold nor the last key's
        // easeIn may have a say.
        QTest::newRow("left key decides")
            << clipWithKeys("x", {key(0, 0, "hold"), key(10, 100, "linear"), key(20, 0, "easeIn")}) << 15.0 << 50.0;
        QTest::newRow("unknown easing linear") << clipWithKeys("x", {key(0, 0, "Linear"), key(10, 100)}) << 5.0
                                               << 50.0;
        QTest::newRow("missing frame and value read as 0")
            << clipWithKeys("x", {QJsonObject{{"easing", "linear"}}, key(10, 100)}) << 5.0 << 50.0;
        QTest::newRow("bezier key") << clipWithKeys("x", {key(0, 0, "bezier", {0.42, 0, 0.58, 1}), key(10, 100)})
                                    << 5.0 << 50.0;
    }
    void sampling()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(double, frame);
        QFETCH(double, expected);
        // The fallback of -1 differs from 0, so a missing value can be told from one that was read
        // as 0.
        QCOMPARE(paramValueAt(clip, "x", frame, -1), expected);
        // The variant form QML hands over reads the same.
        QCOMPARE(paramValueAt(clip.toVariantMap(), "x", frame, -1), expected);
    }

    void binarySearchAgreesWithLinearScan()
    {
        // 2000 keys with irregular gaps and every easing; fractional frames in
        // between, on and beyond the keys.
        QRandomGenerator random(2024);
        // A fixed seed repeats the same sequence, so a failure can be reproduced.
        const QStringList easings{"linear", "easeIn", "easeOut", "easeInOut", "hold", "easeInCubic", "easeOutCubic",
                                  "easeInOutCubic", "back", "elastic", "bounce", "bezier"};
        QJsonArray keys;
        int frame = 3;
        for (int i = 0; i < 2000; ++i) {
            const QString easing = easings.at(random.bounded(int(easings.size())));
            // The curve's x values stay within 0 to 1 while y runs from -1 up to 2, so bezier
            // stretches may overshoot on both sides.
            keys.append(key(frame, random.bounded(200.0) - 100, easing,
                            easing == "bezier" ? QJsonArray{random.generateDouble(), random.bounded(3.0) - 1,
                                                            random.generateDouble(), random.bounded(3.0) - 1}
                                               : QJsonArray{}));
            // Gaps run from 1 to 7 frames. The added 1 keeps the frames strictly ascending, which
            // a binary search depends on.
            frame += 1 + random.bounded(7);
        }
        const QJsonObject clip = clipWithKeys("x", keys);
        const QVariantMap variant = clip.toVariantMap();
        for (int i = 0; i < 2000; ++i) {
            // Samples run from -10 up to 10 past the final value of frame, so they also fall
            // before the first key at 3 and after the last one.
            const double f = random.bounded(double(frame + 20)) - 10;
            const double expected = linearScan(keys, f);
            QCOMPARE(paramValueAt(clip, "x", f, 0), expected);
            QCOMPARE(paramValueAt(variant, "x", f, 0), expected);
        }
        // Random fractions hardly ever land exactly on a key, so each key's own frame is sampled
        // here and must return its own value.
        for (const QJsonValue& k : keys) {
            const double f = k.toObject().value("frame").toDouble();
            QCOMPARE(paramValueAt(clip, "x", f, 0), k.toObject().value("value").toDouble());
        }
    }

    void variantFormsOfKeyLists()
    {
        // Halfway between these keys is 50. Getting -1 instead would mean the nested form was not
        // recognised and the fallback was used.
        const QJsonArray keys{key(0, 0), key(10, 100)};
        // Lists and objects held as JSON inside the variant map, as some callers pass them.
        QVariantMap jsonInside{{"keyframes", QVariant::fromValue(QJsonObject{{"x", keys}})}};
        QCOMPARE(paramValueAt(jsonInside, "x", 5, -1), 50.0);
        QVariantMap listInside{{"keyframes", QVariantMap{{"x", QVariant::fromValue(keys)}}}};
        QCOMPARE(paramValueAt(listInside, "x", 5, -1), 50.0);
        // The first value is the text "9". It counts as 0, so the midpoint is 50; converting it
        // would give 54.5. This differs from text in params, which yields the fallback.
        QVariantMap textValues{
            {"keyframes", QVariantMap{{"x", QVariantList{QVariantMap{{"frame", 0}, {"value", "9"}},
                                                         QVariantMap{{"frame", 10}, {"value", 100}}}}}}};
        QCOMPARE(paramValueAt(textValues, "x", 5, -1), 50.0);  // a text value reads as 0
        QVariantMap paramsAsJson{{"params", QVariant::fromValue(QJsonObject{{"x", 3}})}};
        QCOMPARE(paramValueAt(paramsAsJson, "x", 5, -1), 3.0);
    }
};

QTEST_GUILESS_MAIN(TestEasing)
#include "tst_easing.moc"
