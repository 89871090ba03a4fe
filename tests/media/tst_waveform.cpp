/*
 * Checks how an audio envelope becomes a picture, first by painting made-up envelopes, then
 * through the provider, which reads asset, range, size and colour from a URL. Two helpers read the
 * results back by alpha: one asks whether an image is wholly transparent, the other which rows a
 * column covers. Sounds for the provider tests are generated into a temporary folder that the
 * whole class shares. The last test follows the full path: a transparent image first, then a
 * raised revision, then a second request that draws.
 */
#include "media/audioanalyzer.h"
#include "media/mediastore.h"
#include "media/waveformprovider.h"

#include "media/mediafixtures.h"
#include "project/projectfixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

// An image without pixels passes too, since neither loop runs, so the callers compare the size
// first.
bool transparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// The rows of column x that are not transparent, as [first, last].
QPair<int, int> bar(const QImage& image, int x, int minimumAlpha = 1)
{
    // -1 stays in both places when no pixel of the column reaches minimumAlpha.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) >= minimumAlpha) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

// An envelope with the same level in each bucket, at 100 buckets a second: 100 buckets last 1 s,
// 60000 last 600 s. Zero buckets give empty lists and a duration of 0.
Envelope flat(int buckets, float peak, float rms)
{
    Envelope envelope;
    envelope.peak = QList<float>(buckets, peak);
    envelope.rms = QList<float>(buckets, rms);
    envelope.duration = buckets / 100.0;
    return envelope;
}

} // namespace

