// Face analyses of the shipped worker drawn by the real compositor: the
// mosaics that the faces analysis puts on a clip cover the face in a rendered
// frame, and a vertical short of a clip analysed for reframing crops around
// the face instead of the middle of the picture.

#include "common/compositorfixture.h"
#include "common/renderharness.h"
#include "export/exportqueue.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"
#include "studio/project.h"
#include "studio/trackingservices.h"
#include "tracking/trackingcontroller.h"
#include "tracking/trackingfixtures.h"

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Studio;
using StudioTest::CompositorFixture;
using trackingtest::kFaceLeft;
using trackingtest::kFaceSide;
using trackingtest::kFaceTop;

namespace {

constexpr int kSourceWidth = 960;
constexpr int kSourceHeight = 540;
constexpr int kSeconds = 2;
// The frame drawn: half a second in, the face well left of the middle.
constexpr int kFrame = 15;

QJsonObject faceAsset(const QString& path)
{
    return trackingtest::videoAsset(path, kSeconds, kSourceWidth, kSourceHeight);
}

// The face's box in source pixels at kFrame.
QRectF faceInSource()
{
    const QPointF photo = trackingtest::photoAt(kFrame / 30.0);
    return {photo.x() + kFaceLeft, photo.y() + kFaceTop, kFaceSide, kFaceSide};
}

// Runs an analysis of the whole clip "v" with the shipped worker on the
// fixture's project, as start-up wires the controller.
class Analysis
{
public:
    explicit Analysis(CompositorFixture& f)
        : controller(&f.project->editSession(), trackingtest::shippedSetup())
    {
        controller.setServices(trackingServices(*f.project));
    }
    bool waitIdle() { return QTest::qWaitFor([this] { return !controller.busy(); }, 120000); }

    TrackingController controller;
};

double luminance(QRgb pixel)
{
    return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
}

// The standard deviation of the luminance inside rect.
double detail(const QImage& image, const QRect& rect)
{
    double sum = 0;
    double squares = 0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const double value = luminance(image.pixel(x, y));
            sum += value;
            squares += value * value;
            ++n;
        }
    }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

// The mean difference per channel between two pictures of one size.
double difference(const QImage& a, const QImage& b)
{
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return total / (3.0 * a.width() * a.height());
}

} // namespace

class TestFaceRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mosaicCoversTheFace();
    void shortCropsAroundTheFace();

private:
    bool prepare(CompositorFixture& f, int duration = kSeconds * 30);

    QTemporaryDir dir;
    QString video;
};

void TestFaceRender::initTestCase()
{
    fixtures::setIdentity();
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
    QVERIFY(dir.isValid());
    video = dir.filePath("face.mp4");
    QVERIFY(trackingtest::makeFaceVideo(video, kSeconds, kSourceWidth, kSourceHeight));
}

bool TestFaceRender::prepare(CompositorFixture& f, int duration)
{
    QString error;
    if (!f.addAsset(faceAsset(video), &error))
        return false;
    const QJsonObject clip{{"id", "v"},      {"name", "v"}, {"type", "video"}, {"assetId", "asset-1"},
                           {"track", 0},     {"start", 0},  {"duration", duration}};
    return f.setClips({clip}, 2, &error);
}

