/*
 * Checks the ffmpeg command line that videoEncoderArguments() builds from a VideoEncoderInputs,
 * first as text and then by running it. The text tests start from one set of valid mp4 inputs,
 * change a few fields and compare the whole list, some option pairs or single values. The last
 * test passes the arguments to a real ffmpeg, feeds it raw frames through standard input and reads
 * the result back with ffprobe, so it needs both programs on the search path.
 */
#include "export/encoderarguments.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

namespace {

// A valid mp4 job without sound and without a resize. The frame rate is there twice, as the
// fraction 30/1 for "-framerate" and as the number 30 for the duration, so a test that changes one
// has to change the other.
VideoEncoderInputs baseInputs()
{
    VideoEncoderInputs in;
    in.format = "mp4";
    in.frameSize = QSize(1920, 1080);
    in.fpsNumerator = 30;
    in.fpsDenominator = 1;
    in.quality = "standard";
    in.encoder = "h264_nvenc";
    in.version = "0.4.17";
    in.durationFrames = 300;
    in.fps = 30;
    in.partialPath = "/out/.film.mp4.1b2c.partial.mp4";
    in.outputName = "film.mp4";
    return in;
}

// The smallest document that holds clips: a single composition named "main" with nothing else in
// it.
QJsonObject documentWith(const QJsonArray& clips)
{
    return QJsonObject{{"compositions", QJsonObject{{"main", QJsonObject{{"clips", clips}}}}}};
}

// Returns the argument after the first occurrence of the option. The result is empty when the
// option is absent or comes last, which is how rows() checks that there is no "-vf".
QString valueAfter(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// Failures are not reported here: a program that is missing or runs too long gives empty or
// partial text, and the caller's comparison then fails.
QString ffprobe(const QStringList& arguments)
{
    QProcess probe;
    probe.start(QStandardPaths::findExecutable("ffprobe"), QStringList{"-v", "error"} + arguments);
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

} // namespace

class TestEncoderArguments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theExample()
    {
        VideoEncoderInputs in = baseInputs();
        // The mix becomes the second input, after the frames on the pipe. That is why the video is
        // mapped from input 0 and the sound from input 1.
        in.mixPath = "/job/audio.wav";
        // The order is part of the check, since ffmpeg applies options to the next input or output
        // named. Format, pixel format, size and rate stand before "-i pipe:0" because raw frames
        // carry no header to tell them. "-t" is 300 frames / 30 = 10 seconds.
        const QStringList expected{
            "-hide_banner", "-loglevel", "warning", "-n", "-f", "rawvideo", "-pixel_format", "rgba", "-video_size",
            "1920x1080", "-framerate", "30/1", "-i", "pipe:0", "-i", "/job/audio.wav", "-map", "0:v:0", "-map",
            "1:a:0", "-c:a", "aac", "-b:a", "192k", "-vf",
            "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,setparams=color_primaries=bt709:color_trc=bt709:"
            "colorspace=bt709:range=tv",
            "-c:v", "h264_nvenc", "-pix_fmt", "yuv420p", "-preset", "p4", "-cq", "20", "-b:v", "0",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv",
            "-movflags", "+faststart+write_colr", "-metadata", "encoding_tool=Tavimor Studio 0.4.17", "-t",
            "10.000000000", "/out/.film.mp4.1b2c.partial.mp4"};
        QCOMPARE(videoEncoderArguments(in), expected);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("sixteenBit");
        QTest::addColumn<QString>("mix");
        QTest::addColumn<QSize>("output");
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QJsonObject>("audioDelivery");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("filter"); // "-vf" value, or empty for none

        // An image sequence has no sound, so the mix is given here to show that it is not mapped.
        // QSize() stands for no output size.
        QTest::newRow("png at the canvas size")
            << "png" << false << "/job/audio.wav" << QSize() << "png" << "standard" << QJsonObject()
            << QStringList{"-c:v png", "-pix_fmt rgba", "-f image2", "-start_number 1", "-pixel_format rgba"}
            << QStringList{"-vf", "-color_primaries", "-movflags", "-metadata", "-map 1:a:0", "-b:v"} << QString();
        // PNG stays in RGB, so the resize is a plain scale without the bt709 conversion the video
        // formats get.
        QTest::newRow("png resized") << "png" << false << QString() << QSize(1280, 720) << "png" << "standard"
                                     << QJsonObject() << QStringList{"-pix_fmt rgba"}
                                     << QStringList{"-color_primaries", "-metadata"}
                                     << "scale=1280:720:flags=lanczos";
        // The frames arrive as little-endian 16-bit values, while PNG stores them big-endian,
        // hence the two pixel formats.
        QTest::newRow("png 16-bit") << "png" << true << QString() << QSize() << "png" << "standard" << QJsonObject()
                                    << QStringList{"-pixel_format rgba64le", "-pix_fmt rgba64be"} << QStringList{"-vf"}
                                    << QString();
        // The depth of the frames picks the profile: 16-bit input gives dnxhr_hqx with 10-bit
        // video, and 8-bit input, in the next row, gives dnxhr_hq. Neither row gets a bit rate,
        // whatever the quality.
        QTest::newRow("dnxhr 16-bit")
            << "dnxhr" << true << QString() << QSize() << "dnxhd" << "standard" << QJsonObject()
            << QStringList{"-pixel_format rgba64le", "-profile:v dnxhr_hqx", "-pix_fmt yuv422p10le", "-movflags +write_colr"}
            << QStringList{"-b:v", "-c:a"}
            << "scale=out_color_matrix=bt709:out_range=tv,format=yuv422p10le,setparams=color_primaries=bt709:"
               "color_trc=bt709:colorspace=bt709:range=tv";
        QTest::newRow("dnxhr 8-bit") << "dnxhr" << false << QString() << QSize() << "dnxhd" << "high" << QJsonObject()
                                     << QStringList{"-profile:v dnxhr_hq", "-pix_fmt yuv422p"} << QStringList{"-b:v"}
                                     << "scale=out_color_matrix=bt709:out_range=tv,format=yuv422p,setparams="
                                        "color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv";
        // The 24 bits of the delivery settings choose pcm_s24le. The pixel format with an "a"
        // keeps the alpha channel through the conversion.
        QTest::newRow("prores 4444 with 24-bit sound")
            << "prores4444" << false << "/job/audio.wav" << QSize() << "prores_ks" << "standard"
            << QJsonObject{{"bits", 24}}
            << QStringList{"-map 1:a:0", "-c:a pcm_s24le", "-profile:v 4", "-vendor apl0", "-pix_fmt yuva444p10le",
                           "-alpha_bits 16"}
            << QStringList{"-b:a", "-b:v"}
            << "scale=out_color_matrix=bt709:out_range=tv,format=yuva444p10le,setparams=color_primaries=bt709:"
               "color_trc=bt709:colorspace=bt709:range=tv";
        // Resize and colour conversion share one scale filter, with the size first.
        QTest::newRow("prores resized") << "prores" << false << QString() << QSize(1280, 720) << "prores_ks"
                                        << "standard" << QJsonObject()
                                        << QStringList{"-profile:v 3", "-pix_fmt yuv422p10le"} << QStringList{}
                                        << "scale=1280:720:flags=lanczos:out_color_matrix=bt709:out_range=tv,format="
                                           "yuv422p10le,setparams=color_primaries=bt709:color_trc=bt709:colorspace="
                                           "bt709:range=tv";
        // The size asked for equals the frame size of the base inputs, so the filter names no size
        // and is the same as without a resize.
        QTest::newRow("resize to the canvas size is no resize")
            << "mp4" << false << QString() << QSize(1920, 1080) << "libx264" << "standard" << QJsonObject()
            << QStringList{"-b:v 16M"} << QStringList{"-map 1:a:0"}
            << "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,setparams=color_primaries=bt709:color_trc="
               "bt709:colorspace=bt709:range=tv";
        // "-preset" and "-cq" belong to the h264_nvenc case in theExample(). libx264 gets a bit
        // rate by quality instead: 30M here, 16M for standard and 6M for small.
        QTest::newRow("libx264 high") << "mp4" << false << QString() << QSize() << "libx264" << "high"
                                      << QJsonObject() << QStringList{"-c:v libx264", "-b:v 30M"}
                                      << QStringList{"-preset", "-cq"} << QString("*");
        // This encoder takes a quantiser value for its quality in place of a bit rate.
        QTest::newRow("mpeg4 small") << "mp4" << false << QString() << QSize() << "mpeg4" << "small" << QJsonObject()
                                     << QStringList{"-q:v 6"} << QStringList{"-b:v"} << QString("*");
        // An unknown format is not refused. The "-movflags" value starts with +write_colr, so the
        // +faststart of the mp4 case is absent.
        QTest::newRow("another format is H.264 in MOV")
            << "webm" << false << "/job/audio.wav" << QSize() << "libx264" << "small" << QJsonObject()
            << QStringList{"-c:a aac", "-b:v 6M", "-movflags +write_colr"} << QStringList{} << QString("*");
    }
    void rows()
    {
        QFETCH(QString, format);
        QFETCH(bool, sixteenBit);
        QFETCH(QString, mix);
        QFETCH(QSize, output);
        QFETCH(QString, encoder);
        QFETCH(QString, quality);
        QFETCH(QJsonObject, audioDelivery);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QString, filter);

        VideoEncoderInputs in = baseInputs();
        in.format = format;
        in.sixteenBit = sixteenBit;
        in.mixPath = mix;
        // For QSize() both values are -1, which has to count as no resize.
        in.outputWidth = output.width();
        in.outputHeight = output.height();
        in.encoder = encoder;
        in.quality = quality;
        in.audioDelivery = AudioDeliverySettings::fromJson(audioDelivery);
        const QStringList arguments = videoEncoderArguments(in);
        // Joined with spaces, so that one part such as "-c:v png" checks an option together with
        // its value. The match is on plain text, and "yuv422p" is also found inside "yuv422p10le";
        // the exact filter comparison below tells those two apart.
        const QString joined = arguments.join(' ');
        for (const QString& part : present)
            QVERIFY2(joined.contains(part), qPrintable(part + " not in " + joined));
        for (const QString& part : absent)
            QVERIFY2(!joined.contains(part), qPrintable(part + " in " + joined));
        // The asterisk leaves the filter unchecked, while an empty string demands that there is
        // none.
        if (filter != QLatin1String("*"))
            QCOMPARE(valueAfter(arguments, "-vf"), filter);
    }

