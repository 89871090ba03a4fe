#include "media/decoder.h"

#include "media/mediamessages.h"
#include "media/picturepool.h"
#include "platform/hwdecode.h"
#include "platform/inputfile.h"

#include <QByteArrayView>
#include <QFile>
#include <QPoint>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Studio {

namespace {

// A frame that has not reached the wanted time keeps being passed over for this
// many consecutive decoder rounds without output before the read counts as failed.
constexpr int idleRoundLimit = 1200;

// A frame is shown from just after the previous frame's acceptance until this
// part of a frame after its own time.
constexpr double acceptance = 0.51;

// The first look-back, in seconds, for demuxers that may land after the
// keyframe; each later try looks three times as far back, down to the start.
constexpr double firstSeekMargin = 1.0;

// FFmpeg's own ceiling for threads it chooses by itself.
constexpr int maximumThreads = 16;

// Packed, planar and palette RGB of every depth: converted without a YUV matrix.
bool isRgbFormat(int format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(format));
    return descriptor && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

int colourMatrix(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_CL:
    case AVCOL_SPC_BT2020_NCL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        return frame->height < 720 ? SWS_CS_ITU601 : SWS_CS_ITU709;
    }
}

// The picture turned clockwise by 90, 180 or 270 degrees into a buffer of the
// pool (pixels move exactly); null when memory runs out. Tiles keep both the
// rows read and the rows written in the processor's cache.
QImage turnedPicture(const QImage& stored, int rotation, PicturePool& pool)
{
    const int width = stored.width();
    const int height = stored.height();
    const bool quarter = rotation == 90 || rotation == 270;
    QImage shown = pool.take(quarter ? height : width, quarter ? width : height, stored.format());
    if (shown.isNull())
        return {};
    const auto* source = reinterpret_cast<const quint32*>(stored.constBits());
    auto* target = reinterpret_cast<quint32*>(shown.bits());
    const qsizetype sourceStride = stored.bytesPerLine() / 4;
    const qsizetype targetStride = shown.bytesPerLine() / 4;
    const auto place = [&](auto where) {
        constexpr int tile = 32;
        for (int top = 0; top < height; top += tile) {
            for (int left = 0; left < width; left += tile) {
                for (int y = top; y < std::min(height, top + tile); ++y) {
                    const quint32* row = source + y * sourceStride;
                    for (int x = left; x < std::min(width, left + tile); ++x) {
                        const QPoint to = where(x, y);
                        target[to.y() * targetStride + to.x()] = row[x];
                    }
                }
            }
        }
    };
    if (rotation == 90)
        place([&](int x, int y) { return QPoint(height - 1 - y, x); });
    else if (rotation == 180)
        place([&](int x, int y) { return QPoint(width - 1 - x, height - 1 - y); });
    else
        place([&](int x, int y) { return QPoint(y, width - 1 - x); });
    return shown;
}

bool fullRange(const AVFrame* frame)
{
    return frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P
        || frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
}

// Whether a backward seek to a presentation time lands on the keyframe at or
// before it: MP4/MOV, NUT and MXF seek by presentation time, Matroska by cues
// that name keyframes by it. The others (MPEG-TS, M2TS, MPEG-PS, AVI, raw
// streams) seek by decoding timestamps or bytes and may land after it.
bool landsOnKeyframes(const AVInputFormat* format)
{
    return format
        && ((format->flags & AVFMT_SEEK_TO_PTS) || QByteArrayView(format->name).contains("matroska"));
}

