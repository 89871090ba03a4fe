// Privacy regions drawn by the real compositor: a fixed mosaic over a
// generated video covers its box with cells of one colour each, in export
// and in preview, and leaves the rest of the picture as it was.

#include "common/compositorfixture.h"
#include "common/renderharness.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"
#include "studio/project.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Studio;
using StudioTest::CompositorFixture;

namespace {

// The canvas has the size of the generated video, so one source pixel falls on one canvas pixel
// and the images can be compared without scaling.
constexpr int kWidth = 128;
constexpr int kHeight = 72;
constexpr int kCell = 16;
// The box of the region in canvas pixels: x 0.25..0.75, y 0.25..0.75.
const QRect kBox(32, 18, 64, 36);

// The largest difference among the three colour channels; alpha is ignored.
int spread(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

class TestPrivacyRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mosaicShowsNoSourcePixel_data();
    void mosaicShowsNoSourcePixel();

private:
    // The directory is deleted with the test object, so the video lasts for both data rows.
    QTemporaryDir dir;
    QString video;
};

void TestPrivacyRender::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    // a fine diagonal pattern: neighbouring pixels differ everywhere
    video = dir.filePath("pattern.mp4");
    // Each step to the right adds 37 to the brightness, modulo 256: 0, 37, 74 and so on. Encoding
    // with -qp 0 in yuv444p keeps this fine pattern from being smoothed away, and an empty return
    // value means success.
    const QString failed = MediaFixtures::run(
        {"-f", "lavfi", "-i",
         QStringLiteral("nullsrc=size=%1x%2:rate=30:duration=1,geq=lum='mod(X*37+Y*23,256)':cb=128:cr=128")
             .arg(kWidth)
             .arg(kHeight),
         "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv444p", video});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestPrivacyRender::mosaicShowsNoSourcePixel_data()
{
    QTest::addColumn<bool>("exportMode");
    QTest::newRow("export") << true;
    QTest::newRow("preview") << false;
}

void TestPrivacyRender::mosaicShowsNoSourcePixel()
{
    QFETCH(bool, exportMode);
    CompositorFixture f(kWidth, kHeight);
    QString error;
    QVERIFY2(f.addAsset(QJsonObject{{"id", "pattern"}, {"type", "video"}, {"path", video}, {"name", "pattern.mp4"},
                                    {"duration", 1.0}, {"fps", 30}, {"width", kWidth}, {"height", kHeight}},
                        &error),
             qPrintable(error));
    const QJsonObject clip{{"id", "v"}, {"type", "video"}, {"assetId", "pattern"}, {"track", 0},
                           {"start", 0}, {"duration", 30}};
    QVERIFY2(f.setClips({clip}, 2, &error), qPrintable(error));
    QVERIFY(f.loadScene({{"exportMode", exportMode}, {"previewWidth", kWidth}, {"currentFrame", 3}}));
    // This picture is taken before the region is set and serves as the reference for both halves
    // of the test.
    const QImage before = f.harness.renderSettled().convertToFormat(QImage::Format_RGB32);

    // The strength is the cell size in pixels. Without feather the box has hard edges, so pixels
    // inside and outside can be told apart.
    const QVariantMap mosaic{{"style", "mosaic"}, {"shape", "rect"}, {"strength", kCell}, {"feather", 0},
                             {"padding", 0},      {"smoothing", 0},  {"hold", true},     {"trackId", ""},
                             {"x", 0.25},         {"y", 0.25},       {"w", 0.5},         {"h", 0.5}};
    QVERIFY(f.project->setPrivacy("v", {mosaic}));
    const QImage after = f.harness.renderSettled().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(after.size(), QSize(kWidth, kHeight));

    // inside the box (its edge pixels aside): one colour per cell, where the
    // source varies within every cell
    QHash<int, QRgb> cellColour;
    QHash<int, QRgb> firstSource;
    QHash<int, int> sourceSpread;
    // Leaves out a border of one pixel, so x runs from 33 to 94 and y from 19 to 52.
    const QRect inner = kBox.adjusted(1, 1, -1, -1);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            // Cells are counted from the canvas origin, not from the corner of the box. There are
            // at most 8 columns, so row * 100 + column is unique: pixel 33, 19 gives 102.
            const int cell = (y / kCell) * 100 + x / kCell;
            if (!cellColour.contains(cell)) {
                cellColour.insert(cell, after.pixel(x, y));
                firstSource.insert(cell, before.pixel(x, y));
            }
            // The first pixel visited in a cell sets its colour, and the others may differ from it
            // by 1 for rounding.
            QVERIFY2(spread(after.pixel(x, y), cellColour.value(cell)) <= 1,
                     qPrintable(QStringLiteral("source detail at %1,%2").arg(x).arg(y)));
            sourceSpread[cell] = std::max(sourceSpread.value(cell), spread(before.pixel(x, y), firstSource.value(cell)));
        }
    }
    // The columns run from 33 / 16 = 2 to 94 / 16 = 5 and the rows from 19 / 16 = 1 to 52 / 16 =
    // 3.
    QCOMPARE(cellColour.size(), 12); // 4 columns by 3 rows of cells
    // A source that was flat within a cell would pass the check above even without a mosaic, so
    // each cell must vary by more than 20.
    for (auto it = sourceSpread.cbegin(); it != sourceSpread.cend(); ++it)
        QVERIFY2(it.value() > 20, qPrintable(QStringLiteral("flat source cell %1").arg(it.key())));

    // outside the box the picture is the source's
    int outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Skips the box and one pixel around it, where the edge may blend.
            if (kBox.adjusted(-1, -1, 1, 1).contains(x, y))
                continue;
            ++outside;
            QVERIFY2(spread(after.pixel(x, y), before.pixel(x, y)) <= 2,
                     qPrintable(QStringLiteral("changed outside at %1,%2").arg(x).arg(y)));
        }
    }
    // Of 9216 pixels, 66 * 38 = 2508 are skipped, which leaves 6708. The check makes sure the loop
    // really compared the surroundings.
    QVERIFY(outside > 5000);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

QTEST_MAIN(TestPrivacyRender)
#include "tst_privacyrender.moc"
