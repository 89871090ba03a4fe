/*
 * Reduces a media file's sound to an envelope of peak and RMS values, one pair per hundredth of a
 * second, and keeps it in memory and on disk. AudioAnalyzer::envelope() answers from memory or has
 * compute() read the cache file or decode, on the caller's thread when synchronous and on the
 * thread pool otherwise. A background request returns null at first; the ready signal tells the
 * caller to ask again. The mutex guards the maps of finished and pending paths and is not held
 * while decoding.
 */
#include "media/audioanalyzer.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/jsonread.h"
#include "media/decoder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

namespace Studio {

namespace {

// Everything one decoding run holds, freed on every way out.
struct AudioInput {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    // The FFmpeg free functions accept a pointer to null, so a run that stopped halfway is
    // released the same way.
    ~AudioInput()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Collects sample frames into buckets of a fixed number of frames.
class Buckets
{
public:
    Buckets(Envelope& target, int framesPerBucket, qint64 frameLimit)
        : envelope(target)
        , perBucket(framesPerBucket)
        , limit(frameLimit)
    {
    }

    // Counts sample frames over the whole run, not buckets; decodeEnvelope() stops reading packets
    // on it.
    bool full() const { return framesRead >= limit; }
    // How many of count sample frames still fit under the limit.
    qint64 room(qint64 count) const { return std::min(count, limit - framesRead); }

    void add(float framePeak, double framePower)
    {
        // Float sound may go beyond full scale. The peak is held at 1, while the power is summed
        // unclamped.
        peak = std::max(peak, std::min(framePeak, 1.0f));
        power += framePower;
        ++framesRead;
        if (++inBucket == perBucket)
            close();
    }

    // Must be called once after the last frame, or the sound in a partly filled bucket is lost.
    void finish()
    {
        if (inBucket > 0)
            close();
    }

private:
    void close()
    {
        envelope.peak.append(peak);
        // Divides by the frames really gathered, so a short last bucket is not made quieter by the
        // missing ones.
        envelope.rms.append(float(std::sqrt(power / inBucket)));
        peak = 0;
        power = 0;
        inBucket = 0;
    }

    Envelope& envelope;
    const int perBucket;
    const qint64 limit;
    qint64 framesRead = 0;
    int inBucket = 0;
    float peak = 0;
    double power = 0;
};

// Unsigned 8-bit sound has its silence at 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
inline float unit(uint8_t v) { return (float(v) - 128.0f) / 128.0f; }
inline float unit(int16_t v) { return float(v) / 32768.0f; }
inline float unit(int32_t v) { return float(double(v) / 2147483648.0); }
inline float unit(float v) { return v; }
inline float unit(double v) { return float(v); }
inline float unit(int64_t v) { return float(double(v) / 9223372036854775808.0); }

template <typename Sample, bool planar>
void collect(const AVFrame* frame, int channels, qint64 count, Buckets& buckets)
{
    // Packed sound interleaves the channels in plane 0; planar sound has one plane a channel.
    // extended_data reaches all of the planes, where data stops at eight.
    const auto* packed = reinterpret_cast<const Sample*>(frame->extended_data[0]);
    for (qint64 i = 0; i < count; ++i) {
        float peak = 0;
        double power = 0;
        for (int c = 0; c < channels; ++c) {
            const Sample raw = planar ? reinterpret_cast<const Sample*>(frame->extended_data[c])[i]
                                      : packed[i * channels + c];
            const float value = unit(raw);
            peak = std::max(peak, std::abs(value));
            power += double(value) * double(value);
        }
        // The loudest channel gives the peak, the mean over the channels the power: 0.6 and 0.8 in
        // stereo give peak 0.8 and power (0.36 + 0.64) / 2 = 0.5.
        buckets.add(peak, power / channels);
    }
}

template <typename Sample>
void collectLayout(const AVFrame* frame, int channels, qint64 count, bool planar, Buckets& buckets)
{
    if (planar)
        collect<Sample, true>(frame, channels, count, buckets);
    else
        collect<Sample, false>(frame, channels, count, buckets);
}

void collectFrame(const AVFrame* frame, Buckets& buckets)
{
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    // Cuts the frame that crosses the limit; frames after it add nothing.
    const qint64 count = buckets.room(frame->nb_samples);
    if (count <= 0)
        return;
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    // The planar variants map to their packed type here, so one case serves both layouts. A format
    // not listed adds no frames.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: collectLayout<uint8_t>(frame, channels, count, planar, buckets); break;
    case AV_SAMPLE_FMT_S16: collectLayout<int16_t>(frame, channels, count, planar, buckets); break;
    case AV_SAMPLE_FMT_S32: collectLayout<int32_t>(frame, channels, count, planar, buckets); break;
    case AV_SAMPLE_FMT_FLT: collectLayout<float>(frame, channels, count, planar, buckets); break;
    case AV_SAMPLE_FMT_DBL: collectLayout<double>(frame, channels, count, planar, buckets); break;
    case AV_SAMPLE_FMT_S64: collectLayout<int64_t>(frame, channels, count, planar, buckets); break;
    default: break;
    }
}

void drain(AudioInput& input, Buckets& buckets)
{
    // One packet may give several frames or none. Taking them until the decoder has no more makes
    // room for the next packet.
    while (avcodec_receive_frame(input.codec, input.frame) == 0) {
        collectFrame(input.frame, buckets);
        av_frame_unref(input.frame);
    }
}

QString envelopeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/audio-envelopes/");
}

} // namespace

