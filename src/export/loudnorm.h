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

} // namespace Studio
