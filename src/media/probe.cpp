#include "media/probe.h"

#include "document/assetview.h"
#include "media/decoder.h"
#include "platform/inputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
}

namespace Studio {

namespace {

QJsonObject failed(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return {};
}

// The seconds of the timecode of the file's first frame: the "timecode" tag of
// the container, of the video stream or of a timecode track (tmcd), counted at
// the video's rate, else at the timecode track's. None without a tag, or for a
// tag that is no timecode at that rate.
std::optional<double> startTimecodeSeconds(AVFormatContext* context, int video)
{
    const AVDictionaryEntry* tag = av_dict_get(context->metadata, "timecode", nullptr, 0);
    AVRational rate{0, 1};
    if (video >= 0) {
        AVStream* stream = context->streams[video];
        rate = av_guess_frame_rate(context, stream, nullptr);
        if (!tag)
            tag = av_dict_get(stream->metadata, "timecode", nullptr, 0);
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVDictionaryEntry* own = av_dict_get(stream->metadata, "timecode", nullptr, 0);
        if (!own)
            continue;
        if (!tag)
            tag = own;
        if (rate.num <= 0 || rate.den <= 0)
            rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    }
    if (!tag || rate.num <= 0 || rate.den <= 0)
        return std::nullopt;
    AVTimecode timecode{};
    if (av_timecode_init_from_string(&timecode, rate, tag->value, nullptr) < 0)
        return std::nullopt;
    return double(timecode.start) * rate.den / rate.num;
}

} // namespace

bool readsAsStill(QImageReader& reader, const QString& suffix)
{
    const QString lower = suffix.toLower();
    return reader.canRead() && lower != QLatin1String("gif") && lower != QLatin1String("webp");
}

QJsonObject probeMedia(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // Only regular files of real file systems: a FIFO, a device or a file of
    // /proc would block the reader or never end.
    QFile file;
    if (!platform::openInputFile(file, path))
        return failed(error, QStringLiteral("素材ファイルが見つかりません: ") + path);

    QImageReader reader(&file, QByteArray());
    reader.setDecideFormatFromContent(true);
    if (readsAsStill(reader, info.suffix())) {
        QSize size = reader.size();
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        return QJsonObject{
            {AssetView::kName, info.fileName()},
            {AssetView::kPath, info.absoluteFilePath()},
            {AssetView::kType, "image"},
            {AssetView::kWidth, size.width()},
            {AssetView::kHeight, size.height()},
            {AssetView::kDuration, 0},
            {AssetView::kHasAudio, false},
        };
    }
    file.close();

    AVFormatContext* context = nullptr;
    QString refusal;
    int result = openMediaInput(&context, path, &refusal);
    if (result >= 0)
        result = findMediaStreams(&context, &refusal);
    if (result < 0)
        return failed(error, refusal.isEmpty() ? ffmpegErrorText(result) : refusal);

    // A song's cover picture is a video stream to FFmpeg, but the file is audio.
    const int video = bestVideoStream(context, nullptr);
    const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 && audio < 0) {
        avformat_close_input(&context);
        return failed(error, QStringLiteral("映像または音声のストリームがありません"));
    }

    double duration = context->duration >= 1 ? double(context->duration) / 1000000.0 : 0.0;
    QJsonObject asset{
        {AssetView::kName, info.fileName()},
        {AssetView::kPath, info.absoluteFilePath()},
        {AssetView::kType, video >= 0 ? "video" : "audio"},
        {AssetView::kHasAudio, audio >= 0},
    };
    if (video >= 0) {
        AVStream* stream = context->streams[video];
        const AVCodecParameters* parameters = stream->codecpar;
        // The size as shown: a phone's portrait video is stored sideways with a
        // quarter turn in its display matrix.
        const int turn = displayRotation(stream);
        const bool turned = turn == 90 || turn == 270;
        asset.insert(AssetView::kWidth, turned ? parameters->height : parameters->width);
        asset.insert(AssetView::kHeight, turned ? parameters->width : parameters->height);
        const AVRational rate = av_guess_frame_rate(context, stream, nullptr);
        asset.insert(AssetView::kFps, rate.den == 0 ? 30.0 : double(rate.num) / rate.den);
        asset.insert(AssetView::kCodec, QString::fromUtf8(avcodec_get_name(parameters->codec_id)));
        if (parameters->color_trc == AVCOL_TRC_SMPTE2084)
            asset.insert(AssetView::kHdr, "pq");
        else if (parameters->color_trc == AVCOL_TRC_ARIB_STD_B67)
            asset.insert(AssetView::kHdr, "hlg");
        if (const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(parameters->format)))
            asset.insert(AssetView::kBitDepth, descriptor->comp[0].depth);
        if (duration <= 0 && stream->duration > 0)
            duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    asset.insert(AssetView::kDuration, duration);
    if (const std::optional<double> timecode = startTimecodeSeconds(context, video); timecode && *timecode > 0)
        asset.insert(AssetView::kStartTimecode, *timecode);

    avformat_close_input(&context);
    return asset;
}

} // namespace Studio