    void provenanceOnce()
    {
        // Clips b and d both have a matte, and c has a removal that is an empty object, so the
        // presence of the key is enough. The result is one tag for each kind, not one for each
        // clip.
        const QJsonObject both = documentWith({QJsonObject{{"id", "a"}},
                                               QJsonObject{{"id", "b"}, {"matteId", "m"}},
                                               QJsonObject{{"id", "c"}, {"removal", QJsonObject{}}},
                                               QJsonObject{{"id", "d"}, {"matteId", "m2"}}});
        QCOMPARE(provenanceTags(both), (QStringList{"AIによる切り抜き", "AIによる物体の消去"}));
        VideoEncoderInputs in = baseInputs();
        in.document = both;
        const QStringList arguments = videoEncoderArguments(in);
        // One "-metadata" is the encoding tool and the other the comment with the tags. Without
        // any tag, as in the last check, the comment is left out altogether.
        QCOMPARE(arguments.count("-metadata"), 2);
        QVERIFY(arguments.contains("comment=Tavimor Studio: AIによる切り抜き, AIによる物体の消去"));
        in.document = documentWith({QJsonObject{{"id", "a"}}});
        QCOMPARE(videoEncoderArguments(in).count("-metadata"), 1);
    }

    void timing()
    {
        VideoEncoderInputs in = baseInputs();
        // The rate has to reach ffmpeg as the exact fraction 30000/1001, since a rounded 29.97
        // would drift over a long film.
        in.fpsNumerator = 30000;
        in.fpsDenominator = 1001;
        in.fps = 30000.0 / 1001.0;
        // Zero frames give 0 / 29.97 = 0, still written with nine decimals.
        in.durationFrames = 0;
        const QStringList arguments = videoEncoderArguments(in);
        QCOMPARE(valueAfter(arguments, "-framerate"), QStringLiteral("30000/1001"));
        QCOMPARE(valueAfter(arguments, "-t"), QStringLiteral("0.000000000"));
    }