class TestWaveform : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fixtures::setIdentity();
    }

    void barsAreCentredAndSquareRooted()
    {
        // peak 0.64 and rms 0.16: bars of 0.8 and 0.4 of the half height.
        const QImage image = paintWaveform(flat(100, 0.64f, 0.16f), 0, 1, QSize(50, 100), QColor(255, 0, 0));
        QCOMPARE(image.size(), QSize(50, 100));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        for (int x : {0, 25, 49}) {
            // The half height is 50 rows, so sqrt(0.64) = 0.8 reaches 40 rows to either side of
            // the centre: 10 to 89.
            QCOMPARE(bar(image, x), qMakePair(10, 89));
            // Asking for full alpha leaves out the fainter peak bar and finds the rms bar alone:
            // sqrt(0.16) = 0.4 is 20 rows a side, 30 to 69.
            QCOMPARE(bar(image, x, 255), qMakePair(30, 69));
            // Row 15 lies inside the peak bar (from 10) but outside the rms bar (from 30), so it
            // shows the alpha of the peak bar by itself: 0.45 * 255 = 114.75, which lets 114 and
            // 115 pass.
            const int faint = qAlpha(image.pixel(x, 15));
            QVERIFY2(std::abs(faint - 0.45 * 255) <= 1, qPrintable(QString::number(faint)));
        }
        QCOMPARE(image.pixel(10, 50), qRgba(255, 0, 0, 255));
    }

    void nothingToDraw_data()
    {
        QTest::addColumn<int>("buckets");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<float>("peak");
        QTest::newRow("from equals to") << 100 << 0.5 << 0.5 << 0.5f;
        QTest::newRow("from after to") << 100 << 0.7 << 0.2 << 0.5f;
        QTest::newRow("no buckets") << 0 << 0.0 << 1.0 << 0.5f;
        QTest::newRow("silent") << 100 << 0.0 << 1.0 << 0.0f;
        // 100 buckets end at 1 s, so the range from 5 s to 6 s meets none of them.
        QTest::newRow("after the envelope") << 100 << 5.0 << 6.0 << 0.5f;
    }
    void nothingToDraw()
    {
        QFETCH(int, buckets);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(float, peak);
        const QImage image = paintWaveform(flat(buckets, peak, peak / 2), from, to, QSize(40, 20), Qt::white);
        QCOMPARE(image.size(), QSize(40, 20));
        QVERIFY(transparent(image));
    }

    void emptySizeIsOnePixel()
    {
        // Both a zero and a negative side are raised to 1.
        QCOMPARE(paintWaveform(flat(10, 1, 1), 0, 0.1, QSize(0, -3), Qt::white).size(), QSize(1, 1));
    }

    void wideRangeShowsTheLoudestBucket()
    {
        // 10 minutes over 100 columns: 600 buckets a column, one of them loud,
        // at a different place in each column and louder further right.
        Envelope envelope = flat(60000, 0.01f, 0.01f);
        for (int x = 0; x < 100; ++x) {
            // Column x owns the buckets from x * 600 to x * 600 + 599, and the remainder keeps the
            // loud one among them: x = 20 gives 12000 + 740 % 600 = 12140.
            const int i = x * 600 + (x * 37) % 600;
            envelope.peak[i] = float((x + 1) / 100.0);
            // A quarter of the peak is half its height after the square root, so the rms bar stays
            // inside the peak bar and does not move the first row.
            envelope.rms[i] = float((x + 1) / 400.0);
        }
        const int height = 200;
        const QImage image = paintWaveform(envelope, 0, 600, QSize(100, height), Qt::white);
        for (int x = 0; x < 100; ++x) {
            // Column 24 has a peak of 0.25, so its bar starts at row 100 - 0.5 * 100 = 50. An
            // average over its 600 buckets would stay near 0.01 and start close to row 90.
            const double p = std::sqrt((x + 1) / 100.0);
            const QPair<int, int> rows = bar(image, x);
            QVERIFY2(std::abs(rows.first - (100 - p * 100)) <= 1, qPrintable(QString("%1: %2").arg(x).arg(rows.first)));
        }
    }

    void narrowRangeRepeatsBuckets()
    {
        // 1 s over 500 columns: each bucket covers five columns.
        Envelope envelope = flat(100, 0, 0);
        for (int i = 0; i < 100; ++i) {
            // After the square root 1.0 fills the column from row 0, and 0.25 fills half of it,
            // from row 25 of 100.
            envelope.peak[i] = i % 2 ? 1.0f : 0.25f;
            envelope.rms[i] = envelope.peak[i];
        }
        const QImage image = paintWaveform(envelope, 0, 1, QSize(500, 100), Qt::white);
        for (int i = 1; i < 99; ++i) {
            // The inner columns of each bucket's five: its own value only.
            for (int x = i * 5 + 1; x < i * 5 + 4; ++x)
                QCOMPARE(bar(image, x).first, i % 2 ? 0 : 25);
        }
    }

    void providerClampsAndColours_data()
    {
        QTest::addColumn<QString>("tail"); // after "<asset>/0/1/"
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("colour");
        // The colour expected when the URL has none, an empty one or one that cannot be parsed.
        const QRgb fallback = qRgb(0xa8, 0xe6, 0xd4);
        // The tail is width, height, colour and a last section. Widths end up within 1 to 8192 and
        // heights within 1 to 512, and text that is no number gives 1.
        QTest::newRow("width 0") << "0/20/ff0000/1" << QSize(1, 20) << qRgb(255, 0, 0);
        QTest::newRow("width 20000") << "20000/20/ff0000/1" << QSize(8192, 20) << qRgb(255, 0, 0);
        QTest::newRow("height 900") << "40/900/ff0000/1" << QSize(40, 512) << qRgb(255, 0, 0);
        QTest::newRow("not numbers") << "wide/high/ff0000/1" << QSize(1, 1) << qRgb(255, 0, 0);
        QTest::newRow("five sections") << "40/20" << QSize(40, 20) << fallback;
        QTest::newRow("no valid colour") << "40/20/zz/1" << QSize(40, 20) << fallback;
        QTest::newRow("empty colour") << "40/20//1" << QSize(40, 20) << fallback;
        QTest::newRow("video colour") << "40/20/9fc4e0/3" << QSize(40, 20) << qRgb(0x9f, 0xc4, 0xe0);
    }
    void providerClampsAndColours()
    {
        QFETCH(QString, tail);
        QFETCH(QSize, size);
        QFETCH(QRgb, colour);

        // A full-scale square wave: every column is filled top to bottom.
        const QString sound = dir.filePath("square.wav");
        // The first data row makes the file and later rows find it, as the folder outlives a
        // single row.
        if (!QFileInfo::exists(sound)) {
            const QString e = MediaFixtures::run({"-f", "lavfi", "-i",
                                                  "aevalsrc='if(lt(mod(t*100\\,1)\\,0.5)\\,1\\,-1)':s=48000:d=1",
                                                  "-c:a", "pcm_f32le", sound});
            QVERIFY2(e.isEmpty(), qPrintable(e));
            // The analysis has to be there before the provider is asked, or the image would still
            // be transparent.
            QVERIFY(AudioAnalyzer::instance()->envelope(sound, true));
        }
        auto store = std::make_shared<MediaStore>();
        store->setPath("a1", sound);
        WaveformProvider provider(store);
        QSize reported;
        // The size argument of 3 by 3 differs from the sizes in the table, which shows that the
        // URL decides.
        const QImage image = provider.requestImage("a1/0/1/" + tail, &reported, QSize(3, 3));
        QCOMPARE(image.size(), size);
        QCOMPARE(reported, size);
        QCOMPARE(image.pixel(0, size.height() / 2), colour | 0xff000000);

        // An unknown asset has no envelope: transparent at the size asked for.
        const QImage unknown = provider.requestImage("nobody/0/1/" + tail, &reported, QSize());
        QCOMPARE(unknown.size(), size);
        QVERIFY(transparent(unknown));
    }

    void transparentUntilReadyThenDrawn()
    {
        const QString sound = dir.filePath("tone.wav");
        const QString e = MediaFixtures::run({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", sound});
        QVERIFY2(e.isEmpty(), qPrintable(e));

        auto project = fixtures::newProject();
        project->mediaStore()->setPath("tone", sound);
        QSignalSpy waveformChanged(project.get(), &Project::waveformChanged);
        WaveformProvider provider(project->mediaStore());
        // The revision is the last section of the URL, so the request after the analysis uses a
        // different URL from the first.
        const int revision = project->waveformRevisionNumber();
        const QString url = QStringLiteral("tone/0.000/4.000/200/40/a8e6d4/");
        QSize size;
        const QImage before = provider.requestImage(url + QString::number(revision), &size, QSize());
        QCOMPARE(before.size(), QSize(200, 40));
        QVERIFY(transparent(before));

        // The analysis arrives on the GUI thread and raises the revision.
        QTRY_VERIFY_WITH_TIMEOUT(project->waveformRevisionNumber() > revision, 20000);
        QVERIFY(waveformChanged.size() >= 1);
        const QImage after = provider.requestImage(url + QString::number(project->waveformRevisionNumber()), &size, QSize());
        QCOMPARE(after.size(), QSize(200, 40));
        QVERIFY(!transparent(after));
        // The centre of the 40 rows is at 20, so a bar has to start above it.
        QVERIFY(bar(after, 100).first < 20);
    }
};

QTEST_MAIN(TestWaveform)
#include "tst_waveform.moc"
