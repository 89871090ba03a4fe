/*
 * Builds the ffmpeg argument list for a picture export and converts each rendered frame to the raw
 * layout that list announces. The format name drives the choices: the small predicates and lookups
 * decide pixel format, container, sound codec and quality options, and videoEncoderArguments joins
 * the results in the order ffmpeg needs. The sixteenBit flag given to encoderFrame must match the
 * one in VideoEncoderInputs, because raw frames carry no header from which ffmpeg could notice a
 * difference. Nothing is kept between calls.
 */
#include "export/encoderarguments.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "export/sampleaccumulator.h"

#include <QJsonArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Studio {
namespace {

QString escapedForPattern(QString text)
{
    // ffmpeg's image2 pattern reads "%" itself.
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// A quality name other than "high" or "small" gets the standard value, so an unknown or empty name
// still yields a valid argument.
QString rateValue(const QString& quality, const char* high, const char* standard, const char* small)
{
    if (quality == QLatin1String("high"))
        return QLatin1String(high);
    if (quality == QLatin1String("small"))
        return QLatin1String(small);
    return QLatin1String(standard);
}

} // namespace

bool isAudioOnlyFormat(const QString& format)
{
    return format == QLatin1String("wav") || format == QLatin1String("m4a");
}

bool isMasteringFormat(const QString& format)
{
    return format == QLatin1String("prores") || format == QLatin1String("prores4444")
           || format == QLatin1String("dnxhr") || format == QLatin1String("png");
}

bool isAlphaFormat(const QString& format)
{
    return format == QLatin1String("prores4444") || format == QLatin1String("png");
}

// These names are repeated after "-pix_fmt" in videoEncoderArguments. Change both together, or
// ffmpeg converts a second time after the colour filter.
QString encodedPixelFormat(const QString& format, bool sixteenBit)
{
    if (format == QLatin1String("prores"))
        return QStringLiteral("yuv422p10le");
    if (format == QLatin1String("prores4444"))
        return QStringLiteral("yuva444p10le");
    if (format == QLatin1String("dnxhr"))
        return sixteenBit ? QStringLiteral("yuv422p10le") : QStringLiteral("yuv422p");
    if (format == QLatin1String("png"))
        return {};
    return QStringLiteral("yuv420p");
}

QString containerExtension(const QString& format)
{
    if (format == QLatin1String("mp4"))
        return format;
    if (format == QLatin1String("png"))
        return {};
    return QStringLiteral("mov");
}

QStringList provenanceTags(const QJsonObject& document)
{
    QStringList tags;
    const QJsonObject compositions = DocumentView(document).compositions();
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        const QJsonObject composition = it.value().toObject();
        const QJsonArray clips = CompositionView(composition).clips();
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            // The presence of the key decides, whatever its value.
            if (clip.contains(ClipView::kRemoval) && !tags.contains(QStringLiteral("AIによる物体の消去")))
                tags.append(QStringLiteral("AIによる物体の消去"));
            if (clip.contains(ClipView::kMatteId) && !tags.contains(QStringLiteral("AIによる切り抜き")))
                tags.append(QStringLiteral("AIによる切り抜き"));
        }
    }
    return tags;
}

