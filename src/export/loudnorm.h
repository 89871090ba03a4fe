#pragma once

// ffmpeg's loudnorm filter as the loudness passes use it: the measurement's
// command line, the filter texts of both passes, the reader of the JSON block
// it prints, and the verdict on a delivered file against the targets. Pure:
// no QObject, no process.

#include "document/deliverysettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace Studio {

// One measurement of one audio stream: loudnorm's printed object kept whole,
// and the numbers read from it (LUFS, dBTP, LU, LUFS, LU).
struct LoudnessMeasurement {
    QJsonObject raw;
    double inputI = 0;
    double inputTp = 0;
    double inputLra = 0;
    double inputThresh = 0;
    double targetOffset = 0;

    // Whether the measured values are within what loudnorm's linear pass
    // accepts as its measured_* options.
    bool fitsLinearPass() const;
};

// "loudnorm=I=...:TP=...:LRA=..." with six decimals.
QString loudnormFilter(const AudioDeliverySettings& targets);

// The measurement run of file's first audio stream, its report on the log.
QStringList loudnormMeasureArguments(const QString& file, const AudioDeliverySettings& targets);

// The second pass's filter: linear with the measured values when they fit,
// dynamic otherwise, then back to the delivery rate; empty when the first
// measurement found nothing to normalise (an infinite loudness or peak).
QString loudnormSecondPassFilter(const AudioDeliverySettings& targets, const LoudnessMeasurement& first);

// A number of loudnorm's report: a JSON number, or a text holding one (with
// allowInfinity, also "-inf", "inf" and "+inf"). *out is written only on success.
bool loudnormNumber(const QJsonValue& value, double* out, bool allowInfinity);

// The last loudnorm block with "input_i" in the last 64000 bytes of ffmpeg's
// output, with every number readable and within loudnorm's ranges.
bool parseLoudnormJson(const QByteArray& output, LoudnessMeasurement* measurement, QString* error);

// The verdict on a delivered file: "unmeasurable" when its loudness or peak
// is infinite, else "withinTolerance" or "warning" with the three checks.
QJsonObject loudnessAssessment(const AudioDeliverySettings& targets, const LoudnessMeasurement& delivered);

// The measurement run of file's first audio stream by ffmpeg's ebur128 meter
// (ITU-R BS.1770 with true peak), its summary on the log.
QStringList ebur128MeasureArguments(const QString& file);

// The meter's summary: integrated loudness, loudness range and true peak as a
// measurement (raw {"meter": "ebur128", "input_i", "input_tp", "input_lra"},
// texts with two decimals as loudnorm prints them; an integrated loudness of
// -70 LUFS, nothing above the gate, and a peak of "-inf" read as -infinity).
bool parseEbur128Summary(const QByteArray& output, LoudnessMeasurement* measurement, QString* error);

// Whether a delivered file is worth one more pass: its loudness more than 0.3
// LU off the target or its true peak read at the limit or above it (false
// when either is infinite).
bool loudnessNeedsCorrection(const AudioDeliverySettings& targets, const LoudnessMeasurement& delivered);

// The correcting pass's filter: gainDb of gain, then a limiter at ceiling
// dBTP working at four times 48 kHz so that it catches the peaks between
// samples, back at the delivery rate.
QString loudnessCorrectionFilter(const AudioDeliverySettings& targets, double gainDb, double ceiling);

// What a verdict that is not within tolerance names for the job's status:
// each figure that misses, against its target; empty when nothing misses.
QString loudnessMissText(const AudioDeliverySettings& targets, const LoudnessMeasurement& delivered,
                         const QJsonObject& assessment);

} // namespace Studio