// FFmpeg opens the file, and any file the file names, through the context's
// io_open; each one that is a local path passes the input-file test first.
int (*defaultOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;

int checkedOpen(AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary** options)
{
    const QByteArrayView name(url);
    const qsizetype colon = name.indexOf(':');
    const bool local = colon < 0 || name.startsWith("file:");
    if (local && !(flags & AVIO_FLAG_WRITE)) {
        QFile file;
        const QByteArrayView path = colon < 0 ? name : name.sliced(5);
        if (!platform::openInputFile(file, QFile::decodeName(path.toByteArray())))
            return AVERROR(ENOENT);
    }
    return defaultOpen(context, io, url, flags, options);
}

// A stream's size as far as it is known; true when it is too large.
bool tooLarge(const AVFormatContext* context, QString* refusal)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        const QString text = frameSizeRefusal(parameters->width, parameters->height);
        if (!text.isEmpty()) {
            if (refusal)
                *refusal = text;
            return true;
        }
    }
    return false;
}

} // namespace

QString frameSizeRefusal(int width, int height)
{
    if (width <= kMaxFrameSide && height <= kMaxFrameSide)
        return {};
    return QStringLiteral("映像が大きすぎます（%1×%2。%3×%3まで）").arg(width).arg(height).arg(kMaxFrameSide);
}

int openMediaInput(AVFormatContext** context, const QString& path, QString* refusal)
{
    *context = avformat_alloc_context();
    if (!*context)
        return AVERROR(ENOMEM);
    if (!defaultOpen)
        defaultOpen = (*context)->io_open;
    (*context)->io_open = &checkedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray name = path.toUtf8();
    const int result = avformat_open_input(context, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;
    // Most containers give the size in their header.
    if (tooLarge(*context, refusal)) {
        avformat_close_input(context);
        return AVERROR_INVALIDDATA;
    }
    return result;
}

int findMediaStreams(AVFormatContext** context, QString* refusal)
{
    // The others give it once stream info is found; the decoders that find it
    // stop at the limit instead of allocating the picture.
    std::vector<AVDictionary*> options((*context)->nb_streams, nullptr);
    for (AVDictionary*& each : options)
        av_dict_set_int(&each, "max_pixels", qint64(kMaxFrameSide) * kMaxFrameSide, 0);
    int result = avformat_find_stream_info(*context, options.empty() ? nullptr : options.data());
    for (AVDictionary*& each : options)
        av_dict_free(&each);
    if (result >= 0 && tooLarge(*context, refusal))
        result = AVERROR_INVALIDDATA;
    if (result < 0)
        avformat_close_input(context);
    return result;
}

QString ffmpegErrorText(int code)
{
    char buffer[256] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

int bestVideoStream(AVFormatContext* context, const AVCodec** codec)
{
    const int best = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, codec, 0);
    if (best < 0 || !(context->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return best;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const int found = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, int(i), -1, codec, 0);
        if (found >= 0)
            return found;
    }
    if (codec)
        *codec = nullptr;
    return AVERROR_STREAM_NOT_FOUND;
}

int displayRotation(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // The matrix turns counter-clockwise; players turn the picture the other way.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(angle))
        return 0;
    const long turns = std::lround(angle / 90.0) % 4;
    return int((turns + 4) % 4) * 90;
}

Decoder::Decoder()
    : frame(av_frame_alloc())
    , transferFrame(av_frame_alloc())
    , packet(av_packet_alloc())
    , passedFrame(av_frame_alloc())
{
}

Decoder::~Decoder()
{
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_frame_free(&transferFrame);
    av_frame_free(&passedFrame);
    av_packet_free(&packet);
    avcodec_free_context(&codecContext);
    av_buffer_unref(&hardwareDevice);
    avformat_close_input(&formatContext);
}

AVPixelFormat Decoder::selectPixelFormat(AVCodecContext* context, const AVPixelFormat* formats)
{
    const auto* self = static_cast<const Decoder*>(context->opaque);
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        if (self && *f == self->hardwareFormat)
            return *f;
    }
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*f);
        if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *f;
    }
    return formats[0];
}

