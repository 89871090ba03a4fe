#pragma once

// The render worker's audio pass with its two-pass loudness normalisation,
// the loudness measurement runs and the job's loudness report
// "loudness.json". Runs ffmpeg through the job's process runner; no QObject.

#include "export/loudnorm.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Studio {

// The worker's audio pass: mixes the document's sound into the job folder,
// normalised in two passes when loudnorm is set and no stem is asked for.
// True with an empty mixPath when nothing in the document is audible.
bool renderJobAudio(const QJsonObject& document, const QString& jobFolder, QString* mixPath, QString* error,
                    bool loudnorm);

// Measures the first audio stream of file with loudnorm.
bool measureLoudness(const QString& file, const AudioDeliverySettings& targets, const QString& jobFolder,
                     LoudnessMeasurement* measurement, QString* error);

// How the delivered file's sound was written, so that the correcting pass can
// write it again from the same mix.
struct DeliverySound {
    QString mixPath;         // the normalised mix; empty: no correcting pass
    QStringList codec;       // the sound's codec arguments, "-c:a" first
    QStringList container;   // the delivery's own muxer options
    bool picture = false;    // the delivery carries a picture, copied unchanged
};

// Measures the delivered file again and completes "loudness.json" with the
// verdict; true at once when the job has no report. With sound.mixPath the
// figures are ffmpeg's ebur128 meter's, and when they miss the targets
// (loudnorm's dynamic mode undershoots, a codec lifts the peaks) one more
// pass applies the remaining gain through a true-peak limiter to the mix,
// writes the delivery again and meters it once more; "correction" records
// it. *miss receives what the final verdict still misses (empty when nothing).
bool remeasureLoudnessReport(const QString& deliveredFile, const QString& jobFolder, QString* error,
                             const DeliverySound& sound = {}, QString* miss = nullptr);

// Saves report, indented, as the job's "loudness.json" (all or nothing).
bool writeLoudnessReport(const QString& jobFolder, const QJsonObject& report, QString* error);

} // namespace Studio
