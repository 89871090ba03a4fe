// The shipped tracking worker (OpenCV under Debian's interpreter) on generated
// video: CSRT follows a textured square, the face cascades follow a face and
// find two, a detection network of the user's runs end to end, methods
// without their networks are refused, and a cancel ends a real run.

#include "trackingfixtures.h"

#include <QJsonArray>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Studio;
using trackingtest::Rig;
using trackingtest::kFaceLeft;
using trackingtest::kFaceSide;
using trackingtest::kFaceTop;
using trackingtest::kPhotoWidth;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kSide = 40;

// The square's top-left corner at source second t.
double squareX(double t)
{
    // Has to match the x expression of the overlay in makeSquareVideo, otherwise the tracker is
    // measured against a place where the square never was. At t = 3 the square spans 200 to 240,
    // still inside the 320 pixels.
    return 20 + 60 * t;
}

double squareY(double t)
{
    return 40 + 20 * t;
}

// A grey picture with a textured square moving right and down across it.
bool makeSquareVideo(const QString& path, double seconds, int width = kWidth, int height = kHeight)
{
    // An empty result from run counts as success. The second input is the test pattern that gives
    // the tracker texture to hold on to; the overlay moves it by the frame's time t.
    return MediaFixtures::run({"-f", "lavfi", "-i",
                               QStringLiteral("color=c=0x404850:s=%1x%2:r=30:d=%3").arg(width).arg(height).arg(seconds),
                               "-f", "lavfi", "-i",
                               QStringLiteral("testsrc2=s=%1x%1:r=30:d=%2").arg(kSide).arg(seconds),
                               "-filter_complex", "[0][1]overlay=x='20+t*60':y='40+t*20'", "-c:v", "libx264",
                               "-pix_fmt", "yuv420p", path})
        .isEmpty();
}

TrackingSetup shipped()
{
    return trackingtest::shippedSetup();
}

// The shipped worker's rig around a generated square video of that many
// seconds (makeSquareVideo), the clip covering it all.
struct SquareRig {
    // The constructor has no way to fail a test, so it notes in made whether the video was written
    // and builds the rig either way; cases check made first. The clip length is in frames: 4
    // seconds give 120.
    explicit SquareRig(int seconds, int width = kWidth, int height = kHeight)
    {
        const QString video = folder.filePath(QStringLiteral("square.mp4"));
        made = makeSquareVideo(video, seconds, width, height);
        rig = std::make_unique<Rig>(shipped(), trackingtest::videoAsset(video, seconds, width, height), 0,
                                    seconds * 30);
    }

    // Declared before rig, since members are destroyed in reverse order: the rig is gone before
    // the folder with its video is deleted.
    QTemporaryDir folder;
    bool made = false;
    std::unique_ptr<Rig> rig;
};

// The shipped worker's rig around a generated face video of that many
// seconds (makeFaceVideo): one moving face at 960 × 540, or two still ones at
// 1152 × 360, the clip covering it all.
struct FaceRig {
    // Width and height are set in the initializer list because the body already uses them. The
    // hidden span is in seconds; its default of -1 lies before the first frame.
    FaceRig(int seconds, bool twoFaces, double hiddenFrom = -1, double hiddenTo = -1)
        : width(twoFaces ? 1152 : 960)
        , height(twoFaces ? 360 : 540)
    {
        const QString video = folder.filePath(QStringLiteral("faces.mp4"));
        made = trackingtest::makeFaceVideo(video, seconds, width, height, twoFaces, hiddenFrom, hiddenTo);
        rig = std::make_unique<Rig>(shipped(), trackingtest::videoAsset(video, seconds, width, height), 0,
                                    seconds * 30);
    }

    QTemporaryDir folder;
    int width;
    int height;
    bool made = false;
    std::unique_ptr<Rig> rig;
};

} // namespace

