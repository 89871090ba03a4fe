/*
 * Feeds synthetic frames to Scopes and checks the waveform, parade and vectorscope pictures pixel
 * by pixel. An analysis replaces the pictures, raises the revision and emits updated; the pictures
 * are then read either directly or through ScopesProvider, with an id of the form mode/revision.
 * Levels run upwards, so level v is drawn on row 255 - v, and most expected rows here follow from
 * that.
 */
#include "media/scopes.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The positions of a 256-wide panel of picture (x offset) that are not black.
QList<QPoint> lit(const QImage& picture, int offset = 0)
{
    // Points are gathered row by row from the top and left to right, so first() is the highest lit
    // point and a single row comes out in column order. The mask drops the alpha byte, which is
    // set even in black RGB32 pixels.
    QList<QPoint> points;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < 256; ++x) {
            if ((picture.pixel(offset + x, y) & 0xffffff) != 0)
                points.append(QPoint(x, y));
        }
    }
    return points;
}

QImage shown(ScopesProvider& provider, const QString& id)
{
    // A null image stands for a provider that reports a size other than that of its image, so the
    // callers' size checks catch it. The requested 10x10 must have no effect: the tests expect
    // full-size pictures.
    QSize size;
    const QImage image = provider.requestImage(id, &size, QSize(10, 10));
    return size == image.size() ? image : QImage();
}

} // namespace

