/*
 * Checks how clips follow a parent clip: the transform arithmetic, binding and unbinding, refused
 * edits, errors while sampling, and the caching behind it. A binding stores the parent's id and a
 * reference transform; sampling applies the parent's current transform, then the inverse of the
 * reference, to the child's own transform. That is why a child keeps its look at the frame where
 * it is bound and moves only as the parent departs from the reference. Most tests build a Bench
 * from hand-made clips, set the session frame, edit, and compare the sampled transforms. Chain
 * rules are also tested directly through validateParentBindings.
 */
#include "animationbench.h"
#include "document/parenting.h"

#include <QTest>

#include <cmath>

using namespace Studio;
using animationfixtures::Bench;
using timelinefixtures::clip;

namespace {

// Linear easing keeps expected values simple: from 30 at frame 0 to 70 at frame 40, frame 10 gives
// 40.
QJsonObject key(int frame, double value)
{
    return QJsonObject{{"frame", frame}, {"value", value}, {"easing", "linear"}};
}

// A shape clip with static transform values and optional keys.
QJsonObject shape(const QString& id, const QJsonObject& params, const QJsonObject& keyframes = {})
{
    return clip(id, "shape", 0, 0, 100, {{"params", params}, {"keyframes", keyframes}});
}

// The defaults form the identity, so with them the parent's transform acts on the child in full,
// as if it had been bound while the parent was at rest.
QJsonObject binding(const QString& parent, double x = 0, double y = 0, double scale = 1, double rotation = 0)
{
    return QJsonObject{{"clipId", parent},
                       {"reference", QJsonObject{{"x", x}, {"y", y}, {"scale", scale}, {"rotation", rotation}}}};
}

QJsonObject bound(QJsonObject clip, const QJsonObject& to)
{
    // The clip is passed by value, so the caller's object stays unbound.
    clip["parentBinding"] = to;
    return clip;
}

Transform2D transformOf(Bench& b, const QString& id, double frame)
{
    // Fetches the clip from the document on each call, so a binding that was just made or removed
    // is taken into account.
    return transformFromMap(b.animation.sample(b.clipById(id).toVariantMap(), frame));
}

void compareTransforms(const Transform2D& a, const Transform2D& b)
{
    // A failing QVERIFY2 returns from this helper only; the calling test is marked as failed but
    // runs on. Both transforms are printed because the check alone would not tell which part
    // differs.
    QVERIFY2(std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.scale - b.scale) < 1e-9
                 && std::fabs(a.rotation - b.rotation) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2, %3, %4) != (%5, %6, %7, %8)")
                            .arg(a.x).arg(a.y).arg(a.scale).arg(a.rotation)
                            .arg(b.x).arg(b.y).arg(b.scale).arg(b.rotation)));
}

// One text covers both a cycle and a chain that is too long, so tests expecting it do not tell the
// two apart.
const QString kChainMessage = QStringLiteral("親子付けが循環しているか、16段の上限を超えています");

} // namespace