// Every failure before decoding returns the empty envelope, not an error, and compute() stores it
// like any other result.
Envelope decodeEnvelope(const QString& path)
{
    Envelope envelope;
    // The file passes the input-file test in the open (no FIFO, device or file
    // of /proc), and no picture beyond the frame limit is decoded for its info.
    AudioInput input;
    if (openMediaInput(&input.format, path) < 0 || findMediaStreams(&input.format) < 0)
        return envelope;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return envelope;
    // The demuxer hands over only the packets that are decoded.
    for (unsigned i = 0; i < input.format->nb_streams; ++i)
        input.format->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    input.codec = avcodec_alloc_context3(codec);
    if (!input.codec || avcodec_parameters_to_context(input.codec, input.format->streams[stream]->codecpar) < 0
        || avcodec_open2(input.codec, codec, nullptr) < 0 || input.codec->sample_rate <= 0)
        return envelope;
    input.packet = av_packet_alloc();
    input.frame = av_frame_alloc();
    if (!input.packet || !input.frame)
        return envelope;

    const int sampleRate = input.codec->sample_rate;
    // A bucket is 10 ms: 480 frames at 48000 Hz, 441 at 44100 Hz. The limit of 21600 seconds stops
    // after six hours of sound.
    Buckets buckets(envelope, std::max(1, sampleRate / 100), qint64(sampleRate) * 21600);
    while (!buckets.full() && av_read_frame(input.format, input.packet) >= 0) {
        // A packet the decoder refuses is skipped, so damage costs its own sound and not the rest
        // of the file.
        if (input.packet->stream_index == stream && avcodec_send_packet(input.codec, input.packet) == 0)
            drain(input, buckets);
        av_packet_unref(input.packet);
    }
    // The null packet tells the decoder that the input has ended, so it gives out the frames it
    // still holds back.
    if (avcodec_send_packet(input.codec, nullptr) == 0)
        drain(input, buckets);
    buckets.finish();
    // Counted in buckets, so a partly filled last bucket counts as a whole one.
    envelope.duration = double(envelope.peak.size()) / envelope.rate;
    return envelope;
}

AudioAnalyzer* AudioAnalyzer::instance()
{
    // Never destroyed: background tasks may still report after main returns.
    static AudioAnalyzer* analyzer = new AudioAnalyzer;
    return analyzer;
}

QString AudioAnalyzer::cachePath(const QString& path)
{
    const QFileInfo info(path);
    // Size and modification time are part of the key, so a changed file gets another cache name
    // and its old envelope is not read for it.
    const QString key = info.absoluteFilePath() + u'|' + QString::number(info.size()) + u'|'
                        + QString::number(info.lastModified().toMSecsSinceEpoch());
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return envelopeFolder() + QString::fromLatin1(digest) + QStringLiteral(".env");
}

std::shared_ptr<const Envelope> AudioAnalyzer::envelope(const QString& path, bool synchronous)
{
    if (path.isEmpty())
        return nullptr;
    {
        QMutexLocker lock(&mutex);
        if (const auto known = envelopes.value(path))
            return known;
        if (!synchronous && pending.contains(path))
            return nullptr;
    }
    // Worked out between the two locks, because it asks the file system and other callers should
    // not wait for that.
    const QString cacheFile = cachePath(path);
    {
        QMutexLocker lock(&mutex);
        if (!synchronous) {
            // Another caller may have started the task meanwhile.
            if (pending.contains(path))
                return nullptr;
        }
        pending.insert(path);
    }
    // A synchronous caller does not wait for a background task on the same path; it does the work
    // itself, and whichever finishes last stores its result.
    if (synchronous)
        return compute(path, cacheFile);
    QThreadPool::globalInstance()->start([this, path, cacheFile] { compute(path, cacheFile); });
    return nullptr;
}

std::shared_ptr<const Envelope> AudioAnalyzer::compute(const QString& path, const QString& cacheFile)
{
    std::shared_ptr<const Envelope> result = readEnvelopeCache(cacheFile);
    if (!result) {
        auto made = std::make_shared<Envelope>(decodeEnvelope(path));
        // A file without usable sound is cached too, so it is not decoded again
        // while it stays as it is. A cache that cannot be written is skipped.
        QDir().mkpath(QFileInfo(cacheFile).absolutePath());
        writeEnvelopeCache(cacheFile, *made);
        result = std::move(made);
    }
    {
        // Storing the result and clearing the pending mark under one lock leaves no moment in
        // which the path is neither known nor pending.
        QMutexLocker lock(&mutex);
        envelopes.insert(path, result);
        pending.remove(path);
    }
    // Emitted after the result is stored and the mutex released: a directly connected slot runs on
    // this thread and may call envelope(), which locks the same mutex.
    Q_EMIT ready(path);
    return result;
}

// Null can mean no sound, an empty path or, without wait, an envelope still being made. A file
// that could not be decoded gives an empty envelope instead.
std::shared_ptr<const Envelope> assetEnvelope(const QJsonObject& document, const QString& assetId, bool wait)
{
    // An asset without sound is never handed to the analyser.
    const QJsonObject asset = assetById(document, assetId);
    if (!AssetView(asset).hasAudio())
        return nullptr;
    return AudioAnalyzer::instance()->envelope(AssetView(asset).path(), wait);
}

} // namespace Studio
