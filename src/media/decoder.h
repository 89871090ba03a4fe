#pragma once

#include <QImage>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace Studio {

class PicturePool;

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
    // The RGBA picture of the frame shown at that source time, upright and at most
    // `width` pixels wide; a null image with `error` set on failure. The answer
    // depends on the time alone, never on what was asked before. forDrawing:
    // a stream without alpha gives QImage::Format_RGB32 instead, the format
    // the scene graph draws without a conversion and as opaque.
    QImage frameAt(double seconds, int width, bool forDrawing = false);
    // Decodes the frame after the last picture (at the last picture's width)
    // and keeps the last one as well, so that a reader going frame by frame
    // finds its next picture done. The caller holds `mutex`.
    void readAhead();
    // Whether a request for that time would decode on from the last picture
    // to the frame after it (neither the last nor the held picture shows it):
    // the last picture is then passed over, and what else holds it can let
    // it go first, so that the next one is written into its buffer. A hint:
    // frameAt decides.
    bool wouldStep(double seconds, int width, bool forDrawing) const;
    // The codec context's get_format callback: the hardware format when offered,
    // else the first software format.
    static AVPixelFormat selectPixelFormat(AVCodecContext* context, const AVPixelFormat* formats);

    // Codec threads: 0 lets FFmpeg choose for this machine, n >= 1 caps them.
    // The store sets the allowance; an open codec keeps its threads until the
    // next seek or `applyThreadAllowance`, since FFmpeg cannot change them on an
    // open codec. Any thread may read both.
    std::atomic<int> threadAllowance{0};
    std::atomic<int> threadSetting{0};
    // Reopens the codec with the allowed threads when they differ from its own;
    // the next picture then seeks. The caller holds `mutex`.
    void applyThreadAllowance();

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
    // Where the pictures' pixels come from; the store shares one among its
    // decoders.
    std::shared_ptr<PicturePool> pictures;
    QString error;
    int hardwareFormat = -1;
    QMutex mutex;
    bool opened = false;
    // Set while the store has a read-ahead of this decoder queued or running.
    std::atomic<bool> readingAhead{false};
    // The latest frame passed over on the way to the wanted time: when the
    // stream ends first, it is the picture shown at that time.
    AVFrame* passedFrame = nullptr;
    // The frame before the last picture's (estimated a frame earlier when it was
    // not decoded): the last picture is shown from just after its time.
    double previousTime = -100.0;
    // Set when the decoder's position no longer follows lastTime (a width
    // change, a reopened codec): the next decode seeks.
    bool mustSeek = true;
    // The time of the stream's last frame, once decoding reached the end; -1
    // until then.
    double endTime = -1.0;
    // The picture before the last one, kept by readAhead, with its window as
    // lastTime and previousTime give the last one's.
    QImage heldImage;
    // Whether the last (and held) picture was asked for drawing.
    bool lastForDrawing = false;
    double heldTime = -100.0;
    double heldPreviousTime = -100.0;
    // Clockwise turn of the stored picture for display: 0, 90, 180 or 270.
    int rotation = 0;
    // How the last frameAt found its picture: decoded for it (else the last
    // or the held picture once more), and whether that picture was decoded
    // on from the one before it, a frame later, with no seek and no frame
    // passed over (a forward run, as a player or the read-ahead makes).
    bool answerDecoded = false;
    bool answerInRun = false;
    // The same run flag for the last and the held picture.
    bool lastInRun = false;
    bool heldInRun = false;

private:
    enum class Outcome { Shown, Late, Again, Failed };

    bool openCodec(int threads);
    void seekTo(double time);
    Outcome decodeUntil(double time, bool sought, bool takeLate, bool skipping, int width, bool forDrawing,
                        QImage* picture);
    bool passed(double time, double frameTime) const;
    double clampedTime(double seconds) const;
    int shownWidthFor(int width) const;
    bool lastShows(double time, int shown) const;
    bool heldShows(double time, int shown) const;
    double timeOf(const AVFrame* decoded, double fallback) const;
    QImage convert(AVFrame* decoded, double frameTime, int width, bool forDrawing);

    const AVCodec* codec = nullptr;
    bool hardwareWanted = false;
    // Demuxers that may land after the keyframe before a time (those that seek
    // by decoding timestamps) are asked for a point this many seconds earlier.
    double seekMargin = 0.0;
    double startOffset = 0.0;
    // The latest frame time decoded since the last seek; -1 before the first.
    double lastDecodedTime = -1.0;
    // Whether frames were left undecoded since the last seek.
    bool skippedSinceSeek = false;
};

// The file's video stream: the best one that is not an attached picture (the
// cover of a song is part of an audio file, not its picture). A negative
// FFmpeg code when there is none; *codec (when given) receives its decoder.
int bestVideoStream(AVFormatContext* context, const AVCodec** codec);

// How the stream's display matrix turns the stored picture clockwise, to the
// nearest quarter turn: 0, 90, 180 or 270.
int displayRotation(const AVStream* stream);

// avformat_open_input for local files only (protocol whitelist "file"), with no
// forced format; FFmpeg's result code. The file, and every file it names (a
// playlist's entries), must pass platform::openInputFile first. A video stream
// whose header gives a size beyond the frame limit is refused: refusal (when
// given) receives the size message and the result is AVERROR_INVALIDDATA.
int openMediaInput(AVFormatContext** context, const QString& path, QString* refusal = nullptr);
// avformat_find_stream_info on an opened input, with no picture beyond the
// frame limit decoded on the way; a stream found to be larger is refused as
// above. On failure the input is closed.
int findMediaStreams(AVFormatContext** context, QString* refusal = nullptr);

// The largest coded picture the editor decodes: beyond DCI 8K. A frame of
// 16000 x 16000 pixels costs a gigabyte before the first thumbnail.
inline constexpr int kMaxFrameSide = 8192;

// The message for a video stream of that size, or empty when it is within the limit.
QString frameSizeRefusal(int width, int height);

// FFmpeg's text for a result code.
QString ffmpegErrorText(int code);

} // namespace Studio
