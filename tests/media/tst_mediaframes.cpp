// The media store's pictures against the frames the ffmpeg command line decodes
// from the start of the same files, pixel for pixel. Frame N of the command line
// is the Nth picture of one decode from the first packet to the last (what
// -vf select=eq(n\,N) picks); its own -ss is no reference, since for MPEG-TS,
// M2TS and MPEG-PS it lands late as well.

#include "media/mediastore.h"
#include "platform/hwdecode.h"

#include "media/mediafixtures.h"
#include "common/testfiles.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

extern "C" {
#include <libavutil/log.h>
}

using namespace Studio;
using namespace MediaFixtures;

namespace {

double at(int frameNumber, double fps)
{
    return (frameNumber + 0.2) / fps;
}

// The frame a time shows: the first whose time plus 0.51 frame reaches it.
int frameShownAt(double seconds, double fps)
{
    return std::max(0, int(std::ceil(seconds * fps - 0.51 - 1e-9)));
}

struct Step {
    double seconds;
    int frame;
};

} // namespace

Q_DECLARE_METATYPE(Step)

class TestMediaFrames : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Every frame of a fixture as the command line decodes it to RGBA.
    QHash<QString, QList<QByteArray>> references;

    QString file(const QString& name) const { return dir.filePath(name); }

    const QList<QByteArray>& reference(const QString& fixture, const QSize& size)
    {
        auto found = references.find(fixture);
        if (found != references.end())
            return *found;
        const QString raw = file(fixture + ".rgba");
        const QString e = run({"-i", file(fixture), "-map", "0:v:0", "-vsync", "passthrough", "-pix_fmt", "rgba", "-f",
                               "rawvideo", raw});
        if (!e.isEmpty())
            qWarning("%s", qPrintable(e));
        const QByteArray bytes = fixtures::readAll(raw);
        const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 4;
        QList<QByteArray> frames;
        for (qsizetype offset = 0; offset + frameBytes <= bytes.size(); offset += frameBytes)
            frames.append(bytes.mid(offset, frameBytes));
        return *references.insert(fixture, frames);
    }

    // Empty when the picture is the reference frame, else what differs.
    QString difference(const QImage& picture, const QString& fixture, const QSize& size, int frameNumber)
    {
        const QList<QByteArray>& frames = reference(fixture, size);
        if (frameNumber >= frames.size())
            return QStringLiteral("the command line gave %1 frames").arg(frames.size());
        if (picture.size() != size || picture.format() != QImage::Format_RGBA8888)
            return QStringLiteral("picture of %1x%2").arg(picture.width()).arg(picture.height());
        const QByteArray& expected = frames[frameNumber];
        int worst = 0;
        int differing = 0;
        for (int y = 0; y < size.height(); ++y) {
            const uchar* ours = picture.constScanLine(y);
            const auto* theirs = reinterpret_cast<const uchar*>(expected.constData()) + qsizetype(y) * size.width() * 4;
            for (int x = 0; x < size.width() * 4; ++x) {
                const int d = std::abs(int(ours[x]) - int(theirs[x]));
                worst = std::max(worst, d);
                differing += d > 0;
            }
        }
        if (differing == 0)
            return {};
        // Which frame it was instead, when it is one of the file's.
        int instead = -1;
        for (int n = 0; n < frames.size() && instead < 0; ++n) {
            if (QByteArray(reinterpret_cast<const char*>(picture.constBits()), expected.size()) == frames[n])
                instead = n;
        }
        return QStringLiteral("%1 channel values differ, by up to %2; the picture is frame %3")
            .arg(differing)
            .arg(worst)
            .arg(instead);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        av_log_set_level(AV_LOG_FATAL);
        QVERIFY2(!ffmpeg().isEmpty(), "ffmpeg is needed to make the test media");
        platform::forceHardwareDeviceFailure(true);

        // Broadcast and camcorder streams: B-frames, a keyframe every 25 and every
        // 15 frames, no index; an MPEG-2 program stream with 12-frame GOPs.
        const QStringList bframes{"-c:v", "libx264", "-preset", "ultrafast", "-crf", "16", "-pix_fmt", "yuv420p",
                                  "-colorspace", "bt709", "-x264-params"};
        const QList<QStringList> commands{
            QStringList{"-f", "lavfi", "-i", codedSource(100, 25, 0)} + bframes
                + QStringList{"keyint=25:min-keyint=25:scenecut=0:bframes=3", "-f", "mpegts", file("broadcast.ts")},
            QStringList{"-f", "lavfi", "-i", codedSource(90, 30, 0)} + bframes
                + QStringList{"keyint=15:min-keyint=15:scenecut=0:bframes=2:b-pyramid=normal", "-f", "mpegts",
                              "-mpegts_m2ts_mode", "1", file("camcorder.mts")},
            {"-f", "lavfi", "-i", codedSource(60, 25, 0), "-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-bf", "2",
             "-pix_fmt", "yuv420p", "-f", "vob", file("program.vob")},
            // Phone and web files for stepping through time.
            QStringList{"-f", "lavfi", "-i", codedSource(60, 30, 0)} + bframes
                + QStringList{"keyint=30:min-keyint=30:scenecut=0", file("steps.mp4")},
            {"-f", "lavfi", "-i", codedSource(60, 30, 0), "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used",
             "8", "-crf", "20", "-b:v", "0", "-g", "30", "-pix_fmt", "yuv420p", file("steps.webm")},
            // RGB sources at 720 lines.
            {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25,trim=end_frame=3", "-c:v", "ffv1", "-pix_fmt",
             "gbrp10le", file("rgb10.mkv")},
            {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25,trim=end_frame=3", "-c:v", "rawvideo", "-pix_fmt",
             "rgb48le", file("rgb48.nut")},
            // NUT gives the last frame's time as its length.
            {"-f", "lavfi", "-i", codedSource(10, 30, 0), "-c:v", "ffv1", file("last.nut")},
            QStringList{"-f", "lavfi", "-i", codedSource(20, 30, 0)} + bframes
                + QStringList{"keyint=10:min-keyint=10:scenecut=0", file("landscape.mp4")},
            // A phone's portrait video: stored sideways, turned by its display matrix.
            {"-i", file("landscape.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", file("portrait.mp4")},
            {"-i", file("landscape.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=270", file("portrait270.mp4")},
            {"-i", file("landscape.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=180", file("upsidedown.mp4")},
        };
        for (const QStringList& arguments : commands) {
            const QString e = run(arguments);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
    }

    void matchesCommandLine_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<bool>("fresh"); // each step also through a store of its own

        const QSize coded(codeWidth, codeHeight);
        const auto steps = [](std::initializer_list<int> frames, double fps) {
            QList<Step> list;
            for (int n : frames)
                list.append({at(n, fps), n});
            return list;
        };
        QTest::newRow("MPEG-TS at the start")
            << "broadcast.ts" << coded << QList<Step>{{0.0, 0}} + steps({1, 2}, 25) << true;
        QTest::newRow("MPEG-TS mid-GOP and back") << "broadcast.ts" << coded << steps({37, 12, 62, 49}, 25) << true;
        QTest::newRow("MPEG-TS last GOP") << "broadcast.ts" << coded << steps({90, 99, 76, 75, 74}, 25) << true;
        QTest::newRow("MPEG-TS past the end")
            << "broadcast.ts" << coded << QList<Step>{{100.0, 99}, {at(50, 25), 50}, {4.0, 99}} << true;
        QTest::newRow("M2TS at the start")
            << "camcorder.mts" << coded << QList<Step>{{0.0, 0}} + steps({1, 2, 3}, 30) << true;
        QTest::newRow("M2TS mid-GOP and back") << "camcorder.mts" << coded << steps({22, 8, 52, 44}, 30) << true;
        QTest::newRow("M2TS last GOP") << "camcorder.mts" << coded << steps({80, 89, 75, 74}, 30) << true;
        QTest::newRow("MPEG-2 PS frames 0-11")
            << "program.vob" << coded << steps({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 25) << true;
        QTest::newRow("MPEG-2 PS last GOP") << "program.vob" << coded << steps({50, 59, 48, 47}, 25) << true;

        // WebM keeps milliseconds, so its frame times are off by up to half of one
        // and its steps keep that far from the edges of the frames' windows.
        for (const auto& [fixture, offset] : {std::pair{QStringLiteral("steps.mp4"), 0.0},
                                              std::pair{QStringLiteral("steps.webm"), 0.035}}) {
            // A 30p clip on a 60p timeline, or at 50 % speed: half-frame steps.
            QList<Step> forward;
            for (int k = 0; k <= 48; ++k) {
                const double t = (k * 0.5 + offset) / 30;
                forward.append({t, frameShownAt(t, 30)});
            }
            QTest::addRow("%s half-frame steps", qPrintable(fixture)) << fixture << coded << forward << true;
            // Creeping back by 0.45 frame.
            QList<Step> back;
            for (int k = 0; k <= 40; ++k) {
                const double t = (45 + offset - k * 0.45) / 30;
                back.append({t, frameShownAt(t, 30)});
            }
            QTest::addRow("%s 0.45-frame steps back", qPrintable(fixture)) << fixture << coded << back << true;
        }

        QTest::newRow("FFV1 gbrp10 at 720 lines") << "rgb10.mkv" << QSize(1280, 720) << steps({0, 2}, 25) << false;
        QTest::newRow("RGB48 at 720 lines") << "rgb48.nut" << QSize(1280, 720) << steps({1}, 25) << false;
        QTest::newRow("portrait phone video upright")
            << "portrait.mp4" << QSize(codeHeight, codeWidth) << steps({0, 7, 13, 3}, 30) << true;
        QTest::newRow("portrait video turned the other way")
            << "portrait270.mp4" << QSize(codeHeight, codeWidth) << steps({0, 1, 2, 9}, 30) << true;
        QTest::newRow("video upside down") << "upsidedown.mp4" << coded << steps({0, 1, 5}, 30) << true;
        QTest::newRow("NUT last frame")
            << "last.nut" << coded << QList<Step>{{at(9, 30), 9}, {100.0, 9}, {at(3, 30), 3}, {0.3, 9}, {1.0 / 3, 9}}
            << true;
    }
    void matchesCommandLine()
    {
        QFETCH(QString, fixture);
        QFETCH(QSize, size);
        QFETCH(QList<Step>, steps);
        QFETCH(bool, fresh);
        MediaStore store;
        store.setPath("clip", file(fixture));
        for (const Step& step : steps) {
            const QString where = QStringLiteral("at %1 s (frame %2): ").arg(step.seconds, 0, 'f', 6).arg(step.frame);
            const QImage picture = store.frame("clip", step.seconds, 4096);
            QVERIFY2(!isPlaceholder(picture), qPrintable(where + store.lastError()));
            const QString differs = difference(picture, fixture, size, step.frame);
            QVERIFY2(differs.isEmpty(), qPrintable(where + differs));
            if (fresh) {
                MediaStore own;
                own.setPath("clip", file(fixture));
                const QImage alone = own.frame("clip", step.seconds, 4096);
                QVERIFY2(alone == picture, qPrintable(where + "a fresh store gives another picture"));
            }
        }
        QCOMPARE(store.lastError(), QString());
    }
};

QTEST_MAIN(TestMediaFrames)
#include "tst_mediaframes.moc"
