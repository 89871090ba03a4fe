/*
 * Checks the three steps of reading SRT subtitles: turning the captured parts of a time into
 * seconds, decoding bytes into text with plain line feeds, and splitting such text into cues. Each
 * step is tested alone, with the cue rows written in the line-feed form that decoding yields. A
 * cue row lists its times flat, two for each expected text, so both lists must be kept in step.
 */
#include "document/srtcues.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>

using namespace Studio;

class TestSrtCues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeToSeconds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("first");
        QTest::addColumn<double>("seconds");
        QTest::newRow("comma") << "00:00:01,500" << 1 << 1.5;
        QTest::newRow("hours and minutes") << "01:02:03,004" << 1 << 3723.004;
        QTest::newRow("three-digit hours") << "100:00:00,000" << 1 << 360000.0;
        // Each time takes four capture groups, so the second one starts at group 5: 10 * 60 + 0.25
        // = 600.25.
        QTest::newRow("second group") << "x 00:00:00,000 00:10:00,250" << 5 << 600.25;
    }
    void timeToSeconds()
    {
        QFETCH(QString, text);
        QFETCH(int, first);
        QFETCH(double, seconds);
        // The second time is optional so that rows with a single time still match; only a row that
        // has both may ask for group 5.
        const QRegularExpression pattern("(\\d{1,3}):(\\d{2}):(\\d{2}),(\\d{3})(?:.*?(\\d{1,3}):(\\d{2}):(\\d{2}),(\\d{3}))?");
        const QRegularExpressionMatch match = pattern.match(text);
        QVERIFY(match.hasMatch());
        QCOMPARE(srtTimeToSeconds(match, first), seconds);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString japanese = QStringLiteral("こんにちは①～\n二行目");
        QTest::newRow("UTF-8") << japanese.toUtf8() << japanese;
        QTest::newRow("UTF-8 with mark") << QByteArray("\xef\xbb\xbf") + japanese.toUtf8() << japanese;
        // An encoder writes the mark only at the start of its output, so each one serves a single
        // row. The explicit QByteArray matches the type of the column.
        QStringEncoder littleEndian(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QTest::newRow("UTF-16 LE with mark") << QByteArray(littleEndian(japanese)) << japanese;
        QStringEncoder bigEndian(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        QTest::newRow("UTF-16 BE with mark") << QByteArray(bigEndian(japanese)) << japanese;
        // A CR LF pair becomes one line feed, not two, and a lone CR also ends a line.
        QTest::newRow("CRLF and lone CR") << QByteArray("a\r\nb\rc\n") << "a\nb\nc\n";
        // CP932 without a mark: "①" and "～" exist only in the Windows code page.
        QTest::newRow("CP932") << QByteArray("\x87\x40\x81\x60\x82\xa0\r\n") << QStringLiteral("①～あ\n");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeSubtitleText(bytes), text);
    }

    void cues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("times"); // start, end per cue
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("two cues") << "1\n00:00:01,500 --> 00:00:03,000\nHello\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld\nagain\n"
                                  << QList<double>{1.5, 3.0, 4.0, 5.0} << QStringList{"Hello", "World\nagain"};
        // Spaces around the arrow are optional, and text on the timing line belongs to the cue.
        QTest::newRow("point before milliseconds") << "00:00:01.250-->00:00:02.000 text"
                                                   << QList<double>{1.25, 2.0} << QStringList{"text"};
        // A cue without any duration is dropped, and reading goes on with the next one.
        QTest::newRow("end equals start") << "1\n00:00:02,000 --> 00:00:02,000\nnothing\n\n2\n00:00:03,000 --> 00:00:04,000\nkept"
                                          << QList<double>{3.0, 4.0} << QStringList{"kept"};
        QTest::newRow("end before start") << "00:00:05,000 --> 00:00:04,000\nback" << QList<double>{} << QStringList{};
        QTest::newRow("block without timing") << "just words\n\n00:00:00,000 --> 00:00:01,000\nyes"
                                              << QList<double>{0.0, 1.0} << QStringList{"yes"};
        // A line of only spaces and tabs counts as blank, and the cue after it needs no number
        // line.
        QTest::newRow("blank line with spaces") << "00:00:00,000 --> 00:00:01,000\na\n  \t\n00:00:01,000 --> 00:00:02,000\nb"
                                                << QList<double>{0.0, 1.0, 1.0, 2.0} << QStringList{"a", "b"};
        // Whatever stands before the timing, the number as well as "note", is left out of the
        // text.
        QTest::newRow("timing inside the block") << "7\nnote 00:01:00,000 --> 00:01:00,500 after\n"
                                                 << QList<double>{60.0, 60.5} << QStringList{"after"};
        QTest::newRow("coordinates after the end time")
            << "1\n00:00:01,000 --> 00:00:02,000 X1:100 X2:620 Y1:400 Y2:450\nplaced\nhere\n"
            << QList<double>{1.0, 2.0} << QStringList{"placed\nhere"};
        // Settings are not shown as text, yet the cue stays, with an empty text.
        QTest::newRow("settings after the end time") << "00:00:01,000 --> 00:00:02,000 align:start position:10%\n"
                                                     << QList<double>{1.0, 2.0} << QStringList{""};
        // A block without its own timing continues the cue before it. Any run of blank lines
        // shrinks to one, and the number 2 goes with the next cue, not with "third".
        QTest::newRow("blank lines inside a cue")
            << "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n\nsecond\n \nthird\n\n2\n00:00:03,000 --> 00:00:04,000\nnext\n"
            << QList<double>{1.0, 2.0, 3.0, 4.0} << QStringList{"first\n\nsecond\n\nthird", "next"};
        // The continuation of a dropped cue is dropped too.
        QTest::newRow("blank line after a skipped cue")
            << "1\n00:00:02,000 --> 00:00:01,000\nback\n\nmore\n" << QList<double>{} << QStringList{};
        // The blank line between timing and text leaves no empty line at the front.
        QTest::newRow("cue text after a blank line")
            << "1\n00:00:01,000 --> 00:00:02,000\n\nlate\n" << QList<double>{1.0, 2.0} << QStringList{"late"};
        QTest::newRow("empty") << "" << QList<double>{} << QStringList{};
    }
    void cues()
    {
        QFETCH(QString, text);
        QFETCH(QList<double>, times);
        QFETCH(QStringList, texts);
        const QList<SrtCue> cues = readSrtCues(text);
        // A wrong count ends the test here, before the loop indexes texts by cue.
        QCOMPARE(cues.size(), texts.size());
        for (qsizetype i = 0; i < cues.size(); ++i) {
            QCOMPARE(cues.at(i).start, times.at(2 * i));
            QCOMPARE(cues.at(i).end, times.at(2 * i + 1));
            QCOMPARE(cues.at(i).text, texts.at(i));
        }
    }
};

QTEST_APPLESS_MAIN(TestSrtCues)
#include "tst_srtcues.moc"
