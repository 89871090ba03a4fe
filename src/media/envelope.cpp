/*
 * Turns a file's loudness outline into editing data and keeps that outline on disk. Time lookups,
 * the silence search and the beat estimate convert seconds to bucket numbers through the
 * envelope's rate, and read it without changing it. The cache reader and writer share one byte
 * layout, so the order of fields and the stream settings must be changed in both together. The
 * functions share no mutable state and can be called in any order.
 */
#include "media/envelope.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Studio {

namespace {

constexpr quint32 kCacheMagic = 0x5648454E; // "VHEN"
// The reader refuses every other number, so raising this makes existing cache files read as null.
constexpr quint32 kCacheVersion = 1;
// Every value of the lists is stored as a double.
constexpr qint64 kStoredValueBytes = 8;

float bucketAt(const QList<float>& values, double rate, double seconds)
{
    // At 100 buckets per second, 1.234 s falls in bucket 123. The range is checked while the index
    // is still a double: the negated test also catches NaN, and a huge time never reaches the
    // integer cast.
    const double index = std::floor(seconds * rate);
    if (!(index >= 0) || index >= double(values.size()))
        return 0.0f;
    return values.at(qsizetype(index));
}

} // namespace

float Envelope::peakAt(double seconds) const
{
    return bucketAt(peak, rate, seconds);
}

float Envelope::rmsAt(double seconds) const
{
    return bucketAt(rms, rate, seconds);
}

QList<QPair<double, double>> silenceRanges(const Envelope& envelope, double from, double to, double thresholdDb,
                                           double minSilence, double padding)
{
    QList<QPair<double, double>> ranges;
    const qsizetype count = std::min(envelope.peak.size(), envelope.rms.size());
    if (count == 0)
        return ranges;
    const double rate = envelope.rate;
    // Decibels to linear amplitude: -40 dB gives 0.01.
    const double threshold = std::pow(10.0, thresholdDb / 20.0);
    // Rounding outwards takes in buckets that the range only partly covers; close() trims the
    // times back to from and to.
    const qsizetype first = qsizetype(std::max(0.0, std::floor(from * rate)));
    const qsizetype end = qsizetype(std::min(double(count), std::ceil(to * rate)));

    // Turns the buckets from runStart up to, not including, index into a time range. With padding
    // 0.1 at rate 100, buckets 200 to 260 between sounds give 2.10 to 2.50 s.
    const auto close = [&](qsizetype runStart, qsizetype index, bool atRangeEnd) {
        double start = double(runStart) / rate;
        double stop = double(index) / rate;
        // The minimum applies to the whole quiet run, before padding shortens it.
        if (stop - start < minSilence)
            return;
        if (runStart > first)
            start += padding;
        if (!atRangeEnd)
            stop -= padding;
        start = std::max(start, from);
        stop = std::min(stop, to);
        // Also drops runs whose padding has moved the start past the stop.
        if (stop - start >= 0.05)
            ranges.append({start, stop});
    };

    qsizetype runStart = -1;
    for (qsizetype i = first; i < end; ++i) {
        if (envelope.rms.at(i) < threshold) {
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            close(runStart, i, false);
            runStart = -1;
        }
    }
    // A run still open at the end of the range has met no sound there, so its end gets no padding.
    if (runStart >= 0)
        close(runStart, end, true);
    return ranges;
}

