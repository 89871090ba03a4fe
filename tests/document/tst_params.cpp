/*
 * Pins down the parameter table, the default document and the root-level rules of
 * validateDocument. The table test compares defaults and ranges name by name, and a separate count
 * rules out names beyond those listed. The validation tests take a fresh defaultDocument, change
 * root keys in it and look at the verdict, so they depend on the unchanged default being valid,
 * which has a test of its own.
 */
#include "document/params.h"
#include "document/validate.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

class TestParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The row name is also the parameter's key: table() reads it back from the current data tag,
    // so it must match the real name exactly.
    void table_data()
    {
        QTest::addColumn<double>("defaultValue");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        const struct { const char* name; double d, lo, hi; } rows[] = {
            {"x", 0, -10000, 10000}, {"y", 0, -10000, 10000}, {"scale", 1, 0.01, 20},
            {"rotation", 0, -36000, 36000}, {"opacity", 1, 0, 1}, {"exposure", 0, -5, 5},
            {"contrast", 1, 0, 3}, {"saturation", 1, 0, 3}, {"temperature", 0, -2, 2}, {"blur", 0, 0, 80},
            {"glow", 0, 0, 3}, {"vignette", 0, 0, 1}, {"invert", 0, 0, 1}, {"particleDensity", 0.35, 0, 1},
            {"particleSize", 1, 0.1, 5}, {"particleSpeed", 1, 0, 5}, {"rotationX", 0, -720, 720},
            {"rotationY", 0, -720, 720}, {"maskFeather", 0, 0, 500}, {"eqLow", 0, -24, 24},
            {"eqMid", 0, -24, 24}, {"eqHigh", 0, -24, 24}, {"compThreshold", 0, -60, 0},
            {"compRatio", 1, 1, 20}, {"liftR", 0, -1, 1}, {"liftG", 0, -1, 1}, {"liftB", 0, -1, 1},
            {"gammaR", 0, -2, 2}, {"gammaG", 0, -2, 2}, {"gammaB", 0, -2, 2}, {"gainR", 0, -1, 2},
            {"gainG", 0, -1, 2}, {"gainB", 0, -1, 2}, {"mask", 0, 0, 2}, {"feather", 0.15, 0, 1},
            {"chroma", 0, 0, 1}, {"chromaSoftness", 0.12, 0, 1}, {"chromaSpill", 0, 0, 1},
            {"volume", 1, 0, 2}, {"fontSize", 96, 8, 400}, {"tracking", 0, -10, 60}, {"outline", 2, 0, 20},
            {"radius", 24, 0, 500}, {"outline2", 0, 0, 40}, {"shadow", 0, 0, 1},
            {"shadowDistance", 6, 0, 80}, {"shadowBlur", 4, 0, 40}, {"plate", 0, 0, 1},
            {"platePadding", 24, 0, 200}, {"lutMix", 1, 0, 1},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << r.d << r.lo << r.hi;
    }
    void table()
    {
        QFETCH(double, defaultValue);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(defaultParams().value(name).isDouble());
        QCOMPARE(defaultParams().value(name).toDouble(), defaultValue);
        // Likewise, value() on a missing name would return a pair of zeros instead of failing.
        QVERIFY(paramRanges().contains(name));
        QCOMPARE(paramRanges().value(name).first, minimum);
        QCOMPARE(paramRanges().value(name).second, maximum);
        QVERIFY(defaultValue >= minimum && defaultValue <= maximum);
    }

    // The table above has 50 rows, so these sizes mean that nothing exists outside it. A new
    // parameter needs a row there and a new count here.
    void onlyFiftyCaseSensitiveNames()
    {
        QCOMPARE(defaultParams().size(), 50);
        QCOMPARE(paramRanges().size(), 50);
        QVERIFY(!paramRanges().contains("Scale"));
        // Equal addresses show that calls return a reference to one shared table and do not build
        // a new one.
        QCOMPARE(&paramRanges(), &paramRanges());
        QStringList names = paramRanges().keys();
        QCOMPARE(names, defaultParams().keys());
    }

    void defaultDocumentIsValid()
    {
        const QJsonObject doc = defaultDocument();
        QString error;
        QVERIFY2(validateDocument(doc, &error), qPrintable(error));
        // QJsonObject returns its keys sorted, so this list has to stay in alphabetical order.
        QCOMPARE(doc.keys(), (QStringList{"assets", "background", "compositions", "fpsDenominator", "fpsNumerator",
                                          "height", "name", "schemaVersion", "width"}));
        const QJsonObject main = doc.value("compositions").toObject().value("main").toObject();
        QCOMPARE(main.value("duration").toInt(), 1);
        QCOMPARE(main.value("name").toString(), QString("メインシーケンス"));
        const QJsonArray tracks = main.value("tracks").toArray();
        QCOMPARE(tracks.size(), 4);
        QCOMPARE(tracks.at(2).toObject().value("name").toString(), QString("テロップ"));
        QCOMPARE(tracks.at(3).toObject().value("type").toString(), QString("audio"));
        QCOMPARE(doc.value("name").toString(), QString("新規プロジェクト"));
    }

    // An empty message marks a document that must pass. One root key changes per row, and the rest
    // stays as defaultDocument made it.
    void rootRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        const QString rate = "解像度またはフレームレートが不正です";
        QTest::newRow("schema 1.0") << "schemaVersion" << QJsonValue(1.0) << "";
        QTest::newRow("schema text") << "schemaVersion" << QJsonValue("1") << "未対応のプロジェクト形式です";
        // 62 and 4098 are even, so they fail on size and not on parity, while 641 is well inside
        // the limits and fails for being odd.
        QTest::newRow("width 62") << "width" << QJsonValue(62) << rate;
        QTest::newRow("width 4098") << "width" << QJsonValue(4098) << rate;
        QTest::newRow("width odd") << "width" << QJsonValue(641) << rate;
        QTest::newRow("width 4096") << "width" << QJsonValue(4096) << "";
        QTest::newRow("height fraction") << "height" << QJsonValue(720.5) << rate;
        QTest::newRow("denominator 0") << "fpsDenominator" << QJsonValue(0) << rate;
        QTest::newRow("rate 121") << "fpsNumerator" << QJsonValue(121) << rate;
        QTest::newRow("rate 120") << "fpsNumerator" << QJsonValue(120) << "";
        // Undefined travels through the column as a value, and rootRules turns it into a removed
        // key.
        QTest::newRow("background missing") << "background" << QJsonValue(QJsonValue::Undefined) << "背景色が不正です";
        QTest::newRow("background transparent") << "background" << QJsonValue("transparent") << "";
        QTest::newRow("background number") << "background" << QJsonValue(5) << "背景色が不正です";
        QTest::newRow("no compositions") << "compositions" << QJsonValue(QJsonValue::Undefined) << "メインシーケンスがありません";
    }
    void rootRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        QJsonObject doc = defaultDocument();
        if (value.isUndefined())
            doc.remove(key);
        else
            doc[key] = value;
        // On success the marker must survive, so a validator that clears or writes the message
        // without an error is caught too.
        QString error = "untouched";
        const bool ok = validateDocument(doc, &error);
        QCOMPARE(ok, message.isEmpty());
        QCOMPARE(error, message.isEmpty() ? QString("untouched") : message);
        QCOMPARE(validateDocument(doc, nullptr), ok);
    }

    // The limits apply to the quotient and not to the numerator: 120000 / 1000 is exactly 120 and
    // passes, as does 30000 / 1001, about 29.97. At the low end 1 / 1 passes and 1 / 2 does not.
    void fractionalRatesPass_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("ok");
        QTest::newRow("29.97") << 30000 << 1001 << true;
        QTest::newRow("exactly 120") << 120000 << 1000 << true;
        QTest::newRow("half a frame") << 1 << 2 << false;
        QTest::newRow("one") << 1 << 1 << true;
    }
    void fractionalRatesPass()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, ok);
        QJsonObject doc = defaultDocument();
        doc["fpsNumerator"] = num;
        doc["fpsDenominator"] = den;
        QCOMPARE(validateDocument(doc, nullptr), ok);
    }
};

QTEST_GUILESS_MAIN(TestParams)
#include "tst_params.moc"
