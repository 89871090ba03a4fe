/*
 * Checks what a clip's parameters are at a given frame, through evaluateClip for the full set of
 * values and keyframedValue for a single keyed one. The document supplies what a clip refers to,
 * such as the frame rate, assets and other clips, while the sampled clip is passed as an argument
 * and need not be in the document. The tests go from bare defaults to static values and keys, then
 * to expressions, follow, mask track and transition acting together. Expected numbers are worked
 * out by hand from linear keys.
 */
#include "document/limits.h"
#include "document/params.h"
#include "document/sampler.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>

using namespace Studio;

namespace {

// Every key in these tests keeps the linear default, so expected values are plain proportions:
// keys of 0 at frame 0 and 1 at frame 10 give 0.4 at frame 4.
QJsonObject key(int frame, double value, const QString& easing = "linear")
{
    return QJsonObject{{"frame", frame}, {"value", value}, {"easing", easing}};
}

// The order matters: the bare clip test matches its resting values to these names by index.
const QStringList kShaderKeys{"wipeA", "wipeB", "wipeDir", "irisR", "clockA", "glitch", "flash"};

} // namespace

class TestSampler : public QObject
{
    Q_OBJECT

    QJsonObject document;

    // Puts clips into the main composition.
    void setClips(const QJsonArray& clips)
    {
        // QJsonObject hands out copies, so each level is changed and then stored back into its
        // parent. Skipping one of these steps would lose the clips.
        QJsonObject compositions = document.value("compositions").toObject();
        QJsonObject main = compositions.value("main").toObject();
        main["clips"] = clips;
        compositions["main"] = main;
        document["compositions"] = compositions;
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so the frame rate, assets and clips set by
    // stagesRunInOrder do not reach another test.
    void init() { document = defaultDocument(); }

    void bareClipGivesDefaultsAndRestingShaderKeys()
    {
        const QVariantMap sample = evaluateClip(document, QVariantMap{}, 12);
        const QJsonObject defaults = defaultParams();
        // The exact count catches any extra entry that the checks by name below would not notice.
        QCOMPARE(sample.size(), defaults.size() + kShaderKeys.size());
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            QCOMPARE(sample.value(it.key()).typeId(), QMetaType::Double);
            QCOMPARE(sample.value(it.key()).toDouble(), it.value().toDouble());
        }
        QCOMPARE(sample.value("fontSize").toDouble(), 96.0);
        QCOMPARE(sample.value("scale").toDouble(), 1.0);
        // In the order of kShaderKeys: wipeB, irisR and clockA rest at 1, the others at 0.
        const QList<double> resting{0, 1, 0, 1, 1, 0, 0};
        for (int i = 0; i < kShaderKeys.size(); ++i)
            QCOMPARE(sample.value(kShaderKeys.at(i)).toDouble(), resting.at(i));
        QVERIFY(!sample.contains("expressionErrors"));
        QVERIFY(!sample.contains("maskDx"));
        QVERIFY(!sample.contains("maskDy"));
    }