class TestParenting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void algebra()
    {
        const Transform2D a{10, 20, 2, 90};
        // The second transform acts first: (10, 20) + (-8, 6) gives (2, 26), the scales multiply
        // to 1 and the rotations add up to 120.
        const Transform2D b{3, 4, 0.5, 30};
        // b's point (3, 4) turned by 90 degrees is (-4, 3), doubled (-8, 6).
        compareTransforms(composeTransforms(a, b), Transform2D{2, 26, 1, 120});
        // The offset is negated, turned back and rescaled: (-10, -20) turned by -90 degrees is
        // (-20, 10), and halved (-10, 5).
        compareTransforms(invertTransform(a), Transform2D{-10, 5, 0.5, -90});
        compareTransforms(composeTransforms(a, invertTransform(a)), Transform2D{});
        // Missing members take identity values: y 0 and scale 1.
        compareTransforms(transformFromMap({{"x", 1}, {"rotation", 45}}), Transform2D{1, 0, 1, 45});
        QVERIFY(!isValidTransform(Transform2D{1e10, 0, 1, 0}));
        QVERIFY(!isValidTransform(Transform2D{0, NAN, 1, 0}));
        // A negative scale is valid; the magnitude limit and NaN are what fail above.
        QVERIFY(isValidTransform(Transform2D{0, 0, -1, 0}));
    }

    void bindingKeepsTheLook_data()
    {
        QTest::addColumn<QString>("parentType");
        QTest::newRow("a shape parent") << "shape";
        QTest::newRow("a controller") << "controller";
    }
    void bindingKeepsTheLook()
    {
        QFETCH(QString, parentType);
        // At frame 10 the parent is at (100, 50), scale 2, turned by 90. The child's own x is then
        // 40, and 50 at frame 20.
        QJsonObject parent = shape("p", {{"x", 100}, {"y", 50}, {"scale", 2}, {"rotation", 90}},
                                   {{"x", QJsonArray{key(10, 100), key(20, 110)}}});
        parent["type"] = parentType;
        const QJsonObject child = shape("c", {{"y", 7}, {"scale", 1.5}, {"rotation", 10}, {"opacity", 0.4}},
                                        {{"x", QJsonArray{key(0, 30), key(40, 70)}}});
        Bench b({parent, child});
        // Must come before the binding, because the reference is taken from the parent at the
        // session frame.
        b.session.setFrame(10);
        const Transform2D before = transformOf(b, "c", 10);
        QVERIFY(b.animation.setClipParent("c", "p"));
        compareTransforms(transformOf(b, "c", 10), before);
        // The parent moves by (10, 0) from 10 to 20: so does the child, and its
        // own x key adds its 10 on top.
        compareTransforms(transformOf(b, "c", 20), Transform2D{before.x + 20, before.y, 1.5, 10});
        const QVariantMap sample = b.animation.sample(b.clipById("c").toVariantMap(), 20);
        // Only the transform is affected by the parent; the child's own opacity comes through
        // unchanged.
        QCOMPARE(sample.value("opacity").toDouble(), 0.4);
        QVERIFY(!sample.contains("parentingError"));

        QVERIFY(b.animation.setClipParent("c", ""));
        QVERIFY(!b.clipById("c").contains("parentBinding"));
        // Unbinding does not bake the parent's movement into the child: x is its own 50 at frame
        // 20, where the bound clip showed 60.
        compareTransforms(transformOf(b, "c", 20), Transform2D{50, 7, 1.5, 10});
    }

    void reparentingKeepsTheLook()
    {
        Bench b({shape("p", {{"x", 100}, {"scale", 2}, {"rotation", 90}}),
                 shape("q", {{"x", -40}, {"y", 9}, {"scale", 0.5}, {"rotation", -30}}), shape("c", {{"x", 5}, {"y", 6}})});
        b.session.setFrame(3);
        const Transform2D own = transformOf(b, "c", 3);
        QVERIFY(b.animation.setClipParent("c", "p"));
        const int steps = b.undoSteps();
        // Choosing the parent it already has succeeds but adds no undo step.
        QVERIFY(b.animation.setClipParent("c", "p"));
        QCOMPARE(b.undoSteps(), steps);
        // Changing parents takes a new reference from q, so the look stays the same, and the whole
        // change is one undo step.
        QVERIFY(b.animation.setClipParent("c", "q"));
        compareTransforms(transformOf(b, "c", 3), own);
        QCOMPARE(b.undoSteps(), steps + 1);
        b.session.undo();
        QCOMPARE(b.clipById("c").value("parentBinding").toObject().value("clipId").toString(), QString("p"));
    }

    void refusals()
    {
        // Audio and adjustment clips can be neither parent nor child. These refusals, like those
        // for unknown ids or the clip itself, leave no message.
        Bench b({shape("p", {}), clip("a", "audio", 3, 0, 30), clip("j", "adjustment", 1, 0, 30), shape("c", {})});
        QVERIFY(!b.animation.setClipParent("c", "c"));
        QVERIFY(!b.animation.setClipParent("c", "a"));
        QVERIFY(!b.animation.setClipParent("c", "j"));
        QVERIFY(!b.animation.setClipParent("a", "p"));
        QVERIFY(!b.animation.setClipParent("j", "p"));
        QVERIFY(!b.animation.setClipParent("c", "missing"));
        QVERIFY(!b.animation.setClipParent("missing", "p"));
        QVERIFY(b.session.message().isEmpty());
        QVERIFY(b.animation.setClipParent("c", "p"));
        // Binding the parent to its child closes a cycle.
        QVERIFY(!b.animation.setClipParent("p", "c"));
        QCOMPARE(b.session.message(), kChainMessage);
    }

    void samplingErrors_data()
    {
        QTest::addColumn<QJsonObject>("child");
        QTest::addColumn<QString>("message");
        QTest::newRow("parent in another composition") << bound(shape("c", {}), binding("elsewhere"))
                                                       << QString("親レイヤーの参照が不正です");
        QTest::newRow("missing parent") << bound(shape("c", {}), binding("nobody")) << QString("親レイヤーの参照が不正です");
        // The reference has to be inverted, which is impossible with scale 0.
        QTest::newRow("reference scale 0") << bound(shape("c", {}), binding("p", 0, 0, 0))
                                           << QString("親レイヤーの変形を計算できません");
        // Inverting scale 1e-8 multiplies by 1e8, so x 1000 becomes 1e11.
        QTest::newRow("beyond 1e9") << bound(shape("c", {{"x", 1000}}), binding("p", 0, 0, 1e-8))
                                    << QString("親子付けの変形が計算範囲を超えました");
    }
    void samplingErrors()
    {
        QFETCH(QJsonObject, child);
        QFETCH(QString, message);
        Bench b({shape("p", {}), child});
        // Puts a clip named "elsewhere" into a second composition. The id then exists in the
        // document but not beside the child, and a parent is looked up only within the child's own
        // composition.
        QJsonObject other = b.session.composition();
        other["id"] = "other";
        other["clips"] = QJsonArray{shape("elsewhere", {})};
        QJsonObject compositions = b.session.document().value("compositions").toObject();
        compositions["other"] = other;
        fixtures::setDocumentKey(b.session, "compositions", compositions);
        const QVariantMap sample = b.animation.sample(b.clipById("c").toVariantMap(), 0);
        QCOMPARE(sample.value("parentingError").toString(), message);
        // On an error the sample falls back to the child's own value, for example 1000 in the last
        // row, instead of a partly computed one.
        QCOMPARE(sample.value("x").toDouble(), child.value("params").toObject().value("x").toDouble());
    }

    void chainOfSixteen()
    {
        // c0 <- c1 <- ... <- c16: c16 has 16 ancestors; c17 would have 17.
        QList<QJsonObject> clips{shape("c0", {{"x", 1}})};
        for (int i = 1; i <= 17; ++i)
            clips.append(bound(shape(QStringLiteral("c%1").arg(i), {{"x", 1}}), binding(QStringLiteral("c%1").arg(i - 1))));
        // The first 17 clips are c0 to c16, the longest chain allowed; the full list adds c17.
        QJsonObject comp{{"clips", timelinefixtures::array(clips.mid(0, 17))}};
        QString error;
        QVERIFY(validateParentBindings(comp, &error));
        comp["clips"] = timelinefixtures::array(clips);
        QVERIFY(!validateParentBindings(comp, &error));
        QCOMPARE(error, kChainMessage);

        Bench b(clips);
        const QVariantMap sample = b.animation.sample(b.clipById("c16").toVariantMap(), 0);
        QVERIFY(!sample.contains("parentingError"));
        // With identity references the offsets add up: 17 clips with x 1 each give 17.
        QCOMPARE(sample.value("x").toDouble(), 17.0);
        // Another frame: the parents cached for frame 0 do not answer.
        const QVariantMap beyond = b.animation.sample(b.clipById("c17").toVariantMap(), 1);
        QCOMPARE(beyond.value("parentingError").toString(), QString("親レイヤーの変形を計算できません"));
    }

    void cycles_data()
    {
        QTest::addColumn<QJsonArray>("clips");
        // A clip that is its own parent is the shortest cycle. Unless the walk up the chain is
        // bounded, such rows would never end.
        QTest::newRow("self") << QJsonArray{bound(shape("a", {}), binding("a"))};
        QTest::newRow("two clips") << QJsonArray{bound(shape("a", {}), binding("b")), bound(shape("b", {}), binding("a"))};
    }
    void cycles()
    {
        QFETCH(QJsonArray, clips);
        QString error;
        QVERIFY(!validateParentBindings(QJsonObject{{"clips", clips}}, &error));
        QCOMPARE(error, kChainMessage);
    }

    void candidates()
    {
        Bench b({shape("root", {}), bound(shape("child", {}), binding("root")),
                 bound(shape("grandchild", {}), binding("child")), shape("other", {{"x", 1}}),
                 clip("a", "audio", 3, 0, 30), clip("j", "adjustment", 1, 0, 30)});
        QStringList ids;
        for (const QVariant& entry : b.animation.parentCandidates("root"))
            ids.append(entry.toMap().value("id").toString());
        // Descendants are left out because choosing one would close a cycle. The clip itself,
        // audio and adjustment clips are left out too, so only "other" remains.
        QCOMPARE(ids, QStringList{"other"});
        ids.clear();
        for (const QVariant& entry : b.animation.parentCandidates("child"))
            ids.append(entry.toMap().value("id").toString());
        // The present parent stays in the list, and entries keep the order of the clips.
        QCOMPARE(ids, (QStringList{"root", "other"}));
        QCOMPARE(b.animation.parentCandidates("grandchild").first().toMap().value("name").toString(), QString("root"));
        // A clip that cannot have a parent gets an empty list, as does an unknown id.
        QVERIFY(b.animation.parentCandidates("a").isEmpty());
        QVERIFY(b.animation.parentCandidates("nobody").isEmpty());
    }

    void deletingAParent()
    {
        Bench b({shape("p", {}), bound(shape("c", {}), binding("p"))});
        // Replaces the composition's clips in a single edit and returns whether it was accepted.
        // commitEdit checks the outcome once the callback has run, and undoes it on refusal.
        const auto store = [&](const QList<QJsonObject>& clips) {
            QJsonObject comp = b.session.composition();
            comp["clips"] = timelinefixtures::array(clips);
            return b.session.commitEdit([&] {
                b.session.pushUndo();
                b.session.storeComposition(comp);
                b.session.markChanged();
            });
        };
        // Keeps the child but drops its parent, which would leave a binding to nothing. Both clips
        // are still there afterwards.
        QVERIFY(!store({b.clipById("c")}));
        QCOMPARE(b.session.message(),
                 QString("親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。"));
        QCOMPARE(b.clips().size(), 2);
        // Removing both together passes, since no binding is left without its parent.
        QVERIFY(store({}));
    }

    void controller_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("360 frames") << 360 << 360;
        // The controller is as long as the 360-frame video above, but a 100-frame video still
        // gives 150.
        QTest::newRow("100 frames") << 100 << 150;
    }
    void controller()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        Bench b({clip("v", "video", 0, 0, length), clip("a", "audio", 3, 0, 10)});
        // With track 0 locked the controller has to go to track 1.
        b.lock(0);
        const QString id = b.animation.addTransformController();
        QVERIFY(!id.isEmpty());
        const QJsonObject made = b.clipById(id);
        QCOMPARE(made.value("type").toString(), QString("controller"));
        QCOMPARE(made.value("name").toString(), QString("制御レイヤー"));
        QCOMPARE(made.value("track").toInt(), 1);
        QCOMPARE(made.value("start").toInt(), 0);
        QCOMPARE(made.value("duration").toInt(), expected);
        QCOMPARE(b.session.selectedId(), id);
    }

    void controllerWithoutATrack()
    {
        Bench b;
        // Track 0 is audio and track 1 is video. Locking the video track leaves only an unlocked
        // audio track, which cannot take a controller.
        b.setTracks(timelinefixtures::tracksOf({"audio", "video"}));
        b.lock(1);
        QVERIFY(b.animation.addTransformController().isEmpty());
        QCOMPARE(b.session.message(), QString("制御レイヤーを置く、ロックされていない映像トラックがありません。"));
    }

    void cachePerRevisionAndFrame()
    {
        QList<QJsonObject> clips{shape("p", {{"x", 3}})};
        for (int i = 0; i < 5; ++i)
            clips.append(bound(shape(QStringLiteral("c%1").arg(i), {}), binding("p")));
        Bench b(clips);
        // A baseline, so index builds from setting up the Bench do not count.
        const int builds = b.animation.clipIndexBuilds();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(b.animation.sample(clips.at(i + 1).toVariantMap(), 4).value("x").toDouble(), 3.0);
        // Five children sampled at one frame share one clip index and one evaluation of their
        // parent.
        QCOMPARE(b.animation.clipIndexBuilds(), builds + 1);
        QCOMPARE(b.animation.parentEvaluations(), 1);
        for (int i = 0; i < 5; ++i)
            b.animation.sample(clips.at(i + 1).toVariantMap(), 5);
        // A new frame needs the parent evaluated again, but the index depends on the document
        // alone and is reused.
        QCOMPARE(b.animation.parentEvaluations(), 2);
        QCOMPARE(b.animation.clipIndexBuilds(), builds + 1);

        // A refused edit rolls back to the earlier revision: the index is built again.
        const int revision = b.session.revision();
        QVERIFY(!b.session.commitEdit([&] {
            b.session.pushUndo();
            QJsonObject comp = b.session.composition();
            comp["clips"] = QJsonArray{};
            // A number in place of the track list makes the composition invalid, so the edit is
            // refused.
            comp["tracks"] = 5;
            b.session.storeComposition(comp);
            b.session.markChanged();
        }));
        // The revision number is back to its old value, so comparing it with the last one seen
        // would not reveal the rollback. The counts below show that the index and the parent at
        // frame 5 are both worked out again.
        QCOMPARE(b.session.revision(), revision);
        b.animation.sample(clips.at(1).toVariantMap(), 5);
        QCOMPARE(b.animation.clipIndexBuilds(), builds + 2);
        QCOMPARE(b.animation.parentEvaluations(), 3);
    }
};

QTEST_GUILESS_MAIN(TestParenting)
#include "tst_parenting.moc"
