// The shipped tracking worker (OpenCV's CSRT tracker under Debian's
// interpreter) on generated video: it follows a textured square, and a cancel
// ends a real run.

#include "trackingfixtures.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>

using namespace Studio;
using trackingtest::Rig;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kSide = 40;

// The square's top-left corner at source second t.
double squareX(double t)
{
    return 20 + 60 * t;
}

double squareY(double t)
{
    return 40 + 20 * t;
}

// A grey picture with a textured square moving right and down across it.
bool makeSquareVideo(const QString& path, double seconds, int width = kWidth, int height = kHeight)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=0x404850:s=%1x%2:r=30:d=%3").arg(width).arg(height).arg(seconds), "-f",
                  "lavfi", "-i", QStringLiteral("testsrc2=s=%1x%1:r=30:d=%2").arg(kSide).arg(seconds),
                  "-filter_complex", "[0][1]overlay=x='20+t*60':y='40+t*20'", "-c:v", "libx264", "-pix_fmt",
                  "yuv420p", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

TrackingSetup shipped()
{
    TrackingSetup setup;
    setup.engineFolder = trackingtest::shippedEngine();
    return setup;
}

} // namespace

class TrackingWorkerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio")); }

    void tracksAMovingSquare()
    {
        QTemporaryDir folder;
        const QString video = folder.filePath("square.mp4");
        QVERIFY(makeSquareVideo(video, 4));
        Rig rig(shipped(), trackingtest::videoAsset(video, 4, kWidth, kHeight), 0, 120);
        QVERIFY(rig.controller.available());
        const QVariantList box{squareX(0) / kWidth, squareY(0) / kHeight, double(kSide) / kWidth,
                               double(kSide) / kHeight};
        QVERIFY(rig.controller.begin("v1", 0, 3, box, "csrt", true));
        QVERIFY(rig.waitIdle(60000));
        QVERIFY2(rig.controller.status().startsWith("解析完了。"), qPrintable(rig.controller.status()));

        const QJsonArray tracks = fixtures::clipById(rig.session(), "v1").value("motionTracks").toArray();
        QCOMPARE(tracks.size(), 1);
        const QJsonObject track = tracks[0].toObject();
        QCOMPARE(track.value("name").toString(), QString("CSRT #1"));
        QCOMPARE(track.value("method").toString(), QString("csrt"));
        const QJsonArray samples = track.value("samples").toArray();
        QCOMPARE(samples.size(), 90);
        QCOMPARE(track.value("sourceEnd").toDouble(), 3.0);
        int valid = 0;
        int close = 0;
        for (int k = 0; k < samples.size(); ++k) {
            const QJsonArray sample = samples[k].toArray();
            const double t = sample[0].toDouble();
            QVERIFY(std::abs(t - k / 30.0) < 1e-9);
            if (!sample[5].toBool())
                continue;
            ++valid;
            const double cx = (squareX(t) + kSide / 2.0) / kWidth;
            const double cy = (squareY(t) + kSide / 2.0) / kHeight;
            if (std::hypot(sample[1].toDouble() - cx, sample[2].toDouble() - cy) <= 0.08)
                ++close;
        }
        QVERIFY2(valid >= 0.8 * samples.size(), qPrintable(QString::number(valid)));
        QVERIFY2(close >= 0.9 * valid, qPrintable(QStringLiteral("%1 of %2").arg(close).arg(valid)));
    }

    void otherMethodsNeedModels()
    {
        QTemporaryDir folder;
        const QString video = folder.filePath("square.mp4");
        QVERIFY(makeSquareVideo(video, 2));
        Rig rig(shipped(), trackingtest::videoAsset(video, 2, kWidth, kHeight), 0, 60);
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "faces", true));
        QVERIFY(rig.waitIdle(30000));
        QVERIFY2(rig.controller.status().contains("含まれていません"), qPrintable(rig.controller.status()));
        QVERIFY(!rig.controller.automationState().value("lastResult").toObject().value("ok").toBool());
    }

    void cancelDuringARealRun()
    {
        QTemporaryDir folder;
        const QString video = folder.filePath("long.mp4");
        QVERIFY(makeSquareVideo(video, 60, 1280, 720));
        Rig rig(shipped(), trackingtest::videoAsset(video, 60, 1280, 720), 0, 1800);
        QVERIFY(rig.controller.begin("v1", 0, 60, {0.01, 0.05, 0.05, 0.08}, "csrt", true));
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.progress() > 0, 30000);
        const long long group = rig.controller.processGroup();
        QVERIFY(group > 0);
        rig.controller.cancel();
        QVERIFY(rig.waitIdle(5000));
        QCOMPARE(rig.controller.status(), QString("解析を中止しました（編集内容は変更していません）"));
        QVERIFY(!fixtures::clipById(rig.session(), "v1").contains("motionTracks"));
        QTRY_VERIFY_WITH_TIMEOUT(!platform::processGroupAlive(group), 3000);
    }
};

QTEST_GUILESS_MAIN(TrackingWorkerTest)
#include "tst_trackingworker.moc"
