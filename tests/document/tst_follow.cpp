/*
 * Checks how a clip follows a motion track that was analysed on another clip. sampleTrack is
 * tested first on bare tracks: it turns a source second into a box, or into nothing where the
 * track has no usable position. applyFollow is then tested on whole documents, where the timeline
 * frame leads to the source second, the box to canvas pixels, and these are added to the
 * follower's own x and y. Where no position can be found, the follower keeps x and y but gets
 * opacity 0. The helpers build one source clip, its asset and a follower, and the tests change
 * single fields of them.
 */
#include "document/follow.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <optional>

using namespace Studio;

namespace {

// The order of the entries is fixed: time in seconds, centre x and y as fractions of the picture,
// then 0.1, the height and the valid flag.
QJsonArray sample(double time, double x, double y, bool valid, double height = 0.1)
{
    return QJsonArray{time, x, y, 0.1, height, valid};
}

// Samples at 0.1 s steps; x = 0.1 * index, y = 0.5, lost where listed.
QJsonObject track(int count, const QList<int>& lost = {}, double sourceEnd = 100)
{
    QJsonArray samples;
    // x has the same number as the time in seconds, so an unsmoothed, blended position at second v
    // is simply v.
    for (int i = 0; i < count; ++i)
        samples.append(sample(i / 10.0, 0.1 * i, 0.5, !lost.contains(i)));
    return QJsonObject{{"id", "tr"}, {"samples", samples}, {"sourceEnd", sourceEnd}};
}

// The analysed clip at 10 fps: frame 100 shows source second 0, frame 149 is its last.
QJsonObject sourceClip(const QJsonObject& motionTrack)
{
    return QJsonObject{{"id", "src"},     {"type", "video"}, {"assetId", "a"},  {"start", 100},
                       {"duration", 50},  {"sourceIn", 0},   {"speed", 1},      {"animationOffset", 0},
                       {"motionTracks", QJsonArray{motionTrack}}};
}

// Canvas and default asset have the same size, so the picture fills the canvas and 0.1 of its
// width is 192 pixels.
QJsonObject document(const QJsonObject& source,
                     const QJsonObject& asset = {{"id", "a"}, {"width", 1920}, {"height", 1080}})
{
    return QJsonObject{{"width", 1920},
                       {"height", 1080},
                       {"fpsNumerator", 10},
                       {"fpsDenominator", 1},
                       {"assets", QJsonArray{asset}},
                       {"compositions", QJsonObject{{"main", QJsonObject{{"clips", QJsonArray{source}}}}}}};
}

// Entries in binding replace or extend the default link. The follower's own span, 0 to 499, covers
// every frame tested, so only the source's span matters.
QJsonObject follower(const QJsonObject& binding)
{
    QJsonObject follow{{"sourceId", "src"}, {"trackId", "tr"}};
    for (auto it = binding.begin(); it != binding.end(); ++it)
        follow.insert(it.key(), it.value());
    return QJsonObject{{"id", "f"}, {"type", "text"}, {"start", 0}, {"duration", 500}, {"follow", follow}};
}

// Values that differ from 0 show whether x and y are added to rather than replaced, and whether
// opacity is kept or set to 0.
QVariantMap ownSample()
{
    return QVariantMap{{"x", 10.0}, {"y", 20.0}, {"opacity", 0.8}};
}

} // namespace

