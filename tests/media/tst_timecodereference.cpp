/*
 * Formats each frame number with formatTimecode and with libavutil and counts the differences, at
 * two NTSC rates, with and without dropped numbers.
 */
#include "document/timecodetext.h"

#include <QTest>

extern "C" {
#include <libavutil/timecode.h>
}

using namespace Studio;

// Our timecode text against libavutil's over every frame of the first hours.
class TestTimecodeReference : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesLibavutil_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<bool>("drop");
        QTest::newRow("29.97 drop") << 30000 << true;
        QTest::newRow("29.97 non-drop") << 30000 << false;
        QTest::newRow("59.94 drop") << 60000 << true;
        QTest::newRow("59.94 non-drop") << 60000 << false;
    }
    void matchesLibavutil()
    {
        QFETCH(int, num);
        QFETCH(bool, drop);
        AVTimecode tc;
        const AVRational rate{num, 1001};
        QCOMPARE(av_timecode_init(&tc, rate, drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr), 0);
        const int nominal = num / 1000;
        // Two hours at the rounded rate, 216000 or 432000 frames, so the minute, ten-minute and
        // hour changes are all crossed.
        const int frames = 2 * 3600 * nominal;
        char buffer[AV_TIMECODE_STR_SIZE];
        int mismatches = 0;
        for (int f = 0; f < frames; ++f) {
            const QString ours = formatTimecode(f, num, 1001, drop);
            // The count goes up only when the texts differ, because && stops early. Five
            // differences are printed, but all are counted.
            if (ours != QLatin1String(av_timecode_make_string(&tc, buffer, f)) && ++mismatches <= 5)
                qWarning("frame %d: %s vs %s", f, qPrintable(ours), buffer);
        }
        QCOMPARE(mismatches, 0);
    }

};

QTEST_GUILESS_MAIN(TestTimecodeReference)
#include "tst_timecodereference.moc"