class TestScopes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blackBeforeTheFirstAnalysis()
    {
        Scopes scopes;
        ScopesProvider provider(&scopes);
        ScopesProvider without(nullptr);
        // The provider must return a black square for known and unknown ids alike, and also when
        // it has no Scopes at all. Even the parade is 256x256 until a frame has been analysed.
        for (const QString id : {"waveform/0", "parade/0", "vectorscope/0", "anything"}) {
            for (ScopesProvider* p : {&provider, &without}) {
                const QImage image = shown(*p, id);
                QCOMPARE(image.size(), QSize(256, 256));
                QCOMPARE(image.format(), QImage::Format_RGB32);
                QVERIFY(lit(image).isEmpty());
            }
        }
        QCOMPARE(scopes.revision(), 0);
    }

    void nullFrameChangesNothing()
    {
        Scopes scopes;
        QSignalSpy updated(&scopes, &Scopes::updated);
        scopes.analyze(QImage());
        QCOMPARE(scopes.revision(), 0);
        QCOMPARE(updated.size(), 0);
        // Scopes itself still has a null picture here; the black square comes from the provider.
        QVERIFY(scopes.picture("waveform").isNull());
    }

    void midGreyIsOneRowAndTheCentre()
    {
        Scopes scopes;
        QSignalSpy updated(&scopes, &Scopes::updated);
        scopes.analyze(filled(256, 144, QColor(128, 128, 128)));
        QCOMPARE(scopes.revision(), 1);
        QCOMPARE(updated.size(), 1);
        ScopesProvider provider(&scopes);

        const QImage waveform = shown(provider, "waveform/1");
        QCOMPARE(waveform.size(), QSize(256, 256));
        const QList<QPoint> row = lit(waveform);
        // The frame is as wide as the picture, so each of the 256 columns has exactly one lit
        // point.
        QCOMPARE(row.size(), 256);
        for (const QPoint& p : row)
            QCOMPARE(p.y(), 127);
        QCOMPARE(waveform.pixel(0, 127), qRgb(140, 240, 200)); // every counter is the largest

        const QImage vectors = shown(provider, "vectorscope/1");
        // Grey has no colour difference, so all the pixels pile up on the centre.
        QCOMPARE(lit(vectors), QList<QPoint>{QPoint(128, 128)});
        QCOMPARE(vectors.pixel(128, 128), qRgb(170, 255, 190));

        const QImage parade = shown(provider, "parade/1");
        QCOMPARE(parade.size(), QSize(768, 256));
        const QRgb colours[3] = {qRgb(255, 90, 90), qRgb(90, 240, 120), qRgb(100, 150, 255)};
        for (int panel = 0; panel < 3; ++panel) {
            const QList<QPoint> points = lit(parade, panel * 256);
            QCOMPARE(points.size(), 256);
            QCOMPARE(points.first().y(), 127);
            QCOMPARE(parade.pixel(panel * 256 + 10, 127), colours[panel]);
        }
        // Only the first section names the mode, exactly.
        QCOMPARE(shown(provider, "Parade/1").size(), QSize(256, 256));
        // The mode is matched with its case, and a name that isn't recognised falls back to the
        // waveform.
        QCOMPARE(shown(provider, "Parade/1"), waveform);
    }

    void pureRedOnTheVectorscope()
    {
        Scopes scopes;
        scopes.analyze(filled(64, 36, QColor(255, 0, 0)));
        // However many pixels share a colour, they make one point. Red lies 28 columns left of the
        // centre and 120 rows above it.
        QCOMPARE(lit(scopes.picture("vectorscope")), QList<QPoint>{QPoint(100, 8)});
        // Luma of red: round(0.2126 x 255) = 54, on row 201.
        QCOMPARE(lit(scopes.picture("waveform")).first().y(), 201);
    }

    void paradeSeparatesTheChannels()
    {
        Scopes scopes;
        scopes.analyze(filled(256, 10, QColor(200, 100, 50)));
        const QImage parade = scopes.picture("parade");
        // Red, green and blue in turn: 255 - 200, 255 - 100 and 255 - 50.
        const int rows[3] = {55, 155, 205};
        for (int panel = 0; panel < 3; ++panel) {
            const QList<QPoint> points = lit(parade, panel * 256);
            QCOMPARE(points.size(), 256);
            for (const QPoint& p : points)
                QCOMPARE(p.y(), rows[panel]);
        }
    }

    void narrowFrameSpreadsOverTheColumns()
    {
        Scopes scopes;
        scopes.analyze(filled(100, 20, QColor(128, 128, 128)));
        const QList<QPoint> row = lit(scopes.picture("waveform"));
        QCOMPARE(row.size(), 100);
        // Columns are spread out, not filled in: source column 1 goes to 2 and column 99 to 253,
        // with black gaps between.
        for (int x = 0; x < 100; ++x)
            QCOMPARE(row.at(x), QPoint(x * 256 / 100, 127));
    }

    void wideFrameIsScaledDown()
    {
        // 1024 wide: every fourth column is white, so nearest-neighbour
        // scaling to 256 columns keeps either all or none of them.
        QImage frame = filled(1024, 64, Qt::black);
        for (int x = 0; x < 1024; x += 4) {
            for (int y = 0; y < 64; ++y)
                frame.setPixel(x, y, qRgb(255, 255, 255));
        }
        Scopes scopes;
        scopes.analyze(frame);
        const QImage waveform = scopes.picture("waveform");
        int rowsLit = 0;
        // Column 20 must be purely white (row 0) or purely black (row 255). Averaging four columns
        // would give a level near 64, on row 191, and light neither.
        for (int y : {0, 255})
            rowsLit += waveform.pixel(20, y) != qRgb(0, 0, 0) ? 1 : 0;
        QCOMPARE(rowsLit, 1);
    }

    void intensityIsLogScaled()
    {
        // 255 grey pixels in every column, one of them white in column 7: the
        // lone white one shows at round(log1p(1) x 255 / log1p(255)) = 32 of
        // full intensity.
        QImage frame = filled(256, 255, QColor(128, 128, 128));
        frame.setPixel(7, 0, qRgb(255, 255, 255));
        Scopes scopes;
        scopes.analyze(frame);
        const QImage waveform = scopes.picture("waveform");
        // The largest counter is 255, from the all-grey columns. On a linear scale the lone pixel
        // would get 1/255 of full intensity and be invisible; here it is drawn as (17, 30, 25).
        const int d = int(std::round(std::log1p(1.0) * 255 / std::log1p(255.0)));
        QCOMPARE(d, 32);
        QCOMPARE(waveform.pixel(7, 0), qRgb(140 * d / 255, 240 * d / 255, 200 * d / 255));
        const QImage vectors = scopes.picture("vectorscope");
        // White is as neutral as grey, so the odd pixel also falls on the centre and leaves it at
        // full brightness.
        QCOMPARE(vectors.pixel(128, 128), qRgb(170, 255, 190));
    }

    void eachAnalysisRaisesTheRevision()
    {
        Scopes scopes;
        QSignalSpy updated(&scopes, &Scopes::updated);
        scopes.analyze(filled(16, 16, Qt::red));
        scopes.analyze(filled(16, 16, Qt::blue));
        QCOMPARE(scopes.revision(), 2);
        QCOMPARE(updated.size(), 2);
        // Read through the meta-object as well, which is how QML sees the revision.
        QCOMPARE(scopes.property("revision").toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestScopes)
#include "tst_scopes.moc"
