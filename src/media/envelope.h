#pragma once

// Audio envelopes: the loudness outline of a file, a peak and an RMS value for
// every hundredth of a second, with the analyses that read them and the disk
// cache format that keeps them. Pure: no QObject, safe on any thread.

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace Studio {

// Never changed once built; shared read-only between threads.
struct Envelope {
    double rate = 100.0;   // buckets per second
    double duration = 0.0; // seconds covered: buckets / rate
    QList<float> peak;     // per bucket, the largest absolute sample over all channels
    QList<float> rms;      // per bucket, the root of the mean power over channels

    // The bucket under a time; 0 outside the envelope.
    float peakAt(double seconds) const;
    float rmsAt(double seconds) const;
};

// The quiet stretches between from and to (seconds) whose RMS stays below
// thresholdDb for at least minSilence seconds, as (start, end) pairs. A
// stretch bounded by sound keeps padding seconds of that sound on each side;
// an edge of the range stays where it is. Stretches under 0.05 s are dropped.
QList<QPair<double, double>> silenceRanges(const Envelope& envelope, double from, double to, double thresholdDb,
                                           double minSilence, double padding);

// Beat times (seconds) between from and to from the onsets of the RMS outline,
// with a preference for 120 beats per minute; the tempo goes to *bpm when
// given (0 when nothing was found). Ranges under four seconds find nothing.
QList<double> estimateBeats(const Envelope& envelope, double from, double to, double* bpm);

// The cache file format: magic "VHEN", version 1, rate, duration, then the
// peak and RMS lists, big-endian through QDataStream (Qt 6.0) with every value
// as a double. Null for a file that is missing, damaged or of another kind.
std::shared_ptr<const Envelope> readEnvelopeCache(const QString& cacheFile);
// Written through QSaveFile, so a reader never sees half a file.
bool writeEnvelopeCache(const QString& cacheFile, const Envelope& envelope);

} // namespace Studio