void TestFaceRender::mosaicCoversTheFace()
{
    // The canvas at half the source's size: the face is 18 pixels wide there.
    CompositorFixture f(kSourceWidth / 2, kSourceHeight / 2);
    QVERIFY(prepare(f));
    QVERIFY(f.loadScene({{"exportMode", true}, {"previewWidth", kSourceWidth / 2}, {"currentFrame", kFrame}}));
    const QImage before = f.harness.renderSettled().convertToFormat(QImage::Format_RGB32);

    Analysis analysis(f);
    QVERIFY(analysis.controller.begin("v", 0, kSeconds, trackingtest::wholePicture(), "faces", true, "cpu"));
    QVERIFY(analysis.waitIdle());
    QVERIFY2(analysis.controller.status().startsWith("顔を1件検出し、モザイクを付けました。"),
             qPrintable(analysis.controller.status()));
    const QImage after = f.harness.renderSettled().convertToFormat(QImage::Format_RGB32);

    // The face's middle shows the mosaic's few flat cells, not its features;
    // well away from it the picture is the source's.
    const QRectF face = faceInSource();
    const QRect middle = QRectF(face.x() / 2 + 3, face.y() / 2 + 3, face.width() / 2 - 6, face.height() / 2 - 6)
                             .toAlignedRect();
    const double sourceDetail = detail(before, middle);
    QVERIFY2(sourceDetail > 15, qPrintable(QString::number(sourceDetail)));
    QVERIFY2(detail(after, middle) < 0.5 * sourceDetail,
             qPrintable(QStringLiteral("%1 against %2").arg(detail(after, middle)).arg(sourceDetail)));
    const QRect away(0, 0, before.width(), int(face.y() / 2) - 20);
    QVERIFY(difference(before.copy(away), after.copy(away)) < 2);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

void TestFaceRender::shortCropsAroundTheFace()
{
    CompositorFixture f(kSourceWidth / 2, kSourceHeight / 2);
    QVERIFY(prepare(f));
    Analysis analysis(f);
    QVERIFY(analysis.controller.beginReframeFaces("v"));
    QVERIFY(analysis.waitIdle());
    QVERIFY2(analysis.controller.status().startsWith("顔を1件解析しました。"),
             qPrintable(analysis.controller.status()));

    // The short at 152 × 270: the source's full height, 304 of its pixels wide.
    const int width = 152;
    const int height = 270;
    const double cropWidth = kSourceHeight * double(width) / height;
    const QString failed = MediaFixtures::run(
        {"-i", video, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(kFrame), "-frames:v", "1",
         dir.filePath("frame.png")});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QImage source;
    QVERIFY(source.load(dir.filePath("frame.png")));
    source = source.convertToFormat(QImage::Format_RGB32);
    const auto cropAround = [&](double centreX) {
        const double left = std::clamp(centreX - cropWidth / 2, 0.0, kSourceWidth - cropWidth);
        return source.copy(QRectF(left, 0, cropWidth, kSourceHeight).toAlignedRect())
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage aroundFace = cropAround(faceInSource().center().x());
    const QImage middle = cropAround(kSourceWidth / 2.0);

    double distances[2][2];
    const QStringList reframes{"faces", "center"};
    for (int i = 0; i < 2; ++i) {
        QString error;
        const QJsonObject document =
            f.project->exportJobs().shortDocument({{"width", width}, {"height", height}, {"reframe", reframes[i]}},
                                                  &error);
        QVERIFY2(!document.isEmpty(), qPrintable(error));
        CompositorFixture vertical(width, height);
        QVERIFY(vertical.addAsset(faceAsset(video), &error));
        QVERIFY2(vertical.edit([&](QJsonObject& current) { current = document; }, &error), qPrintable(error));
        QVERIFY(vertical.loadScene({{"exportMode", true}, {"previewWidth", width}, {"currentFrame", kFrame}}));
        const QImage frame = vertical.harness.renderSettled().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(frame.size(), QSize(width, height));
        distances[i][0] = difference(frame, aroundFace);
        distances[i][1] = difference(frame, middle);
        STUDIO_VERIFY_NO_QML_WARNINGS(vertical.harness);
    }
    const QString figures = QStringLiteral("faces: %1 / %2, center: %3 / %4")
                                .arg(distances[0][0])
                                .arg(distances[0][1])
                                .arg(distances[1][0])
                                .arg(distances[1][1]);
    // Scaling differs from the compositor's in detail only: the right crop is
    // a few levels away, the wrong one several times as far.
    QVERIFY2(distances[0][0] < 12 && distances[0][1] > 2.5 * distances[0][0], qPrintable(figures));
    QVERIFY2(distances[1][1] < 12 && distances[1][0] > 2.5 * distances[1][1], qPrintable(figures));
}

QTEST_MAIN(TestFaceRender)
#include "tst_facerender.moc"
