/*
 * Checks how applyExpressions turns a clip's expressions into parameter values at one timeline
 * frame. The tests go mostly through apply(), which builds the clip, passes it on with the
 * keyframed sample and returns the changed map. init() replaces the shared document before each
 * test, so an edit in one cannot reach the next. Errors are expected under expressionErrors in the
 * same map, beside the values that were kept.
 */
#include "document/expression.h"
#include "document/expressionstage.h"
#include "document/params.h"

#include <QJsonArray>
#include <QTest>


using namespace Studio;

class TestExpressionStage : public QObject
{
    Q_OBJECT

    QJsonObject document;

    // The clip's local frame is 20 + (frame - 100), and an entry in extra replaces the clip field
    // of the same name. The sample is taken by value, so the caller's map stays as it was.
    QVariantMap apply(const QJsonObject& expressions, double frame, QVariantMap sample,
                      const QJsonObject& extra = {})
    {
        QJsonObject clip{{"start", 100}, {"animationOffset", 20}, {"expressions", expressions}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            clip.insert(it.key(), it.value());
        applyExpressions(document, clip, frame, sample);
        return sample;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vornhelm");
        QCoreApplication::setApplicationName("VornhelmStudio");
    }
    void init()
    {
        document = defaultDocument();
        // The expected values rest on this rate: local frame 50 is 2 s.
        document["fpsNumerator"] = 25;
    }

    void contextOfTheClip()
    {
        // Timeline frame 150: local frame 20 + 50 = 70 at 25 fps.
        const QJsonObject expressions{{"x", "frame"},    {"y", "time * 100"},     {"rotation", "timeline * 100"},
                                      {"blur", "fps"}, {"scale", "value + 1"}};
        // time is 70 / 25 = 2.8 s, so y becomes 280; timeline is 150 / 25 = 6 s, so rotation
        // becomes 600. value is the sampled scale, hence 2 + 1 = 3.
        const QVariantMap result =
            apply(expressions, 150, {{"x", 0.0}, {"y", 0.0}, {"rotation", 0.0}, {"blur", 0.0}, {"scale", 2.0}});
        QCOMPARE(result.value("x").toDouble(), 70.0);
        QCOMPARE(result.value("y").toDouble(), 280.0);
        QCOMPARE(result.value("rotation").toDouble(), 600.0);
        QCOMPARE(result.value("blur").toDouble(), 25.0);
        QCOMPARE(result.value("scale").toDouble(), 3.0);
        QVERIFY(!result.contains("expressionErrors"));
    }

    void resultsAreLimitedToTheRange()
    {
        const QVariantMap result = apply({{"opacity", "1.5"}, {"x", "-20000"}}, 100, {{"opacity", 1.0}, {"x", 0.0}});
        QCOMPARE(result.value("opacity").toDouble(), 1.0);
        QCOMPARE(result.value("x").toDouble(), -10000.0);
    }

    void failuresKeepTheKeyframedValue()
    {
        // local = 20 + (frame - 100); time - 1 is 0 at local 25, i.e. frame 105.
        const QJsonObject expressions{{"opacity", "1 / (time - 1)"}, {"x", "value +"}, {"y", 5}, {"blur", "value * 2"}};
        const QVariantMap sample{{"opacity", 0.25}, {"x", 3.0}, {"y", 4.0}, {"blur", 6.0}};
        const QVariantMap result = apply(expressions, 105, sample);
        QCOMPARE(result.value("opacity").toDouble(), 0.25);
        QCOMPARE(result.value("x").toDouble(), 3.0);
        QCOMPARE(result.value("y").toDouble(), 4.0);
        // 6 * 2: the failures of the other three must not stop this one.
        QCOMPARE(result.value("blur").toDouble(), 12.0);
        const QVariantMap errors = result.value("expressionErrors").toMap();
        // QMap returns its keys sorted, so the names must be listed alphabetically here.
        QCOMPARE(errors.keys(), (QStringList{"opacity", "x", "y"}));
        QCOMPARE(errors.value("opacity").toString(), QString("ゼロで割ることはできません"));
        // Taken from the compiler itself, so a reworded message does not break this check, while
        // the division text above is fixed.
        QCOMPARE(errors.value("x").toString(), compileExpression("value +")->error);
        QCOMPARE(errors.value("y").toString(), compileExpression("")->error);  // a number is no source

        // At another frame the same expression works and reports nothing.
        const QVariantMap later = apply({{"opacity", "1 / (time - 1)"}}, 130, {{"opacity", 0.25}});
        QCOMPARE(later.value("opacity").toDouble(), 1.0);  // 1 / 1 at local 50, 2 s: limited to 1
        QVERIFY(!later.contains("expressionErrors"));
    }

    void onlyExpressionParametersAreApplied()
    {
        const QVariantMap result = apply({{"volume", "2"}, {"nothing", "3"}, {"x", "value"}}, 100,
                                         {{"volume", 1.0}, {"x", 9.0}});
        // Comparing the whole map also proves that no value was added for "nothing" and no
        // expressionErrors entry was written.
        QCOMPARE(result, (QVariantMap{{"volume", 1.0}, {"x", 9.0}}));
    }

    void expressionsAreIndependent()
    {
        // Each reads its own parameter's keyframed value, never another's result.
        const QVariantMap result = apply({{"x", "value + 1"}, {"y", "value + 2"}}, 100, {{"x", 10.0}, {"y", 20.0}});
        QCOMPARE(result.value("x").toDouble(), 11.0);
        QCOMPARE(result.value("y").toDouble(), 22.0);
    }

    void noExpressionsNoChange()
    {
        const QVariantMap sample{{"x", 1.0}};
        QVariantMap copy = sample;
        // Expressions given as text instead of an object count as none, without an error entry.
        applyExpressions(document, QJsonObject{{"expressions", "x"}}, 3, copy);
        applyExpressions(document, QJsonObject{}, 3, copy);
        QCOMPARE(copy, sample);
    }
};

QTEST_GUILESS_MAIN(TestExpressionStage)
#include "tst_expressionstage.moc"
