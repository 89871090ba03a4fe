#include "media/decoder.h"

#include "platform/hwdecode.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Studio {

namespace {

// A frame that has not reached the wanted time keeps being passed over for this
// many consecutive decoder rounds without output before the read counts as failed.
constexpr int idleRoundLimit = 1200;

bool isRgbFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_RGB24:
    case AV_PIX_FMT_BGR24:
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_GBRP:
        return true;
    default:
        return false;
    }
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

bool fullRange(const AVFrame* frame)
{
    return frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P
        || frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
}

} // namespace

int openMediaInput(AVFormatContext** context, const QString& path)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray name = path.toUtf8();
    const int result = avformat_open_input(context, name.constData(), nullptr, &options);
    av_dict_free(&options);
    return result;
}

QString ffmpegErrorText(int code)
{
    char buffer[256] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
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
    if (openMediaInput(&formatContext, filePath) < 0) {
        error = QStringLiteral("動画を開けません");
        return false;
    }
    if (avformat_find_stream_info(formatContext, nullptr) < 0) {
        error = QStringLiteral("動画情報を取得できません");
        return false;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(formatContext, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        error = QStringLiteral("映像ストリームがありません");
        return false;
    }
    streamIndex = index;
    AVStream* stream = formatContext->streams[index];
    codecContext = avcodec_alloc_context3(codec);
    if (!codecContext) {
        error = ffmpegErrorText(AVERROR(ENOMEM));
        return false;
    }
    avcodec_parameters_to_context(codecContext, stream->codecpar);
    codecContext->thread_count = 2;

    const AVRational rate = av_guess_frame_rate(formatContext, stream, nullptr);
    if (rate.num != 0 && rate.den != 0)
        fps = av_q2d(rate);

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
                codecContext->hw_device_ctx = av_buffer_ref(device);
                codecContext->opaque = this;
                codecContext->get_format = &Decoder::selectPixelFormat;
            }
            break;
        }
    }

    const int result = avcodec_open2(codecContext, codec, nullptr);
    if (result < 0) {
        error = ffmpegErrorText(result);
        return false;
    }
    return true;
}

QImage Decoder::frameAt(double seconds, int width)
{
    if (!codecContext)
        return {};
    if (!avcodec_is_open(codecContext)) {
        error = QStringLiteral("指定フレームを読み出せません");
        return {};
    }

    AVStream* stream = formatContext->streams[streamIndex];
    const double timeBase = av_q2d(stream->time_base);
    const double length = stream->duration >= 1 ? double(stream->duration) * timeBase
                                                 : double(formatContext->duration) / 1000000.0;
    double time = seconds;
    if (length > 0 && fps > 0)
        time = std::max(0.0, std::min(time, length - 1.0 / fps));
    if (!std::isfinite(time))
        time = 0.0;

    const int shownWidth = std::min(width, codecContext->width);
    if (!lastImage.isNull() && std::abs(time - lastTime) < 0.4 / fps && shownWidth == lastImage.width())
        return lastImage;
    if (!lastImage.isNull() && lastImage.width() != shownWidth)
        lastTime = -100.0;

    const double startOffset = stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * timeBase : 0.0;
    bool sought = false;
    if (time < lastTime - 0.5 / fps || time > lastTime + 2.0 || lastTime < -99) {
        av_seek_frame(formatContext, streamIndex, std::llround((time + startOffset) / timeBase), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codecContext);
        endOfStream = false;
        sought = true;
    }
    av_frame_unref(passedFrame);
    // Source time of a decoded frame; one without a timestamp counts as the wanted one.
    const auto timeOf = [&](const AVFrame* decoded) {
        return decoded->best_effort_timestamp != AV_NOPTS_VALUE
            ? double(decoded->best_effort_timestamp) * timeBase - startOffset
            : time;
    };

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
                    avcodec_send_packet(codecContext, packet);
                    av_packet_unref(packet);
                    break;
                }
                av_packet_unref(packet);
            }
            continue;
        }
        if (received < 0) {
            if (received == AVERROR_EOF)
                endOfStream = true;
            break;
        }
        idleRounds = 0;
        const double frameTime = timeOf(frame);
        if (time > frameTime + 0.51 / fps) {
            av_frame_unref(passedFrame);
            av_frame_move_ref(passedFrame, frame);
            continue;
        }
        return convert(frame, frameTime, width);
    }

    // The stream ended before a frame reached the time: its last frame is the one
    // shown from then on.
    if (endOfStream && passedFrame->format >= 0) {
        const double frameTime = timeOf(passedFrame);
        return convert(passedFrame, frameTime, width);
    }
    if (endOfStream && !sought && !lastImage.isNull())
        return lastImage;
    error = QStringLiteral("指定フレームを読み出せません");
    return {};
}

QImage Decoder::convert(AVFrame* decoded, double frameTime, int width)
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

    const int outputWidth = std::max(2, std::min(width, source->width));
    const int outputHeight = std::max(2, int(std::lround(double(outputWidth) * source->height / source->width)));
    QImage image(outputWidth, outputHeight, QImage::Format_RGBA8888);

    scaler = sws_getCachedContext(scaler, source->width, source->height, AVPixelFormat(source->format),
                                  outputWidth, outputHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR,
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

    lastTime = frameTime;
    lastImage = image;
    av_frame_unref(transferFrame);
    av_frame_unref(decoded);
    return image;
}

} // namespace Studio
