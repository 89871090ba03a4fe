/*
 * Generates small media files with ffmpeg, then probes each one and compares the resulting JSON
 * with an expected object. The set-up runs once and fills a temporary directory that the data rows
 * refer to by bare file name, so a new row needs its file made there first, unless the row is
 * about a missing one. Rows with an empty error expect an asset; the others expect an empty object
 * and a reason. Duration is compared with a tolerance, while the remaining fields must match
 * exactly, so an extra field fails a row just as a missing one does.
 */
#include "media/decoder.h"
#include "media/probe.h"

#include "media/mediafixtures.h"
#include "common/testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

using namespace Studio;
using namespace MediaFixtures;

class TestProbe : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // A check that fails in this slot makes Qt Test skip the test functions, so no row runs
        // against a half-filled directory.
        QVERIFY(dir.isValid());
        av_log_set_level(AV_LOG_FATAL);
        // 60 frames at 30 per second give the 2.0 seconds that the rows expect; the GIF's 10
        // frames at 10 per second give 1.0 in the same way.
        const QString video = codedSource(60, 30, 0);
        const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        // The order matters, because some commands read the output of earlier ones: both songs
        // take plain.png as their cover, and portrait.mp4 is a stream copy of silent.mp4.
        const QList<QStringList> commands{
            QStringList{"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=frequency=440:duration=2"} + h264
                + QStringList{"-c:a", "aac", "-shortest", file("with sound.mp4")},
            QStringList{"-f", "lavfi", "-i", video} + h264 + QStringList{file("silent.mp4")},
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", file("tone.wav")},
            {"-f", "lavfi", "-i", codedSource(10, 10, 0), file("anim.gif")},
            {"-f", "lavfi", "-i", "color=c=blue:s=160x90", "-frames:v", "1", file("landscape.jpg")},
            {"-f", "lavfi", "-i", "color=c=blue:s=120x40", "-frames:v", "1", file("plain.png")},
            // Songs with their cover as an attached picture.
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-i", file("plain.png"), "-map", "0", "-map", "1",
             "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic", file("song.mp3")},
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-i", file("plain.png"), "-map", "0", "-map", "1",
             "-c:a", "aac", "-c:v", "mjpeg", "-disposition:v", "attached_pic", file("song.m4a")},
            // A phone's portrait video: stored sideways with a quarter turn to show.
            {"-i", file("silent.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", file("portrait.mp4")},
            {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264", "-preset", "ultrafast",
             "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace",
             "bt2020nc", file("hlg.mkv")},
            // Camera files that start at a timecode: a tmcd track, and a container tag.
            QStringList{"-f", "lavfi", "-i", video} + h264 + QStringList{"-timecode", "01:00:00:00", file("timecode.mov")},
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30000/1001:duration=1"} + h264
                + QStringList{"-timecode", "01:00:00;00", file("drop frame.mov")},
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1"} + h264
                + QStringList{"-timecode", "00:00:10:05", file("tagged.mkv")},
            QStringList{"-f", "lavfi", "-i", video} + h264 + QStringList{"-timecode", "00:00:00:00", file("zero.mov")},
            {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx265", "-preset", "ultrafast",
             "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
             "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-tag:v", "hvc1", file("pq.mp4")},
        };
        // run returns an empty text on success, so the text of a failed command becomes the
        // failure message.
        for (const QStringList& arguments : commands) {
            const QString e = run(arguments);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }

        // The turned still reuses the 160x90 JPEG made above, so its row can expect 90x160 purely
        // from the added EXIF data.
        const QByteArray landscape = fixtures::readAll(file("landscape.jpg"));
        QVERIFY(!landscape.isEmpty());
        QVERIFY(fixtures::writeAll(file("portrait.jpg"), withExifRotation(landscape)));

        QVERIFY(fixtures::writeAll(file("notmedia.mp4"), "This is a shopping list, not a video.\n"));
        QVERIFY(QDir(dir.path()).mkdir("folder.mp4"));
        // Opening a fifo for reading normally blocks until a writer appears, and none does here.
        // The probe therefore has to turn it down by file type, or the test would hang instead of
        // failing.
        QCOMPARE(::mkfifo(QFile::encodeName(file("fifo.mp4")).constData(), 0600), 0);
    }

    void probe_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("fields"); // every field but name, path and duration
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("error");

        // The fields shared by the video rows. Keys such as hdr and startTimecode are inserted
        // afterwards where a row needs them, so in the other rows their absence is checked too.
        const auto video = [](int width, int height, double fps, const char* codec, int depth, bool sound) {
            return QJsonObject{{"type", "video"}, {"width", width}, {"height", height}, {"fps", fps},
                               {"codec", codec}, {"bitDepth", depth}, {"hasAudio", sound}};
        };
        QTest::newRow("video with sound") << "with sound.mp4" << video(160, 90, 30, "h264", 8, true) << 2.0 << "";
        QTest::newRow("video without sound") << "silent.mp4" << video(160, 90, 30, "h264", 8, false) << 2.0 << "";
        QTest::newRow("audio only") << "tone.wav" << QJsonObject{{"type", "audio"}, {"hasAudio", true}} << 1.5 << "";
        QTest::newRow("MP3 with cover art") << "song.mp3" << QJsonObject{{"type", "audio"}, {"hasAudio", true}} << 2.0
                                            << "";
        QTest::newRow("M4A with cover art") << "song.m4a" << QJsonObject{{"type", "audio"}, {"hasAudio", true}} << 2.0
                                            << "";
        QTest::newRow("portrait phone video") << "portrait.mp4" << video(90, 160, 30, "h264", 8, false) << 2.0 << "";
        QTest::newRow("GIF is video") << "anim.gif" << video(160, 90, 10, "gif", 8, false) << 1.0 << "";
        QTest::newRow("still image")
            << "plain.png" << QJsonObject{{"type", "image"}, {"width", 120}, {"height", 40}, {"hasAudio", false}}
            << 0.0 << "";
        QTest::newRow("still turned by EXIF")
            << "portrait.jpg" << QJsonObject{{"type", "image"}, {"width", 90}, {"height", 160}, {"hasAudio", false}}
            << 0.0 << "";
        QJsonObject hlg = video(160, 90, 25, "h264", 10, false);
        hlg.insert("hdr", "hlg");
        QTest::newRow("10-bit HLG") << "hlg.mkv" << hlg << 1.0 << "";
        QJsonObject pq = video(160, 90, 25, "hevc", 10, false);
        pq.insert("hdr", "pq");
        QTest::newRow("10-bit PQ") << "pq.mp4" << pq << 1.0 << "";
        QJsonObject timecode = video(160, 90, 30, "h264", 8, false);
        // 01:00:00:00 at 30 fps is 108000 frames, and 108000 / 30 = 3600 seconds.
        timecode.insert("startTimecode", 3600.0);
        QTest::newRow("timecode track") << "timecode.mov" << timecode << 2.0 << "";
        QJsonObject dropFrame = video(160, 90, 30000.0 / 1001, "h264", 8, false);
        // Drop-frame numbering skips two numbers in each minute except every tenth: 60 x 60 x 30 -
        // 2 x 54 = 107892. At 30000/1001 fps that is 3599.9964 seconds, not 3600. The integer
        // product, 107999892, still fits an int.
        dropFrame.insert("startTimecode", 107892 * 1001 / 30000.0); // 01:00:00;00 counts 107892 frames
        QTest::newRow("drop-frame timecode track") << "drop frame.mov" << dropFrame << 1.0 << "";
        QJsonObject tagged = video(160, 90, 25, "h264", 8, false);
        // 00:00:10:05 at 25 fps is 10 + 5 / 25 seconds.
        tagged.insert("startTimecode", 10.2);
        QTest::newRow("timecode tag") << "tagged.mkv" << tagged << 1.0 << "";
        // A start at zero is expected to leave startTimecode out altogether, not to report it as
        // 0.
        QTest::newRow("timecode zero") << "zero.mov" << video(160, 90, 30, "h264", 8, false) << 2.0 << "";

        QTest::newRow("not media") << "notmedia.mp4" << QJsonObject() << 0.0 << ffmpegErrorText(AVERROR_INVALIDDATA);
        // An expected error that ends in ": " is only the fixed part of the message; probe()
        // appends the full path, which isn't known until the temporary directory exists.
        QTest::newRow("missing file") << "gone.mp4" << QJsonObject() << 0.0 << "素材ファイルが見つかりません: ";
        QTest::newRow("folder") << "folder.mp4" << QJsonObject() << 0.0 << "素材ファイルが見つかりません: ";
        QTest::newRow("fifo") << "fifo.mp4" << QJsonObject() << 0.0 << "素材ファイルが見つかりません: ";
    }
    void probe()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, fields);
        QFETCH(double, duration);
        QFETCH(QString, error);
        const QString path = file(name);
        // A marker that no real message would equal, so the success branch can tell that the probe
        // left the reason alone.
        QString reason = "untouched";
        const QJsonObject asset = probeMedia(path, &reason);

        if (!error.isEmpty()) {
            QCOMPARE(asset, QJsonObject());
            QCOMPARE(reason, error.endsWith(": ") ? error + path : error);
            // The reason is optional: a failing probe has to accept a null pointer and return the
            // same empty object.
            QCOMPARE(probeMedia(path, nullptr), QJsonObject());
            return;
        }
        QCOMPARE(reason, QString("untouched"));
        QCOMPARE(asset.value("name").toString(), name);
        QCOMPARE(asset.value("path").toString(), path);
        // The default of -1 makes a missing duration fail even in the still image rows, where 0.0
        // is expected and a default of 0 would pass.
        QVERIFY2(qAbs(asset.value("duration").toDouble(-1) - duration) < 0.1,
                 qPrintable(QString::number(asset.value("duration").toDouble())));
        QJsonObject rest = asset;
        rest.remove("name");
        rest.remove("path");
        rest.remove("duration");
        // QJsonObject keeps its keys sorted, so the order of insertion doesn't matter. Comparing
        // the text shows both whole objects when a row fails, but it also demands that numbers
        // such as fps and startTimecode agree to the last digit.
        QCOMPARE(QString::fromUtf8(QJsonDocument(rest).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
    }
};

QTEST_MAIN(TestProbe)
#include "tst_probe.moc"
