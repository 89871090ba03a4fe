/*
 * Exercises expressions on clip parameters: setting them, previewing them, sampling through them
 * and baking them into keyframes. Each test fills a Bench with a few clips, calls its animation
 * member and then looks at the stored clip, the session message and the number of undo steps.
 * Failures are told apart by where they show up: a false result, a message, or an entry in the
 * returned map.
 */
#include "animationbench.h"

#include <QTest>

using namespace Studio;
using animationfixtures::Bench;
using timelinefixtures::clip;

namespace {

// One text covers both causes, the wrong clip type and the locked track.
const QString kRefused = QStringLiteral("このクリップには式を設定できません。トラックのロックも確認してください。");

// A shape clip on track 0 from frame 0. It has no keys or expressions unless extra brings them.
QJsonObject keyed(const QString& id, int duration, const QJsonObject& extra = {})
{
    return clip(id, "shape", 0, 0, duration, extra);
}

QJsonArray keysOf(const Bench& b, const QString& id, const QString& parameter)
{
    // A parameter without a list gives an empty array, so "no keys" and "no entry" look alike
    // here.
    return b.clipById(id).value("keyframes").toObject().value(parameter).toArray();
}

} // namespace

class TestClipExpressions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void audioClipAndLockedTrackAreRefused()
    {
        Bench b({clip("a", "audio", 3, 0, 30), keyed("s", 30)});
        QVERIFY(!b.animation.setClipExpression("a", "opacity", "value"));
        QCOMPARE(b.session.message(), kRefused);
        // Cleared so that the second comparison cannot pass on the message left by the first
        // refusal.
        b.session.clearMessage();
        b.lock(0);
        QVERIFY(!b.animation.setClipExpression("s", "x", "value"));
        QCOMPARE(b.session.message(), kRefused);
        QVERIFY(!b.clipById("s").contains("expressions"));
    }

    void documentWithAudioExpressionIsRefused()
    {
        Bench b;
        QJsonObject comp = b.session.composition();
        // setClipExpression would turn the audio clip away, so the expression is written straight
        // into the composition. This reaches the check that commitEdit makes on the document.
        comp["clips"] = QJsonArray{clip("a", "audio", 3, 0, 30, {{"expressions", QJsonObject{{"x", "value"}}}})};
        QVERIFY(!b.session.commitEdit([&] {
            b.session.storeComposition(comp);
            b.session.markChanged();
        }));
        QCOMPARE(b.session.message(), QString("数式の設定が不正です"));
    }

    void unknownParameter()
    {
        Bench b({keyed("s", 30)});
        // A name that takes no expression is refused silently, unlike the audio and lock cases.
        // "Opacity" fails because names are case-sensitive.
        QVERIFY(!b.animation.setClipExpression("s", "volume", "value"));
        QVERIFY(!b.animation.bakeClipExpression("s", "Opacity"));
        QVERIFY(b.session.message().isEmpty());
        // The preview explains itself in its own map and not through the session message.
        const QVariantMap preview = b.animation.expressionPreview("s", "volume", "value");
        QCOMPARE(preview.value("valid").toBool(), false);
        QCOMPARE(preview.value("error").toString(), QString("この項目は式に対応していません"));
    }

    void storedTrimmedAndOnce()
    {
        Bench b({keyed("s", 30)});
        // Blanks and the line break are cut at both ends; the spaces inside stay.
        QVERIFY(b.animation.setClipExpression("s", "x", "  value + 1 \n"));
        QCOMPARE(b.clipById("s").value("expressions").toObject().value("x").toString(), QString("value + 1"));
        const int steps = b.undoSteps();
        // Both calls succeed without changing anything: the same text again, and an empty one
        // where y has no expression. Neither may leave an undo step.
        QVERIFY(b.animation.setClipExpression("s", "x", "value + 1"));
        QVERIFY(b.animation.setClipExpression("s", "y", ""));
        QCOMPARE(b.undoSteps(), steps);
        QVERIFY(!b.animation.setClipExpression("s", "x", "value +"));
        QVERIFY(!b.session.message().isEmpty());
        // Blank text removes the expression. As x held the last one, the whole "expressions"
        // object disappears too.
        QVERIFY(b.animation.setClipExpression("s", "x", " "));
        QVERIFY(!b.clipById("s").contains("expressions"));
        // Only the removal counts; the syntax error above added no step.
        QCOMPARE(b.undoSteps(), steps + 1);
    }

    void resultIsClamped()
    {
        Bench b({keyed("s", 10)});
        // Opacity ends at 1, so 1.5 is cut to 1.0 in the sample, in the preview and in each baked
        // key. Only the preview says that it was cut.
        QVERIFY(b.animation.setClipExpression("s", "opacity", "1.5"));
        QCOMPARE(b.animation.sample(b.clipById("s").toVariantMap(), 3).value("opacity").toDouble(), 1.0);
        const QVariantMap preview = b.animation.expressionPreview("s", "opacity", "1.5");
        QCOMPARE(preview.value("valid").toBool(), true);
        QCOMPARE(preview.value("value").toDouble(), 1.0);
        QCOMPARE(preview.value("clamped").toBool(), true);
        QCOMPARE(b.animation.expressionPreview("s", "opacity", "0.5").value("clamped").toBool(), false);
        QVERIFY(b.animation.bakeClipExpression("s", "opacity"));
        for (const QJsonValue& key : keysOf(b, "s", "opacity"))
            QCOMPARE(key.toObject().value("value").toDouble(), 1.0);
    }

    void failingFramesKeepTheKeyedValue()
    {
        // At 30 fps, time is 1 on clip frame 30.
        Bench b({keyed("s", 60, {{"params", QJsonObject{{"x", 7}}}})});
        // Frame 30 divides by zero, whereas frame 40 has a time of 4/3 and gives 3.
        QVERIFY(b.animation.setClipExpression("s", "x", "1/(time - 1)"));
        const QVariantMap bad = b.animation.sample(b.clipById("s").toVariantMap(), 30);
        // On the failing frame x falls back to the static 7, and the error is listed under the
        // parameter's name.
        QCOMPARE(bad.value("x").toDouble(), 7.0);
        QVERIFY(!bad.value("expressionErrors").toMap().value("x").toString().isEmpty());
        const QVariantMap good = b.animation.sample(b.clipById("s").toVariantMap(), 40);
        QVERIFY(!good.contains("expressionErrors"));

        const QJsonObject before = b.session.document();
        // One failing frame stops the whole conversion. The message counts frames from 1, so frame
        // 30 is named as the 31st.
        QVERIFY(!b.animation.bakeClipExpression("s", "x"));
        QVERIFY2(b.session.message().startsWith("変換していません。クリップの31フレーム目："),
                 qPrintable(b.session.message()));
        QCOMPARE(b.session.document(), before);

        // expressionPreview takes no frame and evaluates at the playhead, so it is moved onto the
        // failing frame first.
        b.session.setFrame(30);
        const QVariantMap preview = b.animation.expressionPreview("s", "x", "1/(time - 1)");
        // "valid" speaks of the expression's text, which parses; the failure on this frame is
        // found in "error", with 7 as the value.
        QCOMPARE(preview.value("valid").toBool(), true);
        QVERIFY(!preview.value("error").toString().isEmpty());
        QCOMPARE(preview.value("value").toDouble(), 7.0);
    }

    void bakeLength_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("baked");
        // The limit is inclusive: 18000 keys are written, and one more frame refuses the
        // conversion.
        QTest::newRow("18000 frames") << 18000 << true;
        QTest::newRow("18001 frames") << 18001 << false;
    }
    void bakeLength()
    {
        QFETCH(int, duration);
        QFETCH(bool, baked);
        // The offset of 5 shifts the frames that expressions and keys count in. For 18000 frames
        // the keys run from 5 to 18004.
        Bench b({keyed("s", duration, {{"animationOffset", 5}})});
        QVERIFY(b.animation.setClipExpression("s", "x", "frame / 1000"));
        QCOMPARE(b.animation.bakeClipExpression("s", "x"), baked);
        if (!baked) {
            QCOMPARE(b.session.message(),
                     QString("キーフレームへの変換は1項目につき18000フレームまでです。長いクリップは分割してください。"));
            return;
        }
        const QJsonArray keys = keysOf(b, "s", "x");
        QCOMPARE(keys.size(), duration);
        QCOMPARE(keys.first().toObject().value("frame").toInt(), 5);
        QCOMPARE(keys.last().toObject().value("frame").toInt(), 5 + duration - 1);
        // "frame" includes the offset as well, so the last value is 18004 / 1000 = 18.004.
        QCOMPARE(keys.last().toObject().value("value").toDouble(), (5 + duration - 1) / 1000.0);
        for (const QJsonValue& key : keys)
            QCOMPARE(key.toObject().value("easing").toString(), QString("linear"));
    }

    void bakeIsOneUndoStep()
    {
        // Both parameters are keyed, but only x gets an expression, so y shows whether baking
        // leaves its neighbours alone.
        Bench b({keyed("s", 20, {{"keyframes", QJsonObject{{"x", QJsonArray{QJsonObject{{"frame", 0}, {"value", 3}}}},
                                                              {"y", QJsonArray{QJsonObject{{"frame", 0}, {"value", 4}}}}}}})});
        QVERIFY(b.animation.setClipExpression("s", "x", "value * 2"));
        // Taken after the expression is set, because undoing the bake must lead back to this state
        // and not to the clip as placed.
        const QJsonObject before = b.clipById("s");
        QVERIFY(b.animation.bakeClipExpression("s", "x"));
        QCOMPARE(b.session.message(), QString("表示範囲を毎フレームのキーフレームへ変換しました。元に戻す操作で数式へ戻せます。"));
        QVERIFY(!b.clipById("s").contains("expressions"));
        // The key value 3 doubled; the old key list of x is replaced by the baked one.
        QCOMPARE(keysOf(b, "s", "x").first().toObject().value("value").toDouble(), 6.0);
        QCOMPARE(keysOf(b, "s", "y"), before.value("keyframes").toObject().value("y").toArray());
        b.session.undo();
        // A single undo restores expression and keys together.
        QCOMPARE(b.clipById("s"), before);
    }
};

QTEST_GUILESS_MAIN(TestClipExpressions)
#include "tst_clipexpressions.moc"
