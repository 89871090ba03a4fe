/*
 * Checks how a mask is moved along with a motion track. sampleMotionTrack finds the analysed clip
 * and its track by id, turns the timeline frame into a source second and returns the centre there.
 * applyMaskTrack subtracts the linked reference point from that centre and writes maskDx and
 * maskDy. A position is held before the first sample, after the last one and through lost samples,
 * and is missing only if no valid sample can be used.
 */
#include "document/masktrack.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

// Samples at 0.1 s steps with x = 0.1 * index and y = 1 - x; lost where listed.
QJsonArray samples(int count, const QList<int>& lost = {})
{
    QJsonArray list;
    // Because x and y differ except at 0.5, swapped coordinates show up in the checks.
    for (int i = 0; i < count; ++i)
        list.append(QJsonArray{i / 10.0, 0.1 * i, 1 - 0.1 * i, 0.1, 0.1, !lost.contains(i)});
    return list;
}

// The analysed clip sits in another composition; at 10 fps frame 100 + 10 t shows second t.
QJsonObject document(const QJsonArray& trackSamples)
{
    // There is no sourceIn or speed here, so their defaults must map frame 100 to second 0 at
    // normal speed. The empty track "other" comes first, so taking the first track instead of
    // matching the id would find nothing.
    const QJsonObject source{{"id", "src"},
                             {"type", "video"},
                             {"start", 100},
                             {"duration", 100},
                             {"motionTracks", QJsonArray{QJsonObject{{"id", "other"}, {"samples", QJsonArray{}}},
                                                         QJsonObject{{"id", "tr"}, {"samples", trackSamples},
                                                                     {"sourceEnd", 100}}}}};
    return QJsonObject{{"fpsNumerator", 10},
                       {"fpsDenominator", 1},
                       {"compositions", QJsonObject{{"main", QJsonObject{{"clips", QJsonArray{}}}},
                                                    {"nested", QJsonObject{{"clips", QJsonArray{source}}}}}}};
}

} // namespace

class TestMaskTrack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trackPosition_data()
    {
        QTest::addColumn<QJsonArray>("samples");
        QTest::addColumn<double>("frame");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("x");
        QTest::newRow("on a sample") << samples(10) << 103.0 << true << 0.3;
        QTest::newRow("between samples") << samples(10) << 103.5 << true << 0.35;
        // Frame 50 is second -5 and frame 180 is second 8, both far outside the samples at 0 to
        // 0.9, and the nearest end is held.
        QTest::newRow("before the first holds it") << samples(10) << 50.0 << true << 0.0;
        QTest::newRow("after the last holds it") << samples(10) << 180.0 << true << 0.9;
        // Frame 105.5 lies between the lost sample 5 and the valid 6. The position stays at sample
        // 3 and does not blend towards 6.
        QTest::newRow("through lost samples the last valid holds") << samples(10, {4, 5}) << 105.5 << true << 0.3;
        QTest::newRow("no blend towards a lost sample") << samples(10, {4}) << 103.5 << true << 0.3;
        // There is no valid sample at or before second 0.1, and the later ones are not used in its
        // place.
        QTest::newRow("first sample lost") << samples(10, {0, 1}) << 101.0 << false << 0.0;
        QTest::newRow("no samples") << QJsonArray{} << 103.0 << false << 0.0;
    }
    void trackPosition()
    {
        QFETCH(QJsonArray, samples);
        QFETCH(double, frame);
        QFETCH(bool, found);
        QFETCH(double, x);
        const MaskTrackPoint point = sampleMotionTrack(document(samples), "src", "tr", frame);
        QCOMPARE(point.found, found);
        if (found) {
            QCOMPARE(point.x, x);
            QCOMPARE(point.y, 1 - x);
        }
    }

    void toleranceBeforeASample()
    {
        // 5e-8 s before sample 3 still counts as sample 3 (no blend back from 2).
        const QJsonObject doc = document(samples(10));
        // 5e-7 frames at 10 fps are 5e-8 s. A blend would give 0.29999995, which QCOMPARE does not
        // accept as 0.3.
        const MaskTrackPoint point = sampleMotionTrack(doc, "src", "tr", 103 - 5e-7);
        QVERIFY(point.found);
        QCOMPARE(point.x, 0.3);
    }

    void unknownSourceOrTrack()
    {
        const QJsonObject doc = document(samples(10));
        QVERIFY(!sampleMotionTrack(doc, "nobody", "tr", 103).found);
        QVERIFY(!sampleMotionTrack(doc, "src", "missing", 103).found);
        // This track exists but has no samples, which counts the same as a missing one.
        QVERIFY(!sampleMotionTrack(doc, "src", "other", 103).found);
    }

    void offsets()
    {
        const QJsonObject doc = document(samples(10, {6}));
        // The reference is the centre of sample 2, the one shown at frame 102.
        const QJsonObject link{{"sourceId", "src"}, {"trackId", "tr"}, {"referenceX", 0.2}, {"referenceY", 0.8}};
        QVariantMap sample;
        applyMaskTrack(doc, QJsonObject{{"maskTrack", link}}, 102, sample);
        QCOMPARE(sample.value("maskDx").toDouble(), 0.0);  // linked at this frame: no offset
        QCOMPARE(sample.value("maskDy").toDouble(), 0.0);
        // The same map is passed again, so the offsets must be replaced, not added up. Sample 5 is
        // at (0.5, 0.5), which gives 0.5 - 0.2 = 0.3 and 0.5 - 0.8 = -0.3.
        applyMaskTrack(doc, QJsonObject{{"maskTrack", link}}, 106.5, sample);  // lost: sample 5 holds
        QCOMPARE(sample.value("maskDx").toDouble(), 0.3);
        QCOMPARE(sample.value("maskDy").toDouble(), -0.3);

        QVariantMap untouched;
        QJsonObject elsewhere = link;
        elsewhere["trackId"] = "missing";
        applyMaskTrack(doc, QJsonObject{{"maskTrack", elsewhere}}, 102, untouched);
        applyMaskTrack(doc, QJsonObject{{"maskTrack", QJsonObject{}}}, 102, untouched);
        applyMaskTrack(doc, QJsonObject{}, 102, untouched);
        // Without a usable link the keys are not written at all, not even as 0.
        QVERIFY(untouched.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMaskTrack)
#include "tst_masktrack.moc"