    void percentInImageNames()
    {
        VideoEncoderInputs in = baseInputs();
        in.format = "png";
        // ffmpeg reads the output path of an image sequence as a pattern, so each percent sign
        // from the folder or the name is doubled to stand for itself. The one left single is in
        // _%06d, the frame counter.
        in.partialPath = "/out/50%off/.take%d.1b2c.partial";
        in.outputName = "take%d";
        QCOMPARE(videoEncoderArguments(in).constLast(), QStringLiteral("/out/50%%off/.take%%d.1b2c.partial/take%%d_%06d.png"));
    }

    void realRuns_data();
    void realRuns();
};

void TestEncoderArguments::realRuns_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("sixteenBit");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("pixelFormat");

    // The names are those ffprobe reports, which can differ from the encoder's: libx264 output is
    // h264, and both DNxHR rows come back as dnxhd.
    QTest::newRow("mp4") << "mp4" << false << "h264" << "yuv420p";
    QTest::newRow("prores") << "prores" << false << "prores" << "yuv422p10le";
    // ffmpeg's ProRes decoder reports 4444 as 12-bit.
    QTest::newRow("prores 4444") << "prores4444" << false << "prores" << "yuva444p12le";
    QTest::newRow("dnxhr") << "dnxhr" << false << "dnxhd" << "yuv422p";
    QTest::newRow("dnxhr 16-bit") << "dnxhr" << true << "dnxhd" << "yuv422p10le";
    QTest::newRow("png") << "png" << false << "png" << "rgba";
    QTest::newRow("png 16-bit") << "png" << true << "png" << "rgba64be";
}

