#pragma once

#include <QImage>
#include <QMutex>
#include <QString>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVBufferRef;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace Studio {

// One open media file of the media store: demuxer, video decoder and the cached
// conversion to RGBA. Held by std::shared_ptr, so a decoder the store evicted
// lives on until the request that still uses it lets go. Not thread-safe by
// itself: `mutex` serialises open and every decode.
class Decoder
{
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Opens the file's best video stream; on failure sets `error` and returns false.
    bool open(const QString& path, bool hardware);
    // The RGBA picture of the frame shown at that source time, at most `width`
    // pixels wide; a null image with `error` set on failure.
    QImage frameAt(double seconds, int width);
    // The codec context's get_format callback: the hardware format when offered,
    // else the first software format.
    static AVPixelFormat selectPixelFormat(AVCodecContext* context, const AVPixelFormat* formats);

    AVFormatContext* formatContext = nullptr;
    AVCodecContext* codecContext = nullptr;
    AVBufferRef* hardwareDevice = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* transferFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int streamIndex = -1;
    double lastTime = -100.0;
    double fps = 30.0;
    bool endOfStream = false;
    QImage lastImage;
    QString error;
    int hardwareFormat = -1;
    QMutex mutex;
    bool opened = false;
    // The latest frame passed over on the way to the wanted time: when the
    // stream ends first, it is the picture shown at that time.
    AVFrame* passedFrame = nullptr;

private:
    QImage convert(AVFrame* decoded, double frameTime, int width);
};

// avformat_open_input for local files only (protocol whitelist "file"), with no
// forced format; FFmpeg's result code.
int openMediaInput(AVFormatContext** context, const QString& path);

// FFmpeg's text for a result code.
QString ffmpegErrorText(int code);

} // namespace Studio