    void keysStaticValuesAndDefaults_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("frame");
        QTest::addColumn<double>("opacity");
        const QJsonObject keys{{"opacity", QJsonArray{key(0, 0), key(10, 1)}}};
        QTest::newRow("static value") << QJsonObject{{"params", QJsonObject{{"opacity", 0.5}}}} << 0.0 << 0.5;
        QTest::newRow("keys win over the static value")
            << QJsonObject{{"params", QJsonObject{{"opacity", 0.5}}}, {"keyframes", keys}} << 5.0 << 0.5;
        // Keys are read at the local frame, 104 - 100 = 4.
        QTest::newRow("keys at local frame") << QJsonObject{{"keyframes", keys}, {"start", 100}} << 104.0 << 0.4;
        // The local frame is -80 here; nothing is extrapolated in front of the first key.
        QTest::newRow("before the clip holds the first key")
            << QJsonObject{{"keyframes", keys}, {"start", 100}} << 20.0 << 0.0;
        // The offset is added to the local frame: 100 - 100 + 30 = 30, exactly on the first key.
        QTest::newRow("animation offset")
            << QJsonObject{{"keyframes", QJsonObject{{"opacity", QJsonArray{key(30, 0.3), key(40, 1)}}}},
                           {"start", 100}, {"animationOffset", 30}}
            << 100.0 << 0.3;
        QTest::newRow("fractional frame") << QJsonObject{{"keyframes", keys}} << 2.5 << 0.25;
    }
    void keysStaticValuesAndDefaults()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(double, frame);
        QFETCH(double, opacity);
        // Each row goes through both overloads, one taking a QVariantMap and one a QJsonObject,
        // and both must give the same value.
        QCOMPARE(evaluateClip(document, clip.toVariantMap(), frame).value("opacity").toDouble(), opacity);
        QCOMPARE(evaluateClip(document, clip, frame).value("opacity").toDouble(), opacity);
    }

    // Expressions see the keyframed value; follow moves what they produced; the
    // transition acts on the result of both.
    void stagesRunInOrder()
    {
        // At 10 frames per second, frame 4 lies at 0.4 seconds, and 20 samples in steps of 0.1
        // second span the whole 20-frame source.
        document["fpsNumerator"] = 10;
        document["assets"] = QJsonArray{QJsonObject{{"id", "a"}, {"width", 1920}, {"height", 1080}}};
        QJsonArray samples;
        // The tracked point stays at 0.75, 0.5 in all samples, so the result does not depend on
        // which of them is read.
        for (int i = 0; i < 20; ++i)
            samples.append(QJsonArray{i / 10.0, 0.75, 0.5, 0.1, 0.1, true});
        const QJsonObject source{{"id", "src"},        {"type", "video"}, {"assetId", "a"}, {"track", 0},
                                 {"start", 0},         {"duration", 20},  {"sourceIn", 0},
                                 {"motionTracks", QJsonArray{QJsonObject{{"id", "tr"}, {"samples", samples},
                                                                         {"sourceEnd", 2}}}}};
        // Only the source needs to be in the composition, where follow and maskTrack find it by
        // its id.
        setClips({source});

        const QJsonObject clip{
            {"id", "t"},
            {"type", "text"},
            {"start", 0},
            {"duration", 20},
            {"keyframes", QJsonObject{{"x", QJsonArray{key(0, 0), key(10, 100)}},
                                      {"scale", QJsonArray{key(0, 1), key(10, 3)}}}},
            {"expressions", QJsonObject{{"x", "value * 2"}, {"scale", "value + 1"}}},
            {"follow", QJsonObject{{"sourceId", "src"}, {"trackId", "tr"}, {"offsetX", 7}}},
            {"maskTrack",
             QJsonObject{{"sourceId", "src"}, {"trackId", "tr"}, {"referenceX", 0.5}, {"referenceY", 0.5}}},
            {"transitionIn", QJsonObject{{"type", "zoom"}, {"frames", 10}}},
        };
        const QVariantMap sample = evaluateClip(document, clip.toVariantMap(), 4);  // local 4: keyed x 40, scale 1.8
        // expression 80, then follow: + 7 + 0.25 * 1920
        QCOMPARE(sample.value("x").toDouble(), 80.0 + 7 + 480);
        // expression 2.8, then the zoom at p 0.5: x 0.9
        QCOMPARE(sample.value("scale").toDouble(), 2.8 * 0.9);
        // The zoom fades as well: its progress is (4 + 1) / 10 = 0.5, applied to an opacity of 1.
        QCOMPARE(sample.value("opacity").toDouble(), 0.5);
        // The mask shift is the tracked point minus the reference, kept as a fraction and not
        // turned into pixels: 0.75 - 0.5 across and 0.5 - 0.5 down.
        QCOMPARE(sample.value("maskDx").toDouble(), 0.25);
        QCOMPARE(sample.value("maskDy").toDouble(), 0.0);

        // A follower that cannot be placed is hidden before the transition runs.
        QJsonObject lost = clip;
        lost["follow"] = QJsonObject{{"sourceId", "gone"}, {"trackId", "tr"}};
        QCOMPARE(evaluateClip(document, lost, 4).value("opacity").toDouble(), 0.0);

        // Both entry points agree on everything.
        QCOMPARE(evaluateClip(document, clip, 4), sample);
    }

    void laterStageEntries()
    {
        const QJsonObject text{{"type", "text"}, {"start", 0}, {"duration", 100},
                               {"textAnimation", QJsonObject{{"in", "typewriter"}, {"out", "none"}, {"frames", 15}}},
                               {"expressions", QJsonObject{{"opacity", "1 / 0"}}}};
        const QVariantMap sample = evaluateClip(document, text.toVariantMap(), 4);
        QCOMPARE(sample.value("textInType").toString(), QString("typewriter"));
        // Progress counts the current frame as done, so local frame 4 gives (4 + 1) / 15.
        QCOMPARE(sample.value("textInP").toDouble(), 5.0 / 15);
        // A failing expression is reported under its parameter's name and the message is compared
        // word for word, while the opacity keeps the value it had before, the default 1.
        QCOMPARE(sample.value("expressionErrors").toMap().value("opacity").toString(),
                 QString("ゼロで割ることはできません"));
        QCOMPARE(sample.value("opacity").toDouble(), 1.0);
    }

    void keyframedValueReadsKeysOnly()
    {
        QCOMPARE(keyframedValue({}, "fontSize", 0), 96.0);  // no clip: the default
        QCOMPARE(keyframedValue({}, "unknown", 0), 0.0);
        const QJsonObject clip{{"id", "t"},
                               {"type", "text"},
                               {"start", 100},
                               {"animationOffset", 10},
                               {"params", QJsonObject{{"y", 33}}},
                               {"keyframes", QJsonObject{{"opacity", QJsonArray{key(10, 0), key(20, 1)}}}},
                               {"expressions", QJsonObject{{"opacity", "0.9"}, {"y", "1"}}}};
        const int frame = 105;  // local 15
        // Local 15 is halfway between the keys at 10 and 20. The expression 0.9 has no effect on
        // this function.
        QCOMPARE(keyframedValue(clip, "opacity", frame), 0.5);
        // Without keys for y the static 33 is used, again not the expression.
        QCOMPARE(keyframedValue(clip, "y", frame), 33.0);
        QCOMPARE(keyframedValue(clip, "scale", frame), 1.0);
        QCOMPARE(keyframedValue(clip, "unknown", frame), 0.0);
    }

    // The largest offset the validator lets through, at the last frame: the
    // local frame is twice the frame limit and is computed without overflow
    // (run under UndefinedBehaviorSanitizer to see it).
    void offsetAtTheBound()
    {
        const QJsonObject clip{{"id", "t"},
                               {"type", "text"},
                               {"start", 0},
                               {"duration", kMaxFrames},
                               {"animationOffset", kLastFrame},
                               {"keyframes", QJsonObject{{"opacity", QJsonArray{key(0, 0), key(kLastFrame, 1)}}}},
                               {"expressions", QJsonObject{{"y", "frame"}}}};
        // The local frame is far past the last key, whose value holds. In the next check, frame 0
        // plus the offset lands exactly on that key.
        QCOMPARE(keyframedValue(clip, "opacity", kLastFrame), 1.0);
        QCOMPARE(keyframedValue(clip, "opacity", 0), 1.0);
        const QVariantMap sample = evaluateClip(document, clip, kLastFrame);
        QCOMPARE(sample.value("opacity").toDouble(), 1.0);
        // The name frame in an expression means the local frame with the offset included, and the
        // result is capped at the top of the range of y. The factor 2.0 makes the doubling a
        // floating-point one, so the expected value cannot overflow an int either.
        QCOMPARE(sample.value("y").toDouble(), std::min(2.0 * kLastFrame, paramRanges().value("y").second));
    }
};

QTEST_GUILESS_MAIN(TestSampler)
#include "tst_sampler.moc"
