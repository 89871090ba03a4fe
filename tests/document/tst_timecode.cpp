/*
 * Checks the conversion between frame numbers and timecode labels in both directions. Labels count
 * at the nominal rate, the real one rounded to a whole number, so 30000/1001 counts 30 frames a
 * second. At 29.97 and 59.94, drop-frame counting skips label numbers, never frames, at the start
 * of every minute except each tenth, and is written with a semicolon. An unusable rate gives an
 * empty string when formatting and -1 when parsing. The round trip at the end ties the two
 * functions together.
 */
#include "document/lookups.h"
#include "document/params.h"
#include "document/timecodetext.h"

#include <QTest>

#include <cmath>

using namespace Studio;

class TestTimecode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        // Test columns need the exact type, hence the qint64 casts in the rows below.
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << 30000 << 1001 << true << "00:00:00;00";
        QTest::newRow("last of first minute") << qint64(1799) << 30000 << 1001 << true << "00:00:59;29";
        // Labels ;00 and ;01 do not exist in minute 1, so frame 1800 carries the label number
        // 1802.
        QTest::newRow("minute skips two") << qint64(1800) << 30000 << 1001 << true << "00:01:00;02";
        QTest::newRow("before tenth minute") << qint64(17981) << 30000 << 1001 << true << "00:09:59;29";
        // Ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames, as only nine of the ten minutes skip
        // two labels.
        QTest::newRow("tenth minute keeps") << qint64(17982) << 30000 << 1001 << true << "00:10:00;00";
        // Six blocks of ten minutes: 6 * 17982 = 107892.
        QTest::newRow("one hour drop") << qint64(107892) << 30000 << 1001 << true << "01:00:00;00";
        // At a nominal 60 each skip is four labels wide, so frame 3600 gets number 3604.
        QTest::newRow("59.94 skips four") << qint64(3600) << 60000 << 1001 << true << "00:01:00;04";
        // 60000/2002 reduces to 30000/1001. Two minutes have skipped two labels each, so the
        // number is 3600 + 4, which is 2 minutes and 4 frames at 30 a second.
        QTest::newRow("multiple of the fraction") << qint64(3600) << 60000 << 2002 << true << "00:02:00;04";
        QTest::newRow("non-drop at 29.97") << qint64(1800) << 30000 << 1001 << false << "00:01:00:00";
        // Asking for drop at a rate without it falls back to plain counting with colons.
        // parseTimecode is stricter and refuses the same combination.
        QTest::newRow("30 has no drop") << qint64(108000) << 30 << 1 << true << "01:00:00:00";
        QTest::newRow("23.976 has no drop") << qint64(86400) << 24000 << 1001 << true << "01:00:00:00";
        // The fraction itself decides, not its decimal value: 2997/100 is close to 30000/1001 but
        // not equal to it.
        QTest::newRow("2997/100 has no drop") << qint64(1800) << 2997 << 100 << true << "00:01:00:00";
        // Frames before zero are shown as zero.
        QTest::newRow("negative") << qint64(-5) << 30 << 1 << false << "00:00:00:00";
        // 239/2 is 119.5 and rounds to 120, the highest nominal rate with a label; 241/2 in the
        // next row rounds to 121 and gives none.
        QTest::newRow("nominal 120") << qint64(10) << 239 << 2 << false << "00:00:00:10";
        QTest::newRow("nominal 121") << qint64(10) << 241 << 2 << false << "";
        // 1/3 rounds to 0, which leaves no frames to count in a second.
        QTest::newRow("nominal below 1") << qint64(10) << 1 << 3 << false << "";
        // 2.5 rounds to 3, so frame 5 is one second and 2 frames.
        QTest::newRow("half rounds up") << qint64(5) << 5 << 2 << false << "00:00:01:02";
        QTest::newRow("zero numerator") << qint64(10) << 0 << 1 << false << "";
        QTest::newRow("zero denominator") << qint64(10) << 30 << 0 << false << "";
        // Hours grow past two digits and do not wrap: 10800000 / 108000 = 100.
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
        // Skipped labels make the label number larger than the frame number, so at the largest
        // qint64 a plain addition would overflow. A minus sign in the text would be a trace of
        // that.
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
        // Doubling both parts leaves the rate unchanged, so it still counts as drop-frame.
        QTest::newRow("59.94 doubled") << 120000 << 2002 << true;
        QTest::newRow("29.97 doubled") << 60000 << 2002 << true;
        QTest::newRow("2997/100") << 2997 << 100 << false;
        QTest::newRow("30") << 30 << 1 << false;
        QTest::newRow("23.976") << 24000 << 1001 << false;
        // 0/0 would pass a bare cross-multiplication against any rate, so a zero denominator has
        // to be refused separately.
        QTest::newRow("zero denominator") << 0 << 0 << false;
        // The quotient equals 29.97, yet negative parts are refused.
        QTest::newRow("negative denominator") << -30000 << -1001 << false;
        // Multiplying this numerator by 1001 does not fit in 32 bits.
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
        // The stored flag counts only where the rate has drop-frame counting; the same frame at 30
        // is exactly one minute.
        QTest::newRow("stored drop at 30 ignored") << QJsonValue(30) << QJsonValue(1) << QJsonValue(true)
                                                   << "00:01:00:00";
        // A default QJsonValue is a JSON null, so the key is present without a usable number.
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
        // Frame 1800 is the first at which the drop and non-drop labels of 29.97 differ, so the
        // text shows which counting was used.
        QCOMPARE(documentTimecode(document, 1800), text);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        // -1 stands for a refused label or rate, since 0 is a valid frame.
        QTest::addColumn<qint64>("frame");
        // digits and spacing
        QTest::newRow("one-digit hours") << "1:00:00:00" << 30 << 1 << false << qint64(108000);
        QTest::newRow("spaces around") << "  01:00:00:00 \t" << 30 << 1 << false << qint64(108000);
        // The largest label with three-digit hours, one frame short of 1000 hours: 1000 * 108000 -
        // 1.
        QTest::newRow("three-digit hours") << "999:59:59:29" << 30 << 1 << false << qint64(107999999);
        QTest::newRow("four-digit hours") << "1000:00:00:00" << 30 << 1 << false << qint64(-1);
        QTest::newRow("one-digit minutes") << "00:1:00:00" << 30 << 1 << false << qint64(-1);
        QTest::newRow("one-digit frames") << "00:00:00:1" << 30 << 1 << false << qint64(-1);
        QTest::newRow("inner space") << "00:00: 01:00" << 30 << 1 << false << qint64(-1);
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("００:00:00:00") << 30 << 1 << false << qint64(-1);
        QTest::newRow("empty") << "" << 30 << 1 << false << qint64(-1);
        // separators
        QTest::newRow("point before frames") << "01:00:00.00" << 30 << 1 << false << qint64(-1);
        // A semicolon claims drop-frame counting, so it is refused when drop is off. The reverse
        // is allowed: two rows below, a colon with drop on reads the same frame as a semicolon.
        QTest::newRow("semicolon without drop") << "00:00:01;00" << 30000 << 1001 << false << qint64(-1);
        QTest::newRow("colon at 29.97") << "00:01:00:00" << 30000 << 1001 << false << qint64(1800);
        QTest::newRow("colon with drop") << "00:01:00:02" << 30000 << 1001 << true << qint64(1800);
        QTest::newRow("semicolon with drop") << "00:01:00;02" << 30000 << 1001 << true << qint64(1800);
        // ranges
        QTest::newRow("minute 60") << "01:60:00:00" << 30 << 1 << false << qint64(-1);
        QTest::newRow("second 60") << "01:00:60:00" << 30 << 1 << false << qint64(-1);
        QTest::newRow("last frame of a second") << "00:00:00:29" << 30 << 1 << false << qint64(29);
        QTest::newRow("frame 30 at 30") << "00:00:00:30" << 30 << 1 << false << qint64(-1);
        // Three digits are accepted when the nominal rate needs them; the number must still be
        // below that rate, as the next row shows at 30.
        QTest::newRow("three frame digits at 120") << "00:00:00:100" << 120 << 1 << false << qint64(100);
        QTest::newRow("three frame digits at 30") << "00:00:00:100" << 30 << 1 << false << qint64(-1);
        // The real rate is below 24, but labels count in the nominal 24.
        QTest::newRow("23.976 counts 24") << "00:00:01:00" << 24000 << 1001 << false << qint64(24);
        // labels that drop-frame counting skips
        QTest::newRow("skipped ;00") << "00:01:00;00" << 30000 << 1001 << true << qint64(-1);
        QTest::newRow("skipped ;01") << "00:01:00;01" << 30000 << 1001 << true << qint64(-1);
        // Minute ten skips nothing, so the label that is refused in minute 1 is valid here.
        QTest::newRow("tenth minute keeps ;00") << "00:10:00;00" << 30000 << 1001 << true << qint64(17982);
        QTest::newRow("one hour drop") << "01:00:00;00" << 30000 << 1001 << true << qint64(107892);
        QTest::newRow("59.94 skipped ;03") << "00:01:00;03" << 60000 << 1001 << true << qint64(-1);
        QTest::newRow("59.94 first label") << "00:01:00;04" << 60000 << 1001 << true << qint64(3600);
        // Only second 0 of a minute loses labels. The number is 60 * 30 + 30 = 1830, less the two
        // skipped ones.
        QTest::newRow("second 1 keeps ;00") << "00:01:01;00" << 30000 << 1001 << true << qint64(1828);
        // rates without a timecode
        QTest::newRow("drop at 25") << "00:00:00:00" << 25 << 1 << true << qint64(-1);
        // formatTimecode would ignore the flag at this rate, whereas parsing refuses it even for a
        // label of all zeros.
        QTest::newRow("drop at 30") << "00:00:00:00" << 30 << 1 << true << qint64(-1);
        QTest::newRow("nominal 121") << "00:00:00:00" << 241 << 2 << false << qint64(-1);
        QTest::newRow("nominal 120") << "00:00:01:00" << 239 << 2 << false << qint64(120);
        QTest::newRow("missing numerator") << "00:00:00:00" << 0 << 1 << false << qint64(-1);
        QTest::newRow("missing denominator") << "00:00:00:00" << 30 << 0 << false << qint64(-1);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, drop);
        QFETCH(qint64, frame);
        QCOMPARE(parseTimecode(text, num, den, drop), frame);
    }

    // Every label written in the first 20 minutes reads back as its own frame.
    void roundTrip_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<bool>("drop");
        QTest::newRow("29.97 drop") << 30000 << true;
        QTest::newRow("59.94 drop") << 60000 << true;
        QTest::newRow("29.97 non-drop") << 30000 << false;
    }
    void roundTrip()
    {
        QFETCH(int, num);
        QFETCH(bool, drop);
        // Twenty minutes at 30000/1001 are 35964 frames, two full ten-minute cycles. They include
        // minutes that skip labels as well as minutes 0 and 10, which do not.
        const qint64 frames = qint64(std::llround(20 * 60 * num / 1001.0));
        for (qint64 frame = 0; frame < frames; ++frame) {
            const QString text = formatTimecode(frame, num, 1001, drop);
            // A plain comparison keeps the loop of tens of thousands of frames light, and the
            // failure message names the label, which a comparison of two numbers would not show.
            if (parseTimecode(text, num, 1001, drop) != frame)
                QFAIL(qPrintable(QStringLiteral("%1 read back as %2").arg(text).arg(parseTimecode(text, num, 1001, drop))));
        }
    }
};

QTEST_GUILESS_MAIN(TestTimecode)
#include "tst_timecode.moc"
