#pragma once

// Test media made with the ffmpeg command line, and a reader for the frame code
// that the coded videos carry: a black band over the top quarter of a testsrc2
// picture, sixteen 10-pixel cells wide, cell b white when bit b of the code is set.
// The code is the frame number plus a per-file mark, so a picture tells both which
// file and which frame it came from.

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace MediaFixtures {

inline QString ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Runs ffmpeg quietly with the arguments; the error output on failure.
inline QString run(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg(), QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(process.readAll()) + arguments.join(' ');
    return {};
}

constexpr int codeBits = 16;
constexpr int codeWidth = 160;
constexpr int codeHeight = 90;

// The lavfi graph of a coded testsrc2 video.
inline QString codedSource(int frames, int fps, int mark, int width = codeWidth, int height = codeHeight)
{
    QString graph = QStringLiteral("testsrc2=size=%1x%2:rate=%3,trim=end_frame=%4,"
                                   "drawbox=x=0:y=0:w=%1:h=%5:color=black:t=fill")
                        .arg(width)
                        .arg(height)
                        .arg(fps)
                        .arg(frames)
                        .arg(height / 4);
    const int cell = width / codeBits;
    for (int bit = 0; bit < codeBits; ++bit) {
        graph += QStringLiteral(",drawbox=x=%1:y=0:w=%2:h=%3:color=white:t=fill:enable='mod(trunc((n+%4)/%5),2)'")
                     .arg(bit * cell)
                     .arg(cell)
                     .arg(height / 4)
                     .arg(mark)
                     .arg(1 << bit);
    }
    return graph;
}

// An H.264 video of `frames` coded frames; `gop` frames between keyframes.
inline QString codedVideo(const QString& path, int frames, int fps = 30, int gop = 30, int mark = 0,
                          const QStringList& extra = {})
{
    return run(QStringList{"-f", "lavfi", "-i", codedSource(frames, fps, mark)} + extra
               + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-crf", "16", "-pix_fmt", "yuv420p",
                             "-x264-params", QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0").arg(gop), path});
}

// The code in a picture of any width, or -1 when the band is not there.
inline int readCode(const QImage& picture)
{
    if (picture.isNull() || picture.width() < codeBits * 3)
        return -1;
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    const int y = image.height() * 11 / codeHeight;
    int code = 0;
    for (int bit = 0; bit < codeBits; ++bit) {
        const int x = (bit * 10 + 5) * image.width() / codeWidth;
        const QColor c = image.pixelColor(x, y);
        const int grey = (c.red() + c.green() + c.blue()) / 3;
        const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
        if (spread > 60 || (grey > 70 && grey < 185))
            return -1;
        if (grey >= 128)
            code |= 1 << bit;
    }
    return code;
}

// A JPEG's bytes with an EXIF block saying "turn by 90 degrees clockwise to show".
inline QByteArray withExifRotation(const QByteArray& jpeg)
{
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" // big-endian TIFF header, IFD at 8
                                                "0001"             // one entry
                                                "011200030000000100060000" // Orientation = 6
                                                "00000000");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    const int length = payload.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

inline bool isPlaceholder(const QImage& picture)
{
    return picture.size() == QSize(640, 360) && picture.pixelColor(2, 2) == QColor(QStringLiteral("#36202a"));
}

} // namespace MediaFixtures
