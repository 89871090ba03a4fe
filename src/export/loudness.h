#pragma once

// The render worker's audio pass with its two-pass loudness normalisation,
// the loudness measurement runs and the job's loudness report
// "loudness.json". Runs ffmpeg through the job's process runner; no QObject.

#include "export/loudnorm.h"

#include <QJsonObject>
#include <QString>

namespace Studio {

// The worker's audio pass: mixes the document's sound into the job folder,
// normalised in two passes when loudnorm is set and no stem is asked for.
// True with an empty mixPath when nothing in the document is audible.
bool renderJobAudio(const QJsonObject& document, const QString& jobFolder, QString* mixPath, QString* error,
                    bool loudnorm);

// Measures the first audio stream of file with loudnorm.
bool measureLoudness(const QString& file, const AudioDeliverySettings& targets, const QString& jobFolder,
                     LoudnessMeasurement* measurement, QString* error);

// Measures the delivered file again and completes "loudness.json" with the
// verdict; true at once when the job has no report.
bool remeasureLoudnessReport(const QString& deliveredFile, const QString& jobFolder, QString* error);

// Saves report, indented, as the job's "loudness.json" (all or nothing).
bool writeLoudnessReport(const QString& jobFolder, const QJsonObject& report, QString* error);

} // namespace Studio