QList<double> estimateBeats(const Envelope& envelope, double from, double to, double* bpm)
{
    // Set before the early returns, so the caller reads 0 whenever no tempo is found.
    if (bpm)
        *bpm = 0;
    QList<double> beats;
    const double rate = envelope.rate;
    const qsizetype count = envelope.rms.size();
    // Starts at bucket 1 at the earliest, because each rise reads the bucket before it.
    const qsizetype first = qsizetype(std::max(1.0, std::floor(from * rate)));
    const qsizetype last = qsizetype(std::min(double(count), std::ceil(to * rate)));
    const qsizetype n = last - first;
    if (n < qsizetype(rate * 4))
        return beats;

    // Onset strength: the rise of the log level from one bucket to the next,
    // above its mean.
    std::vector<double> onset(static_cast<size_t>(n));
    double sum = 0;
    for (qsizetype k = 0; k < n; ++k) {
        // The small offset keeps the logarithm finite for silent buckets.
        const double rise = std::log10(envelope.rms.at(first + k) + 0.0001)
                            - std::log10(envelope.rms.at(first + k - 1) + 0.0001);
        onset[size_t(k)] = std::max(0.0, rise);
        sum += onset[size_t(k)];
    }
    const double mean = sum / double(n);
    for (double& value : onset)
        value = std::max(0.0, value - mean);

    // The period: the autocorrelation lag between 180 and 60 beats per minute
    // that scores best under a log-normal preference for 120.
    const int minLag = int(std::floor(rate * 0.3333333333333333));
    const int maxLag = int(std::ceil(rate));
    std::vector<double> score(size_t(maxLag + 1), 0.0);
    int bestLag = -1;
    double bestScore = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double correlation = 0;
        for (qsizetype k = lag; k < n; ++k)
            correlation += onset[size_t(k)] * onset[size_t(k - lag)];
        // Distance from 120 beats per minute in octaves, scaled by 0.9. At rate 100, lag 50 is 120
        // and gets weight 1; lag 100 is 60, one octave off, and gets about 0.54.
        const double octaves = std::log2((rate * 60.0 / lag) / 120.0) / 0.9;
        const double prior = std::exp(-0.5 * octaves * octaves);
        // Dividing by the number of overlapping pairs keeps long lags, which have fewer,
        // comparable with short ones.
        score[size_t(lag)] = prior * correlation / double(std::max<qsizetype>(1, n - lag));
        if (score[size_t(lag)] > bestScore) {
            bestScore = score[size_t(lag)];
            bestLag = lag;
        }
    }
    // No lag scored above zero, as with a silent or constant outline.
    if (bestLag < 0)
        return beats;

    double period = bestLag;
    // Refines the lag to a fraction of a bucket at the peak of a parabola through three scores.
    // Scores 2, 4, 3 around lag 50 give 50.17. A lag at either edge lacks a scored neighbour and
    // stays whole.
    if (bestLag > minLag && bestLag < maxLag) {
        const double a = score[size_t(bestLag - 1)];
        const double b = score[size_t(bestLag)];
        const double c = score[size_t(bestLag + 1)];
        const double curvature = a - 2 * b + c;
        if (std::abs(curvature) > 1e-12)
            period = bestLag + 0.5 * (a - c) / curvature;
    }

    // The phase: the whole-bucket offset whose beat grid collects the most onset.
    int phase = 0;
    double bestPhaseSum = -1;
    const int phases = int(std::ceil(period));
    for (int p = 0; p < phases; ++p) {
        double phaseSum = 0;
        for (double t = p; t < double(n); t += period)
            phaseSum += onset[size_t(t)];
        // Starting from -1 lets offset 0 win even with a zero sum; on ties the earliest offset
        // stays.
        if (phaseSum > bestPhaseSum) {
            bestPhaseSum = phaseSum;
            phase = p;
        }
    }

    if (bpm)
        *bpm = rate * 60.0 / period;
    // Steps in fractional buckets, so rounding does not build up into drift along the beats.
    for (double t = phase; t < double(n); t += period)
        beats.append((double(first) + t) / rate);
    return beats;
}

std::shared_ptr<const Envelope> readEnvelopeCache(const QString& cacheFile)
{
    QFile file(cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QDataStream stream(&file);
    // Version and byte order fix the encoding whatever Qt version or machine runs this; they must
    // match the writer's.
    stream.setVersion(QDataStream::Qt_6_0);
    stream.setByteOrder(QDataStream::BigEndian);

    quint32 magic = 0;
    quint32 version = 0;
    auto envelope = std::make_shared<Envelope>();
    stream >> magic >> version >> envelope->rate >> envelope->duration;
    if (stream.status() != QDataStream::Ok || magic != kCacheMagic || version != kCacheVersion)
        return nullptr;

    // A count is believed only as far as the file still holds its values, so a
    // damaged file cannot ask for more memory than its own size.
    const auto readList = [&](QList<float>& values) {
        quint32 count = 0;
        stream >> count;
        // With 80 bytes left, a count above 10 is refused before anything is reserved.
        if (stream.status() != QDataStream::Ok || qint64(count) > (file.size() - file.pos()) / kStoredValueBytes)
            return false;
        values.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            double value = 0;
            stream >> value;
            values.append(float(value));
        }
        return stream.status() == QDataStream::Ok;
    };
    if (!readList(envelope->peak) || !readList(envelope->rms))
        return nullptr;
    // Both lists describe the same buckets, so their lengths must agree. The negated test rejects
    // a NaN rate as well as zero and negative ones.
    if (envelope->peak.size() != envelope->rms.size() || !(envelope->rate > 0))
        return nullptr;
    return envelope;
}

bool writeEnvelopeCache(const QString& cacheFile, const Envelope& envelope)
{
    QSaveFile file(cacheFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&file);
    stream.setVersion(QDataStream::Qt_6_0);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << kCacheMagic << kCacheVersion << envelope.rate << envelope.duration;
    for (const QList<float>* values : {&envelope.peak, &envelope.rms}) {
        stream << quint32(values->size());
        for (float value : *values)
            stream << double(value);
    }
    // Only commit() replaces the cache file; after a stream error it is not called, and the
    // previous file stays as it was.
    return stream.status() == QDataStream::Ok && file.commit();
}

} // namespace Studio
