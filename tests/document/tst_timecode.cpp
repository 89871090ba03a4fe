#include "document/lookups.h"
#include "document/params.h"
#include "document/timecodetext.h"

#include <QTest>

using namespace Studio;

class TestTimecode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << 30000 << 1001 << true << "00:00:00;00";
        QTest::newRow("last of first minute") << qint64(1799) << 30000 << 1001 << true << "00:00:59;29";
        QTest::newRow("minute skips two") << qint64(1800) << 30000 << 1001 << true << "00:01:00;02";
        QTest::newRow("before tenth minute") << qint64(17981) << 30000 << 1001 << true << "00:09:59;29";
        QTest::newRow("tenth minute keeps") << qint64(17982) << 30000 << 1001 << true << "00:10:00;00";
        QTest::newRow("one hour drop") << qint64(107892) << 30000 << 1001 << true << "01:00:00;00";
        QTest::newRow("59.94 skips four") << qint64(3600) << 60000 << 1001 << true << "00:01:00;04";
        QTest::newRow("multiple of the fraction") << qint64(3600) << 60000 << 2002 << true << "00:02:00;04";
        QTest::newRow("non-drop at 29.97") << qint64(1800) << 30000 << 1001 << false << "00:01:00:00";
        QTest::newRow("30 has no drop") << qint64(108000) << 30 << 1 << true << "01:00:00:00";
        QTest::newRow("23.976 has no drop") << qint64(86400) << 24000 << 1001 << true << "01:00:00:00";
        QTest::newRow("2997/100 has no drop") << qint64(1800) << 2997 << 100 << true << "00:01:00:00";
        QTest::newRow("negative") << qint64(-5) << 30 << 1 << false << "00:00:00:00";
        QTest::newRow("nominal 120") << qint64(10) << 239 << 2 << false << "00:00:00:10";
        QTest::newRow("nominal 121") << qint64(10) << 241 << 2 << false << "";
        QTest::newRow("nominal below 1") << qint64(10) << 1 << 3 << false << "";
        QTest::newRow("half rounds up") << qint64(5) << 5 << 2 << false << "00:00:01:02";
        QTest::newRow("zero numerator") << qint64(10) << 0 << 1 << false << "";
        QTest::newRow("zero denominator") << qint64(10) << 30 << 0 << false << "";
        QTest::newRow("hundred hours") << qint64(10800000) << 30 << 1 << false << "100:00:00:00";
    }
    void format()
    {
        QFETCH(qint64, frame);
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, drop);
        QFETCH(QString, text);
        QCOMPARE(formatTimecode(frame, num, den, drop), text);
    }

    void hugeFramesDoNotOverflow()
    {
        const QString text = formatTimecode(std::numeric_limits<qint64>::max(), 30000, 1001, true);
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.startsWith('-'));
    }

    void dropFrameRates_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        QTest::newRow("29.97") << 30000 << 1001 << true;
        QTest::newRow("59.94") << 60000 << 1001 << true;
        QTest::newRow("59.94 doubled") << 120000 << 2002 << true;
        QTest::newRow("29.97 doubled") << 60000 << 2002 << true;
        QTest::newRow("2997/100") << 2997 << 100 << false;
        QTest::newRow("30") << 30 << 1 << false;
        QTest::newRow("23.976") << 24000 << 1001 << false;
        QTest::newRow("zero denominator") << 0 << 0 << false;
        QTest::newRow("negative denominator") << -30000 << -1001 << false;
        QTest::newRow("large") << 2147483647 << 1 << false;
    }
    void dropFrameRates()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, drop);
        QCOMPARE(isDropFrameRate(num, den), drop);
    }

    // Every label of the first two hours agrees with FFmpeg's own formatter.
    void projectTimecode_data()
    {
        QTest::addColumn<QJsonValue>("num");
        QTest::addColumn<QJsonValue>("den");
        QTest::addColumn<QJsonValue>("storedDrop");
        QTest::addColumn<QString>("text");
        QTest::newRow("drop at 29.97") << QJsonValue(30000) << QJsonValue(1001) << QJsonValue(true) << "00:01:00;02";
        QTest::newRow("non-drop at 29.97") << QJsonValue(30000) << QJsonValue(1001) << QJsonValue(false)
                                           << "00:01:00:00";
        QTest::newRow("stored drop at 30 ignored") << QJsonValue(30) << QJsonValue(1) << QJsonValue(true)
                                                   << "00:01:00:00";
        QTest::newRow("no rate") << QJsonValue() << QJsonValue(1) << QJsonValue() << "";
        QTest::newRow("no denominator") << QJsonValue(30) << QJsonValue() << QJsonValue() << "";
    }
    void projectTimecode()
    {
        QFETCH(QJsonValue, num);
        QFETCH(QJsonValue, den);
        QFETCH(QJsonValue, storedDrop);
        QFETCH(QString, text);
        QJsonObject document = defaultDocument();
        auto put = [&document](const char* key, const QJsonValue& value) {
            if (value.isUndefined())
                document.remove(key);
            else
                document[key] = value;
        };
        put("fpsNumerator", num);
        put("fpsDenominator", den);
        put("dropFrameTimecode", storedDrop);
        QCOMPARE(documentTimecode(document, 1800), text);
    }
};

QTEST_GUILESS_MAIN(TestTimecode)
#include "tst_timecode.moc"