class TestFollow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // v is a source second, and smoothing is the number of neighbours taken on each side. x is
    // ignored in rows where nothing is found.
    void sampling_data()
    {
        QTest::addColumn<QJsonObject>("track");
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<int>("smoothing");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("x");
        const QJsonObject plain = track(20);
        QTest::newRow("on a sample") << plain << 0.5 << false << 0 << true << 0.5;
        // A time 5e-8 s early still counts as the first sample, while 0.001 s early, in the next
        // row, finds nothing.
        QTest::newRow("within tolerance before the first") << plain << -0.00000005 << false << 0 << true << 0.0;
        QTest::newRow("well before the first") << plain << -0.001 << false << 0 << false << 0.0;
        QTest::newRow("halfway blends") << plain << 0.55 << false << 0 << true << 0.55;
        // The last of 20 samples is at 1.9 s, and it holds until sourceEnd, which is 100 here.
        QTest::newRow("after the last holds it") << plain << 7.0 << false << 0 << true << 1.9;
        // sourceEnd is exclusive: 1.95 itself finds nothing, but just below it the last sample
        // still holds.
        QTest::newRow("at sourceEnd") << track(20, {}, 1.95) << 1.95 << false << 0 << false << 0.0;
        QTest::newRow("just before sourceEnd") << track(20, {}, 1.95) << 1.9499 << false << 0 << true << 1.9;

        const QJsonObject gap = track(3, {1, 2});  // valid, lost, lost
        // At 0.15 the current sample is 1, which is lost. Only hold goes back to sample 0, and its
        // x of 0.0 is then used as it is.
        QTest::newRow("lost without hold") << gap << 0.15 << false << 0 << false << 0.0;
        QTest::newRow("lost with hold, unblended") << gap << 0.15 << true << 0 << true << 0.0;
        // hold looks backwards only, so with no valid sample before 0.1 nothing is found, although
        // sample 2 is valid.
        QTest::newRow("lost first sample with hold") << track(3, {0, 1}) << 0.1 << true << 0 << false << 0.0;
        // Sample 0 is valid and current, so this is found even without hold; it just does not move
        // towards the lost sample 1.
        QTest::newRow("before a lost next: no blend") << track(3, {1}) << 0.05 << false << 0 << true << 0.0;

        // The mean of samples 10 to 14 is again 1.2 because they are evenly spaced. With 11 lost,
        // the next row expects (1.2 + 1.3 + 1.4) / 3 = 1.3; merely skipping 11 and still using 10
        // would give 1.225.
        QTest::newRow("smoothing window") << track(20) << 1.2 << false << 2 << true << 1.2;
        // Sample 11 lost: the window of 12 runs over 12..14 only.
        QTest::newRow("smoothing stops at a lost sample") << track(20, {11}) << 1.2 << false << 2 << true << 1.3;
        // The window is cut off at the first sample: (0.0 + 0.1 + 0.2) / 3 = 0.1.
        QTest::newRow("smoothing at the start") << track(20) << 0.0 << false << 2 << true << 0.1;
        // Windows of 12 (11..13) and 13 (12..14) blended half and half.
        QTest::newRow("windows blend") << track(20) << 1.25 << false << 1 << true << 1.25;
        QTest::newRow("no samples") << QJsonObject{{"samples", QJsonArray{}}, {"sourceEnd", 9}} << 0.0 << true << 0
                                    << false << 0.0;
    }
    void sampling()
    {
        QFETCH(QJsonObject, track);
        QFETCH(double, v);
        QFETCH(bool, hold);
        QFETCH(int, smoothing);
        QFETCH(bool, found);
        QFETCH(double, x);
        const std::optional<TrackBox> box = sampleTrack(track, v, hold, smoothing);
        QCOMPARE(box.has_value(), found);
        if (found) {
            // QCOMPARE's tolerance for doubles is relative and shrinks to nothing at 0, which some
            // rows expect, so x gets a fixed margin.
            QVERIFY2(std::fabs(box->x - x) < 1e-9, qPrintable(QString::number(box->x)));
            QCOMPARE(box->y, 0.5);
        }
    }

    void smoothingMeanOverTheWindow()
    {
        // Irregular values: the mean over samples 10..14, exactly.
        QJsonArray samples;
        // Even spacing would hide missing smoothing, since the mean then equals the middle sample.
        // Here the mean of x is 2.15 / 5 = 0.43, while sample 12 alone has 0.35.
        const double xs[] = {0.3, 0.1, 0.9, 0.4, 0.2, 0.8, 0.6, 0.5, 0.7, 0.05, 0.15, 0.25, 0.35, 0.45, 0.95, 0.5};
        for (int i = 0; i < 16; ++i)
            samples.append(sample(i, xs[i], xs[15 - i], true));
        const QJsonObject t{{"samples", samples}, {"sourceEnd", 100}};
        const std::optional<TrackBox> box = sampleTrack(t, 12, false, 2);
        QVERIFY(box);
        QCOMPARE(box->x, (0.15 + 0.25 + 0.35 + 0.45 + 0.95) / 5);
        // y runs through xs backwards, so samples 10 to 14 hold xs[5] down to xs[1].
        QCOMPARE(box->y, (xs[5] + xs[4] + xs[3] + xs[2] + xs[1]) / 5);
    }

    void placement_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("frame");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        const QJsonObject doc = document(sourceClip(track(50)));
        // Frame 105 shows source second 0.5: centre (0.5, 0.5), the picture's centre.
        QTest::newRow("centre") << doc << follower({}) << 105.0 << 10.0 << 20.0;
        // The centred track adds nothing, which leaves own value - reference + offset: 10 - 10 + 5
        // = 5 and 20 - 20 - 7 = -7.
        QTest::newRow("offsets and references")
            << doc << follower({{"offsetX", 5}, {"offsetY", -7}, {"referenceX", 10}, {"referenceY", 20}}) << 105.0
            << 5.0 << -7.0;
        // Frame 107: x 0.7, 0.2 right of centre: 384 pixels.
        QTest::newRow("right of centre") << doc << follower({}) << 107.0 << 10.0 + 384 << 20.0;
        // Second 4.9 has x 4.9, far outside the picture, and the position must not be clamped to
        // it.
        QTest::newRow("last frame of the source") << doc << follower({}) << 149.0 << 10.0 + (4.9 - 0.5) * 1920 << 20.0;

        QJsonObject tall = track(50);
        QJsonArray samples = tall.value("samples").toArray();
        // Sample 5 is the one shown at frame 105. Anchor 0.5 moves down by half the box height:
        // 0.5 * 0.2 * 1080 = 108 pixels.
        samples[5] = sample(0.5, 0.5, 0.5, true, 0.2);
        tall["samples"] = samples;
        QTest::newRow("anchor at the bottom edge")
            << document(sourceClip(tall)) << follower({{"anchor", 0.5}}) << 105.0 << 10.0 << 20.0 + 0.1 * 1080;

        QJsonObject turned = sourceClip(track(50));
        // The offset (384, 0) is turned to (0, 384) first and only then moved by the source's x
        // and y, giving 10 + 100 = 110 and 20 + 384 - 50 = 354.
        turned["params"] = QJsonObject{{"rotation", 90}, {"x", 100}, {"y", -50}};
        QTest::newRow("source rotated by 90 degrees")
            << document(turned) << follower({}) << 107.0 << 10.0 + 100 << 20.0 + 384 - 50;

        QJsonObject keyed = sourceClip(track(50));
        // Timeline frame 107 is local frame 7 of the source, so the scale is 1 + 2 * 0.7 = 2.4.
        // Reading the keyframes at frame 107 would give 3.
        keyed["keyframes"] = QJsonObject{{"scale", QJsonArray{QJsonObject{{"frame", 0}, {"value", 1}},
                                                              QJsonObject{{"frame", 10}, {"value", 3}}}}};
        QTest::newRow("source scale keyed at its local frame")
            << document(keyed) << follower({}) << 107.0 << 10.0 + 384 * 2.4 << 20.0;

        // A square picture fits the canvas height and becomes 1080 pixels wide, so 0.2 of it is
        // 216 pixels and not 384.
        QJsonObject square = sourceClip(track(50));
        QTest::newRow("picture fitted into the canvas")
            << document(square, {{"id", "a"}, {"width", 1000}, {"height", 1000}}) << follower({}) << 107.0
            << 10.0 + 0.2 * 1080 << 20.0;
        QTest::newRow("smoothing 2.5 counts as none")
            << doc << follower({{"smoothing", 2.5}}) << 107.0 << 10.0 + 384 << 20.0;
        QTest::newRow("smoothing 2") << doc << follower({{"smoothing", 2}}) << 107.0 << 10.0 + 384 << 20.0;
    }
    void placement()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QJsonObject, clip);
        QFETCH(double, frame);
        QFETCH(double, x);
        QFETCH(double, y);
        QVariantMap values = ownSample();
        applyFollow(document, clip, frame, values);
        QVERIFY2(std::fabs(values.value("x").toDouble() - x) < 1e-6, qPrintable(values.value("x").toString()));
        QVERIFY2(std::fabs(values.value("y").toDouble() - y) < 1e-6, qPrintable(values.value("y").toString()));
        QCOMPARE(values.value("opacity").toDouble(), 0.8);
    }

    void hidden_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("frame");
        // Samples 20 and 21 are shown at frames 120 and 121; the other rows with this source stay
        // away from them.
        const QJsonObject source = sourceClip(track(50, {20, 21}));
        const QJsonObject doc = document(source);
        // The source covers frames 100 to 149, so 150 and 99 are the nearest whole frames outside
        // it.
        QTest::newRow("after the source's span") << doc << follower({}) << 150.0;
        QTest::newRow("before the source's span") << doc << follower({}) << 99.0;
        QTest::newRow("lost sample without hold") << doc << follower({}) << 120.0;
        // Frame 125 is second 2.5: the samples go on there, but the analysis ends at 2.0.
        QTest::newRow("beyond the analysed end")
            << document(sourceClip(track(50, {}, 2.0))) << follower({}) << 125.0;
        QTest::newRow("no such source") << doc << follower({{"sourceId", "gone"}}) << 105.0;
        QTest::newRow("no such track") << doc << follower({{"trackId", "gone"}}) << 105.0;
        QJsonObject chained = source;
        // A source that has a binding of its own is refused as a source, whatever that binding
        // points to.
        chained["follow"] = QJsonObject{{"sourceId", "x"}, {"trackId", "y"}};
        QTest::newRow("source follows too") << document(chained) << follower({}) << 105.0;
        QJsonObject empty = source;
        empty["motionTracks"] = QJsonArray{QJsonObject{{"id", "tr"}, {"samples", QJsonArray{}}, {"sourceEnd", 9}}};
        QTest::newRow("track without samples") << document(empty) << follower({}) << 105.0;
        QTest::newRow("no asset") << document(source, {{"id", "b"}, {"width", 1920}, {"height", 1080}})
                                  << follower({}) << 105.0;
        QTest::newRow("asset without size") << document(source, {{"id", "a"}, {"height", 1080}}) << follower({})
                                            << 105.0;
    }
    void hidden()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QJsonObject, clip);
        QFETCH(double, frame);
        QVariantMap values = ownSample();
        applyFollow(document, clip, frame, values);
        // Only opacity may change; x and y stay at the follower's own values.
        QCOMPARE(values, (QVariantMap{{"x", 10.0}, {"y", 20.0}, {"opacity", 0.0}}));
    }

    void holdKeepsTheLastPosition()
    {
        const QJsonObject doc = document(sourceClip(track(50, {20, 21})));
        QVariantMap values = ownSample();
        // Frame 120.5 is second 2.05, between two lost samples, so hold goes back to sample 19
        // with x 1.9.
        applyFollow(doc, follower({{"hold", true}}), 120.5, values);
        QCOMPARE(values.value("x").toDouble(), 10.0 + (1.9 - 0.5) * 1920);
        QCOMPARE(values.value("opacity").toDouble(), 0.8);
    }

    void withoutBindingNothingChanges()
    {
        const QJsonObject doc = document(sourceClip(track(50)));
        QVariantMap values = ownSample();
        // A missing, empty or non-object binding means the clip does not follow and stays visible,
        // unlike a binding whose source or track cannot be found, which hides it.
        applyFollow(doc, QJsonObject{{"id", "f"}}, 105, values);
        applyFollow(doc, QJsonObject{{"id", "f"}, {"follow", QJsonObject{}}}, 105, values);
        applyFollow(doc, QJsonObject{{"id", "f"}, {"follow", "src"}}, 105, values);
        QCOMPARE(values, ownSample());
    }
};

QTEST_GUILESS_MAIN(TestFollow)
#include "tst_follow.moc"