QStringList videoEncoderArguments(const VideoEncoderInputs& in)
{
    const bool png = in.format == QLatin1String("png");
    const bool mastering = isMasteringFormat(in.format);
    // An image sequence cannot hold sound, so a mix path given with "png" is ignored.
    const bool withAudio = !in.mixPath.isEmpty() && !png;
    const QString pixelFormat = encodedPixelFormat(in.format, in.sixteenBit);

    // "-n" makes ffmpeg fail instead of overwriting. It could not ask, since its standard input
    // carries the frames.
    QStringList a{"-hide_banner", "-loglevel", "warning", "-n"};
    // Options placed before "-i" describe that input, and raw video needs all of them. The rate
    // goes in as a fraction, so 30000/1001 stays exact.
    a << "-f" << "rawvideo" << "-pixel_format" << (in.sixteenBit ? "rgba64le" : "rgba") << "-video_size"
      << QStringLiteral("%1x%2").arg(in.frameSize.width()).arg(in.frameSize.height()) << "-framerate"
      << QStringLiteral("%1/%2").arg(in.fpsNumerator).arg(in.fpsDenominator) << "-i" << "pipe:0";
    if (withAudio)
        a << "-i" << in.mixPath;
    a << "-map" << "0:v:0";
    if (withAudio)
        a << "-map" << "1:a:0" << soundCodecArguments(in);

    QStringList scale;
    // An output width or height of 0 keeps the frame size. A 1920x1080 frame with output 1280x720
    // adds "1280:720:flags=lanczos".
    if (in.outputWidth > 0 && in.outputHeight > 0
        && (in.outputWidth != in.frameSize.width() || in.outputHeight != in.frameSize.height()))
        scale << QStringLiteral("%1:%2:flags=lanczos").arg(in.outputWidth).arg(in.outputHeight);
    // The scale filter runs even at an unchanged size, because it turns RGB into YUV; without a
    // named matrix the conversion could use BT.601 coefficients under a BT.709 tag.
    if (!png)
        scale << QStringLiteral("out_color_matrix=bt709:out_range=tv");
    if (!scale.isEmpty()) {
        // "format" right after "scale" makes the conversion happen in that filter, with the matrix
        // and range set above. "setparams" only labels the frames and changes no pixels.
        QString filter = QStringLiteral("scale=") + scale.join(QLatin1Char(':'));
        if (!pixelFormat.isEmpty())
            filter += QStringLiteral(",format=") + pixelFormat
                      + QStringLiteral(",setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv");
        a << "-vf" << filter;
    }

    if (in.format == QLatin1String("prores")) {
        a << "-c:v" << "prores_ks" << "-profile:v" << "3" << "-vendor" << "apl0" << "-pix_fmt" << "yuv422p10le";
    } else if (in.format == QLatin1String("prores4444")) {
        a << "-c:v" << "prores_ks" << "-profile:v" << "4" << "-vendor" << "apl0" << "-pix_fmt" << "yuva444p10le"
          << "-alpha_bits" << "16";
    } else if (in.format == QLatin1String("dnxhr")) {
        a << "-c:v" << "dnxhd" << "-profile:v" << (in.sixteenBit ? "dnxhr_hqx" : "dnxhr_hq") << "-pix_fmt"
          << (in.sixteenBit ? "yuv422p10le" : "yuv422p");
    } else if (png) {
        // PNG stores 16-bit samples big-endian, hence rgba64be here although the piped frames are
        // little-endian.
        a << "-c:v" << "png" << "-pix_fmt" << (in.sixteenBit ? "rgba64be" : "rgba") << "-f" << "image2"
          << "-start_number" << "1";
    } else {
        a << "-c:v" << in.encoder << "-pix_fmt" << "yuv420p";
    }

    // The quality name has no effect on mastering formats. The scales run in opposite directions:
    // for "-cq" and "-q:v" a smaller number means better quality, for "-b:v" a larger one. With
    // NVENC, "-b:v 0" removes the bitrate target so that "-cq" governs.
    if (!mastering) {
        if (in.encoder == QLatin1String("h264_nvenc"))
            a << "-preset" << "p4" << "-cq" << rateValue(in.quality, "17", "20", "26") << "-b:v" << "0";
        else if (in.encoder == QLatin1String("mpeg4"))
            a << "-q:v" << rateValue(in.quality, "2", "3", "6");
        else
            a << "-b:v" << rateValue(in.quality, "30M", "16M", "6M");
    }

    if (!png)
        a << "-color_primaries" << "bt709" << "-color_trc" << "bt709" << "-colorspace" << "bt709" << "-color_range"
          << "tv";
    a << containerArguments(in.format);

    if (!png) {
        a << "-metadata" << QStringLiteral("encoding_tool=Tavimor Studio ") + in.version;
        const QStringList tags = provenanceTags(in.document);
        if (!tags.isEmpty())
            a << "-metadata" << QStringLiteral("comment=Tavimor Studio: ") + tags.join(QStringLiteral(", "));
    }

    // The limit ends the output with the picture, even when the mix is longer. The division is in
    // floating point: 300 frames at 30 fps give "10.000000000", with no exponent. fps must agree
    // with the numerator and denominator above.
    a << "-t" << QString::number(in.durationFrames / in.fps, 'f', 9);
    // Folder and name are both escaped so that "%06d" is the only pattern left: an output named
    // "50%" becomes "50%%_%06d.png" and its first file is "50%_000001.png".
    if (png)
        a << escapedForPattern(in.partialPath) + QLatin1Char('/') + escapedForPattern(in.outputName)
                 + QStringLiteral("_%06d.png");
    else
        a << in.partialPath;
    return a;
}

QStringList lossySoundArguments()
{
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")};
}

QStringList soundCodecArguments(const VideoEncoderInputs& inputs)
{
    if (isMasteringFormat(inputs.format))
        return {QStringLiteral("-c:a"), inputs.audioDelivery.pcmCodec()};
    return lossySoundArguments();
}

QStringList containerArguments(const QString& format)
{
    const QString extension = containerExtension(format);
    // "faststart" moves the index to the front of the file, so playback can begin before the whole
    // file has loaded; "write_colr" stores the colour tags in the container.
    if (extension == QLatin1String("mp4"))
        return {QStringLiteral("-movflags"), QStringLiteral("+faststart+write_colr")};
    if (extension == QLatin1String("mov"))
        return {QStringLiteral("-movflags"), QStringLiteral("+write_colr")};
    return {};
}

QByteArray encoderFrame(const QByteArray& readback, const QSize& size, bool sixteenBit, bool yUp)
{
    const int height = size.height();
    // Four channels of two bytes or one. The width is widened before multiplying: 1920 pixels take
    // 15360 bytes in 16-bit and 7680 in 8-bit.
    const qsizetype rowBytes = qsizetype(size.width()) * (sixteenBit ? 8 : 4);
    // A frame of the wrong length would shift every later frame in the raw stream, so the caller
    // gets an empty array instead.
    if (readback.size() != rowBytes * height)
        return {};
    // The bytes already have the right layout; returning the array shares its data without a copy.
    if (!sixteenBit && !yUp)
        return readback;
    QByteArray frame(readback.size(), Qt::Uninitialized);
    for (int r = 0; r < height; ++r) {
        // For a Y-up readback of height 1080, output row 0 comes from row 1079 and row 1079 from
        // row 0.
        const char* from = readback.constData() + qsizetype(yUp ? height - 1 - r : r) * rowBytes;
        char* to = frame.data() + qsizetype(r) * rowBytes;
        if (!sixteenBit) {
            std::memcpy(to, from, size_t(rowBytes));
            continue;
        }
        for (qsizetype i = 0; i < rowBytes; i += 2) {
            const float x = halfToFloat(qFromLittleEndian<quint16>(from + i));
            // NaN is tested first because clamp would let it through, and converting NaN to an
            // integer is undefined. Infinities clamp to 0 or 1.
            const float unit = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
            // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 32768, and 1.0
            // gives 65535.5, which truncates to 65535 and does not overflow.
            qToLittleEndian<quint16>(quint16(unit * 65535.0f + 0.5f), to + i);
        }
    }
    return frame;
}

} // namespace Studio