bool Decoder::open(const QString& filePath, bool hardware)
{
    QString refusal;
    if (openMediaInput(&formatContext, filePath, &refusal) < 0) {
        error = refusal.isEmpty() ? QStringLiteral("動画を開けません") : refusal;
        return false;
    }
    if (findMediaStreams(&formatContext, &refusal) < 0) {
        error = refusal.isEmpty() ? QStringLiteral("動画情報を取得できません") : refusal;
        return false;
    }
    const int index = bestVideoStream(formatContext, &codec);
    if (index < 0 || !codec) {
        error = QStringLiteral("映像ストリームがありません");
        return false;
    }
    streamIndex = index;
    AVStream* stream = formatContext->streams[index];

    const AVRational rate = av_guess_frame_rate(formatContext, stream, nullptr);
    if (rate.num != 0 && rate.den != 0)
        fps = av_q2d(rate);
    rotation = displayRotation(stream);
    startOffset = stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * av_q2d(stream->time_base) : 0.0;
    seekMargin = landsOnKeyframes(formatContext->iformat) ? 0.0 : firstSeekMargin;

    if (hardware && platform::hardwareDecodeAllowed()) {
        for (int i = 0;; ++i) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
            if (!config)
                break;
            if (config->device_type != platform::hardwareDecodeDeviceType()
                || !(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
                continue;
            AVBufferRef* device = nullptr;
            if (platform::createHardwareDecodeDevice(&device) >= 0 && device) {
                hardwareDevice = device;
                hardwareFormat = config->pix_fmt;
            }
            break;
        }
    }
    return openCodec(threadAllowance.load());
}

bool Decoder::openCodec(int threads)
{
    avcodec_free_context(&codecContext);
    codecContext = avcodec_alloc_context3(codec);
    if (!codecContext) {
        error = ffmpegErrorText(AVERROR(ENOMEM));
        return false;
    }
    avcodec_parameters_to_context(codecContext, formatContext->streams[streamIndex]->codecpar);
    // A stream whose pictures grow beyond its header's size still stops at the limit.
    codecContext->max_pixels = qint64(kMaxFrameSide) * kMaxFrameSide;
    // 0 is FFmpeg's own choice for this machine (frame threads where the codec
    // has them, else slices).
    codecContext->thread_count = std::clamp(threads, 0, maximumThreads);
    codecContext->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    threadSetting = threads;
    if (hardwareDevice) {
        codecContext->hw_device_ctx = av_buffer_ref(hardwareDevice);
        codecContext->opaque = this;
        codecContext->get_format = &Decoder::selectPixelFormat;
    }
    const int result = avcodec_open2(codecContext, codec, nullptr);
    if (result < 0) {
        error = ffmpegErrorText(result);
        return false;
    }
    return true;
}

void Decoder::applyThreadAllowance()
{
    const int wanted = threadAllowance.load();
    if (!codecContext || !avcodec_is_open(codecContext) || wanted == threadSetting.load())
        return;
    // The decoder's state goes with its codec: the next picture starts from a seek.
    openCodec(wanted);
    mustSeek = true;
    endOfStream = false;
}

bool Decoder::passed(double time, double frameTime) const
{
    return time > frameTime + acceptance / fps;
}

double Decoder::timeOf(const AVFrame* decoded, double fallback) const
{
    const AVStream* stream = formatContext->streams[streamIndex];
    return decoded->best_effort_timestamp != AV_NOPTS_VALUE
        ? double(decoded->best_effort_timestamp) * av_q2d(stream->time_base) - startOffset
        : fallback;
}

void Decoder::seekTo(double target)
{
    applyThreadAllowance();
    AVStream* stream = formatContext->streams[streamIndex];
    const double timeBase = av_q2d(stream->time_base);
    if (av_seek_frame(formatContext, streamIndex, std::llround((target + startOffset) / timeBase), AVSEEK_FLAG_BACKWARD)
            < 0
        && target <= 0) {
        // Some demuxers refuse a time before their first one: the start of the data then.
        if (av_seek_frame(formatContext, streamIndex, std::llround(startOffset / timeBase), AVSEEK_FLAG_BACKWARD) < 0
            && !(formatContext->iformat->flags & AVFMT_NO_BYTE_SEEK))
            av_seek_frame(formatContext, -1, 0, AVSEEK_FLAG_BYTE);
    }
    avcodec_flush_buffers(codecContext);
    endOfStream = false;
    mustSeek = false;
    lastDecodedTime = -1.0;
    skippedSinceSeek = false;
}

double Decoder::clampedTime(double seconds) const
{
    const AVStream* stream = formatContext->streams[streamIndex];
    const double length = stream->duration >= 1 ? double(stream->duration) * av_q2d(stream->time_base)
                                                 : double(formatContext->duration) / 1000000.0;
    // Past the end the last frame shows. The container's length may be the end of
    // the last frame or its start, so until decoding has seen the end, times up to
    // the length are looked for; from then on, up to the last frame's time.
    double time = std::isfinite(seconds) ? seconds : 0.0;
    if (endTime >= 0)
        time = std::min(time, endTime);
    else if (length > 0)
        time = std::min(time, length);
    return std::max(0.0, time);
}

int Decoder::shownWidthFor(int width) const
{
    const bool turned = rotation == 90 || rotation == 270;
    return std::min(width, turned ? codecContext->height : codecContext->width);
}

// The last picture is the one shown for every time from just after the
// previous frame's to its own acceptance: the same window a fresh decoder
// would pick it in.
bool Decoder::lastShows(double time, int shown) const
{
    return !lastImage.isNull() && lastImage.width() == shown && !passed(time, lastTime) && passed(time, previousTime);
}

bool Decoder::heldShows(double time, int shown) const
{
    return !heldImage.isNull() && heldImage.width() == shown && !passed(time, heldTime)
        && passed(time, heldPreviousTime);
}

bool Decoder::wouldStep(double seconds, int width, bool forDrawing) const
{
    if (!codecContext || !avcodec_is_open(codecContext) || lastImage.isNull() || mustSeek
        || lastForDrawing != forDrawing)
        return false;
    const double time = clampedTime(seconds);
    const int shown = shownWidthFor(width);
    return lastImage.width() == shown && !lastShows(time, shown) && !heldShows(time, shown)
        && passed(time, lastTime) && !passed(time, lastTime + 1.0 / fps);
}

QImage Decoder::frameAt(double seconds, int width, bool forDrawing)
{
    answerDecoded = false;
    answerInRun = false;
    if (!codecContext)
        return {};
    if (!avcodec_is_open(codecContext)) {
        error = QString::fromUtf8(mediamessages::kFrameUnreadable);
        return {};
    }

    const double time = clampedTime(seconds);
    const int shown = shownWidthFor(width);
    if (!lastImage.isNull() && lastForDrawing != forDrawing) {
        // The same frames in the other format: decoded again from a seek.
        lastImage = QImage();
        heldImage = QImage();
        mustSeek = true;
    }
    if (lastShows(time, shown)) {
        answerInRun = lastInRun;
        return lastImage;
    }
    if (!lastImage.isNull() && lastImage.width() != shown)
        mustSeek = true;
    if (heldShows(time, shown)) {
        answerInRun = heldInRun;
        return heldImage;
    }
    heldImage = QImage();

    // Forward from where the decoder stands only when the wanted frame lies
    // after the last one (and not far): otherwise seek.
    bool seek = mustSeek || lastTime < -99 || !passed(time, lastTime) || time > lastTime + 2.0;
    double margin = seekMargin;
    bool skipping = true;
    for (;;) {
        bool fromStart = false;
        if (seek) {
            const double target = time - margin;
            fromStart = target <= 0.0;
            seekTo(fromStart ? std::min(target, -firstSeekMargin) : target);
        }
        QImage picture;
        const Outcome outcome = decodeUntil(time, seek, !seek || fromStart, skipping, width, forDrawing, &picture);
        if (outcome == Outcome::Shown)
            return picture; // null when the conversion failed, with its error set
        if (outcome == Outcome::Late) {
            // The demuxer landed after the keyframe before the time, so the
            // decoder only started at a later one: look further back.
            margin = margin > 0 ? margin * 3 : firstSeekMargin;
        } else if (outcome == Outcome::Again) {
            // The stream ended first, and its last frames may be among those
            // left undecoded: the same way again, decoding every frame.
            skipping = false;
        } else {
            break;
        }
        seek = true;
    }
    if (endOfStream && !seek && !lastImage.isNull()) {
        answerInRun = lastInRun;
        return lastImage;
    }
    error = QString::fromUtf8(mediamessages::kFrameUnreadable);
    return {};
}

void Decoder::readAhead()
{
    if (lastImage.isNull() || !codecContext || (endTime >= 0 && lastTime >= endTime))
        return;
    const QImage shown = lastImage;
    const double shownTime = lastTime;
    const double shownPrevious = previousTime;
    const bool shownInRun = lastInRun;
    // Let go first, so that its buffer can take the next picture.
    heldImage = QImage();
    // The next frame's own time lies inside its window whatever the rate.
    const QImage next = frameAt(lastTime + 1.0 / fps, shown.width(), lastForDrawing);
    if (next.isNull() || lastTime == shownTime)
        return;
    heldImage = shown;
    heldTime = shownTime;
    heldPreviousTime = shownPrevious;
    heldInRun = shownInRun;
}

Decoder::Outcome Decoder::decodeUntil(double time, bool sought, bool takeLate, bool skipping, int width,
                                      bool forDrawing, QImage* picture)
{
    av_frame_unref(passedFrame);
    const double timeBase = av_q2d(formatContext->streams[streamIndex]->time_base);
    // Times of the frame before the loop's first (known when decoding on from the
    // last picture), of the frame passed over last and of the one before it.
    const double beforeStart = sought ? std::nan("") : lastTime;
    double passedTime = std::nan("");
    double beforePassed = beforeStart;
    bool first = sought;

    // Frames before the wanted one do not count against the limit: with keyframes
    // far apart the target may lie thousands of frames after the seek point, and
    // every passed frame is progress through a finite file.
    int idleRounds = 0;
    while (idleRounds < idleRoundLimit) {
        const int received = avcodec_receive_frame(codecContext, frame);
        if (received == AVERROR(EAGAIN)) {
            ++idleRounds;
            if (endOfStream)
                break;
            for (;;) {
                if (av_read_frame(formatContext, packet) < 0) {
                    endOfStream = true;
                    avcodec_send_packet(codecContext, nullptr);
                    break;
                }
                if (packet->stream_index == streamIndex) {
                    // Frames well before the wanted one are passed over unseen:
                    // those that no other frame refers to need not be decoded.
                    // The two before it are, so the one shown before the wanted
                    // frame (and at the end of the stream, the last) is known.
                    const bool early = skipping && packet->pts != AV_NOPTS_VALUE
                        && double(packet->pts) * timeBase - startOffset < time - 2.0 / fps;
                    codecContext->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                    skippedSinceSeek = skippedSinceSeek || early;
                    avcodec_send_packet(codecContext, packet);
                    av_packet_unref(packet);
                    break;
                }
                av_packet_unref(packet);
            }
            continue;
        }
        if (received < 0) {
            if (received == AVERROR_EOF) {
                endOfStream = true;
                if (lastDecodedTime >= 0 && !skippedSinceSeek)
                    endTime = lastDecodedTime;
            }
            break;
        }
        idleRounds = 0;
        const double frameTime = timeOf(frame, time);
        lastDecodedTime = std::max(lastDecodedTime, frameTime);
        if (first) {
            first = false;
            // Had the decoder started at the keyframe before the time, a frame
            // shown at it would come first or later, never a frame after it.
            if (!takeLate && !passed(time, frameTime - 1.0 / fps)) {
                av_frame_unref(frame);
                return Outcome::Late;
            }
        }
        if (passed(time, frameTime)) {
            beforePassed = std::isnan(passedTime) ? beforeStart : passedTime;
            passedTime = frameTime;
            av_frame_unref(passedFrame);
            av_frame_move_ref(passedFrame, frame);
            continue;
        }
        const double previous = std::isnan(passedTime) ? beforeStart : passedTime;
        previousTime = std::isnan(previous) ? frameTime - 1.0 / fps : previous;
        *picture = convert(frame, frameTime, width, forDrawing);
        lastInRun = !sought && std::isnan(passedTime) && !picture->isNull();
        answerInRun = lastInRun;
        answerDecoded = true;
        return Outcome::Shown;
    }

    // The stream ended before a frame reached the time: its last frame is the one
    // shown from then on.
    if (endOfStream && skippedSinceSeek)
        return Outcome::Again;
    if (endOfStream && passedFrame->format >= 0) {
        previousTime = std::isnan(beforePassed) ? passedTime - 1.0 / fps : beforePassed;
        *picture = convert(passedFrame, passedTime, width, forDrawing);
        lastInRun = false;
        answerDecoded = true;
        return Outcome::Shown;
    }
    // Nothing at all after a seek: the demuxer landed in the last stretch of
    // frames after its last keyframe.
    if (first && endOfStream && !takeLate)
        return Outcome::Late;
    return Outcome::Failed;
}

QImage Decoder::convert(AVFrame* decoded, double frameTime, int width, bool forDrawing)
{
    AVFrame* source = decoded;
    if (decoded->hw_frames_ctx) {
        av_frame_unref(transferFrame);
        if (av_hwframe_transfer_data(transferFrame, decoded, 0) < 0) {
            error = QStringLiteral("GPUフレームの読み出しに失敗しました");
            av_frame_unref(decoded);
            return {};
        }
        source = transferFrame;
    }

    // Width and height as shown, after the stream's turn; the scaler works on
    // the stored orientation and the picture is turned afterwards.
    const bool turned = rotation == 90 || rotation == 270;
    const int shownWidth = turned ? source->height : source->width;
    const int shownHeight = turned ? source->width : source->height;
    const int outputWidth = std::max(2, std::min(width, shownWidth));
    const int outputHeight = std::max(2, int(std::lround(double(outputWidth) * shownHeight / shownWidth)));
    const int scaledWidth = turned ? outputHeight : outputWidth;
    const int scaledHeight = turned ? outputWidth : outputHeight;
    if (!pictures)
        pictures = PicturePool::create(0);
    // RGB32 is 0xffRRGGBB in native order: FFmpeg's RGB32 with its alpha at 255.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(source->format));
    const bool opaque = descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    const QImage::Format format = forDrawing && opaque ? QImage::Format_RGB32 : QImage::Format_RGBA8888;
    // The last picture is replaced now: when nothing else holds it, its
    // buffer is the one the new picture is written into.
    lastImage = QImage();
    QImage image = pictures->take(scaledWidth, scaledHeight, format);

    scaler = sws_getCachedContext(scaler, source->width, source->height, AVPixelFormat(source->format),
                                  scaledWidth, scaledHeight,
                                  format == QImage::Format_RGB32 ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr);
    if (!scaler || image.isNull()) {
        error = QStringLiteral("映像変換を初期化できません");
        av_frame_unref(transferFrame);
        av_frame_unref(decoded);
        return {};
    }
    if (!isRgbFormat(source->format)) {
        sws_setColorspaceDetails(scaler, sws_getCoefficients(colourMatrix(decoded)), fullRange(decoded) ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }

    uint8_t* const destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, source->data, source->linesize, 0, source->height, destination, destinationStride);
    if (rotation != 0)
        image = turnedPicture(image, rotation, *pictures);

    lastTime = frameTime;
    lastImage = image;
    lastForDrawing = forDrawing;
    av_frame_unref(transferFrame);
    av_frame_unref(decoded);
    return image;
}

} // namespace Studio