// The encoder fed three raw frames through its standard input, as the worker
// feeds it, and its output read back with ffprobe.
void TestEncoderArguments::realRuns()
{
    QFETCH(QString, format);
    QFETCH(bool, sixteenBit);
    QFETCH(QString, codec);
    QFETCH(QString, pixelFormat);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const bool png = format == QLatin1String("png");
    // The percent signs in the folder and the name put the escaping of percentInImageNames() to
    // the test with a real ffmpeg.
    const QString folder = png ? dir.filePath("50%off") : dir.path();
    const QString name = png ? QStringLiteral("take%d") : QStringLiteral("clip.") + containerExtension(format);
    const QString partial = folder + "/.partial-" + name;
    // For png the partial path is a folder that receives the images. ffmpeg does not create it, so
    // it has to exist before the start.
    if (png)
        QVERIFY(QDir().mkpath(partial));

    VideoEncoderInputs in = baseInputs();
    in.format = format;
    in.sixteenBit = sixteenBit;
    in.frameSize = QSize(256, 144);
    // "x" is no encoder of ffmpeg. The ProRes and DNxHR runs can succeed with it only if those
    // formats choose their encoder themselves.
    in.encoder = png ? "png" : format == QLatin1String("mp4") ? "libx264" : "x";
    in.durationFrames = 3;
    in.partialPath = partial;
    in.outputName = name;

    QProcess encoder;
    // Sends ffmpeg's own messages to the test's error output, where they explain a failed run.
    encoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    encoder.start(QStandardPaths::findExecutable("ffmpeg"), videoEncoderArguments(in));
    QVERIFY(encoder.waitForStarted());
    // Four channels of one byte each, or of two bytes for 16-bit frames. A frame is thus 256 * 144
    // * 4 = 147456 bytes, or twice that.
    const int bytesPerPixel = sixteenBit ? 8 : 4;
    for (int f = 0; f < 3; ++f) {
        QByteArray bytes(256 * 144 * bytesPerPixel, char(40 * (f + 1)));
        // Sets the last byte of each pixel, which is the alpha. In 16-bit frames it is the high
        // byte of the little-endian alpha: the first frame, filled with 40, gets 0xff28, which is
        // nearly opaque.
        for (qsizetype i = bytesPerPixel - 1; i < bytes.size(); i += bytesPerPixel)
            bytes[i] = char(0xff);
        encoder.write(bytes);
    }
    // The end of the input tells ffmpeg that no more frames will come. Without it the process
    // could go on reading and the wait below would run out.
    encoder.closeWriteChannel();
    QVERIFY(encoder.waitForFinished(60000));
    QCOMPARE(encoder.exitCode(), 0);

    if (png) {
        // The %d of the name comes through as typed, and the counter starts at 1 with six digits.
        QCOMPARE(QDir(partial).entryList(QDir::Files, QDir::Name),
                 (QStringList{"take%d_000001.png", "take%d_000002.png", "take%d_000003.png"}));
        const QString first = partial + "/take%d_000001.png";
        // ffprobe would also read the %d in the name as a pattern; "-pattern_type none" makes it
        // open this one file.
        QCOMPARE(ffprobe({"-select_streams", "v:0", "-show_entries", "stream=codec_name,pix_fmt,width,height", "-of",
                          "csv=p=0", "-pattern_type", "none", first}),
                 QStringLiteral("%1,256,144,%2").arg(codec, pixelFormat));
        return;
    }
    // "-count_frames" makes ffprobe decode the stream and count what it gets, so the final 3 shows
    // that all the frames fed in can be read back. The colour fields confirm that the bt709 tags
    // reached the file.
    QCOMPARE(ffprobe({"-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=codec_name,pix_fmt,color_range,color_space,color_transfer,color_primaries,nb_read_frames",
                      "-of", "csv=p=0", partial}),
             QStringLiteral("%1,%2,tv,bt709,bt709,bt709,3").arg(codec, pixelFormat));
    // MOV keeps no encoding tool of its own: ffmpeg writes its name there.
    const QString tags = ffprobe({"-show_entries", "format_tags=encoder", "-of", "default=nw=1", partial});
    // In mp4 the encoding_tool given on the command line is read back under the name "encoder".
    if (format == QLatin1String("mp4"))
        QCOMPARE(tags, QStringLiteral("TAG:encoder=Tavimor Studio 0.4.17"));
}

// A core application without a GUI is enough, since the tests work with strings, files and
// processes; it runs without a display.
QTEST_GUILESS_MAIN(TestEncoderArguments)
#include "tst_encoderarguments.moc"