// Each case builds its own rig. Apart from the detection on a single frame, a case starts a run
// with begin and reads the outcome from the controller's status and the clip. A box given to begin
// is left, top, width and height as fractions of the picture; a sample is time, centre x, centre
// y, width, height and a flag that is false where the target was not seen.
class TrackingWorkerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio")); }

    void tracksAMovingSquare()
    {
        SquareRig square(4);
        QVERIFY(square.made);
        Rig& rig = *square.rig;
        QVERIFY(rig.controller.available());
        // In numbers 20/320, 40/180, 40/320 and 40/180, that is 0.0625, 0.222, 0.125 and 0.222.
        // The side is cast to double because dividing two ints would give 0.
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
        // One sample per frame, 3 × 30, whether or not the square was seen; the last lies at
        // 89/30, just before sourceEnd.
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
            // The distance is taken in fractions of the picture, so 0.08 allows about 25 pixels
            // sideways but only 14 up or down.
            if (std::hypot(sample[1].toDouble() - cx, sample[2].toDouble() - cy) <= 0.08)
                ++close;
        }
        // CSRT may lose the square for a while: 72 of the 90 samples have to be valid, and nine in
        // ten of the valid ones near the true centre, so 65 if just 72 are valid.
        QVERIFY2(valid >= 0.8 * samples.size(), qPrintable(QString::number(valid)));
        QVERIFY2(close >= 0.9 * valid, qPrintable(QStringLiteral("%1 of %2").arg(close).arg(valid)));
    }

    void followsOneFace()
    {
        FaceRig faces(3, false);
        QVERIFY(faces.made);
        Rig& rig = *faces.rig;
        const int width = faces.width;
        const int height = faces.height;
        const QPointF photo = trackingtest::photoAt(0);
        const QVariantList box{(photo.x() + kFaceLeft - 4) / width, (photo.y() + kFaceTop - 4) / height,
                               (kFaceSide + 8) / width, (kFaceSide + 8) / height};
        QVERIFY(rig.controller.begin("v1", 0, 3, box, "face", true));
        QVERIFY(rig.waitIdle(90000));
        QVERIFY2(rig.controller.status().startsWith("解析完了。"), qPrintable(rig.controller.status()));
        const QJsonArray tracks = fixtures::clipById(rig.session(), "v1").value("motionTracks").toArray();
        QCOMPARE(tracks.size(), 1);
        QCOMPARE(tracks[0].toObject().value("name").toString(), QString("顔 #1"));
        const QJsonArray samples = tracks[0].toObject().value("samples").toArray();
        QCOMPARE(samples.size(), 90);
        int valid = 0;
        for (const QJsonValue& value : samples) {
            const QJsonArray sample = value.toArray();
            if (!sample[5].toBool())
                continue;
            ++valid;
            // The face moves with its photo, so the expected centre is worked out afresh for each
            // sample's time. The limit of 0.05 is 48 pixels across and 27 down at 960 × 540.
            const QPointF at = trackingtest::photoAt(sample[0].toDouble());
            const double dx = sample[1].toDouble() - (at.x() + kFaceLeft + kFaceSide / 2) / width;
            const double dy = sample[2].toDouble() - (at.y() + kFaceTop + kFaceSide / 2) / height;
            QVERIFY2(std::abs(dx) <= 0.05 && std::abs(dy) <= 0.05,
                     qPrintable(QStringLiteral("at %1 s off by %2, %3").arg(sample[0].toDouble()).arg(dx).arg(dy)));
        }
        QVERIFY2(valid >= 0.9 * samples.size(), qPrintable(QString::number(valid)));
    }

    void findsTwoFacesWithMosaics()
    {
        FaceRig faces(2, true);
        QVERIFY(faces.made);
        Rig& rig = *faces.rig;
        const int width = faces.width;
        const int height = faces.height;
        // Counted before the run, so that the check after it can show that tracks and mosaics
        // together make exactly one undo step.
        const qsizetype steps = rig.session().undoStack().size();
        QVERIFY(rig.controller.begin("v1", 0, 2, trackingtest::wholePicture(), "faces", true, "cpu"));
        QVERIFY(rig.waitIdle(90000));
        QVERIFY2(rig.controller.status().startsWith("顔を2件検出し、モザイクを付けました。"),
                 qPrintable(rig.controller.status()));
        QCOMPARE(rig.session().undoStack().size(), steps + 1);

        const QJsonObject clip = fixtures::clipById(rig.session(), "v1");
        const QJsonArray tracks = clip.value("motionTracks").toArray();
        const QJsonArray privacy = clip.value("privacy").toArray();
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(privacy.size(), 2);
        QList<double> centres;
        for (int i = 0; i < 2; ++i) {
            const QJsonObject track = tracks[i].toObject();
            QCOMPARE(track.value("name").toString(), QStringLiteral("顔 #%1").arg(i + 1));
            QCOMPARE(privacy[i].toObject().value("trackId").toString(), track.value("id").toString());
            QCOMPARE(privacy[i].toObject().value("style").toString(), QString("mosaic"));
            const QJsonArray first = track.value("samples").toArray().first().toArray();
            QVERIFY(first[5].toBool());
            centres << first[1].toDouble();
            QVERIFY(std::abs(first[2].toDouble() - (10 + kFaceTop + kFaceSide / 2) / height) <= 0.05);
        }
        // Which face comes first is not fixed here, so the centres are sorted before the left one
        // is compared with the left photo.
        std::sort(centres.begin(), centres.end());
        for (int i = 0; i < 2; ++i)
            QVERIFY2(std::abs(centres[i] - (20 + i * kPhotoWidth + kFaceLeft + kFaceSide / 2) / width) <= 0.05,
                     qPrintable(QString::number(centres[i])));

        // A single undo has to take back both lists, and the keys themselves must go: an empty
        // array left behind would fail.
        rig.session().undo();
        QVERIFY(!fixtures::clipById(rig.session(), "v1").contains("motionTracks"));
        QVERIFY(!fixtures::clipById(rig.session(), "v1").contains("privacy"));
    }

    void hiddenFaceKeepsItsTrack()
    {
        FaceRig faces(3, false, 1.0, 1.4);
        QVERIFY(faces.made);
        Rig& rig = *faces.rig;
        QVERIFY(rig.controller.begin("v1", 0, 3, trackingtest::wholePicture(), "faces", true, "cpu"));
        QVERIFY(rig.waitIdle(90000));
        QVERIFY2(rig.controller.status().startsWith("顔を1件検出し、"), qPrintable(rig.controller.status()));
        const QJsonArray tracks = fixtures::clipById(rig.session(), "v1").value("motionTracks").toArray();
        // The face that comes back has to continue its old track; a second track would mean that
        // it was taken for a new face.
        QCOMPARE(tracks.size(), 1);
        const QJsonArray samples = tracks[0].toObject().value("samples").toArray();
        QCOMPARE(samples.size(), 90);
        int unseen = 0;
        for (const QJsonValue& value : samples) {
            const QJsonArray sample = value.toArray();
            const double t = sample[0].toDouble();
            if (!sample[5].toBool()) {
                ++unseen;
                // Samples may be unseen only from the moment the face goes, with a little room for
                // rounding at 1.0, until 0.2 seconds after its return: frames 30 to 47.
                QVERIFY2(t >= 1.0 - 1e-6 && t < 1.6, qPrintable(QString::number(t)));
            }
        }
        // Together with the time limit above this leaves 10 to 18 unseen samples, and the track's
        // own lost count must agree with them.
        QVERIFY(unseen >= 10);
        QCOMPARE(tracks[0].toObject().value("lost").toInt(), unseen);
    }

    void detectsFacesOnTheStartFrame()
    {
        FaceRig faces(1, true);
        QVERIFY(faces.made);
        Rig& rig = *faces.rig;
        const int width = faces.width;
        const int height = faces.height;
        QVERIFY(rig.controller.detectFrame("v1", 0, 1, "face", "auto", -1));
        QVERIFY(rig.waitIdle(30000));
        QCOMPARE(rig.controller.status(), QString("開始位置の映像で2件見つかりました。追跡する対象をクリックしてください"));
        QList<double> lefts;
        for (const QVariant& entry : rig.controller.frameDetections()) {
            // Unlike a sample, a detection's box starts at its top-left corner, so it is compared
            // with the face's corner, in pixels.
            const QVariantList box = entry.toMap().value("box").toList();
            lefts << box[0].toDouble() * width;
            QVERIFY(std::abs(box[1].toDouble() * height - (10 + kFaceTop)) < 6);
            QVERIFY(std::abs(box[2].toDouble() * width - kFaceSide) < 8);
            const double score = entry.toMap().value("score").toDouble();
            QVERIFY(score > 0 && score <= 1);
        }
        std::sort(lefts.begin(), lefts.end());
        QCOMPARE(lefts.size(), 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY2(std::abs(lefts[i] - (20 + i * kPhotoWidth + kFaceLeft)) < 8, qPrintable(QString::number(lefts[i])));
    }

    void customModelFollowsItsBox_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("box rows first") << "channels";
        QTest::newRow("one row per candidate") << "rows";
        QTest::newRow("corners of an end-to-end network") << "corners";
    }

    void customModelFollowsItsBox()
    {
        QFETCH(QString, layout);
        SquareRig square(2);
        QVERIFY(square.made);
        // In the network's 640 × 640 input: centre 320, 240, size 160 × 128.
        const QByteArray network =
            trackingtest::fixedDetector(square.folder.path(), layout, QRectF(240, 176, 160, 128));
        QVERIFY(!network.isEmpty());
        trackingtest::ModelLibrary library;
        // The value that add returns goes to begin in place of a method name. Of the two names
        // given here, the track takes the first.
        const QString model =
            library.add(QString(32, u'a'), "yolo26", {"ロゴ", "看板"}, true, network);
        Rig& rig = *square.rig;
        // The start box spans 0.35 to 0.65 by 0.3 to 0.5 and the network's box 0.375 to 0.625 by
        // 0.275 to 0.475: they share about two thirds of their joint area.
        QVERIFY(rig.controller.begin("v1", 0, 1, {0.35, 0.3, 0.3, 0.2}, model, true, "cpu"));
        QVERIFY(rig.waitIdle(60000));
        QVERIFY2(rig.controller.status().startsWith("解析完了。見失い 0 フレーム"), qPrintable(rig.controller.status()));
        const QJsonObject track =
            fixtures::clipById(rig.session(), "v1").value("motionTracks").toArray().first().toObject();
        QCOMPARE(track.value("name").toString(), QString("ロゴ #1"));
        QCOMPARE(track.value("method").toString(), QString("yolo"));
        const QJsonArray samples = track.value("samples").toArray();
        QCOMPARE(samples.size(), 30);
        // The network's box is fixed, so the samples stay put although the square moves. Each axis
        // is scaled on its own: 320/640 = 0.5, 240/640 = 0.375, 160/640 = 0.25 and 128/640 = 0.2.
        // Fitting the 16:9 picture into the square input with borders would give other vertical
        // values.
        for (const QJsonValue& value : samples) {
            const QJsonArray sample = value.toArray();
            QVERIFY(sample[5].toBool());
            QVERIFY(std::abs(sample[1].toDouble() - 0.5) < 0.01);
            QVERIFY(std::abs(sample[2].toDouble() - 0.375) < 0.01);
            QVERIFY(std::abs(sample[3].toDouble() - 0.25) < 0.01);
            QVERIFY(std::abs(sample[4].toDouble() - 0.2) < 0.01);
        }
    }

    void modelThatIsNotOnnx()
    {
        SquareRig square(2);
        QVERIFY(square.made);
        trackingtest::ModelLibrary library;
        const QString model = library.add(QString(32, u'b'), "yolo26", {"ロゴ"});
        Rig& rig = *square.rig;
        // begin still accepts the model; the error shows as a status once the run has ended, and
        // the clip stays without tracks.
        QVERIFY(rig.controller.begin("v1", 0, 1, {0.35, 0.3, 0.3, 0.2}, model, true, "cpu"));
        QVERIFY(rig.waitIdle(30000));
        QCOMPARE(rig.controller.status(),
                 QString("検出モデル「ロゴ」を読み込めません（OpenCVで読めるONNXの検出モデルではありません）"));
        QVERIFY(!fixtures::clipById(rig.session(), "v1").contains("motionTracks"));
    }

    void otherMethodsNeedModels_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("analysis");
        QTest::newRow("yolo without its network") << "yolo" << "YOLO26mでの追跡";
        QTest::newRow("rfdetr without its network") << "rfdetr" << "RF-DETRでの追跡";
        QTest::newRow("person matte") << "matte" << "人物マスク";
    }

    void otherMethodsNeedModels()
    {
        QFETCH(QString, method);
        QFETCH(QString, analysis);
        SquareRig square(2);
        QVERIFY(square.made);
        Rig& rig = *square.rig;
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), method, true));
        QVERIFY(rig.waitIdle(30000));
        QCOMPARE(rig.controller.status(), analysis + "には検出モデルが必要ですが、この配布物には含まれていません");
        QVERIFY(!rig.controller.automationState().value("lastResult").toObject().value("ok").toBool());
    }

    void cancelDuringARealRun()
    {
        // A minute at 30 frames a second is 1800 large frames, so that the run is still going when
        // the cancel comes.
        SquareRig square(60, 1280, 720);
        QVERIFY(square.made);
        Rig& rig = *square.rig;
        QVERIFY(rig.controller.begin("v1", 0, 60, {0.01, 0.05, 0.05, 0.08}, "csrt", true));
        // Progress above zero shows that the worker is already analysing; cancelling earlier would
        // only test a start that never got going.
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.progress() > 0, 30000);
        // Kept in a local because the group is needed again after the cancel, to check that its
        // processes have ended.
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
