#pragma once

// The render worker's audio pass and the loudness re-measurement of the
// delivered file. No QObject.

#include <QJsonObject>
#include <QString>

namespace Studio {

// The worker's audio pass: mixes the document's sound into the job folder
// (two passes of loudness normalisation when asked). True with an empty
// mixPath when nothing in the document is audible.
bool renderJobAudio(const QJsonObject& document, const QString& jobFolder, QString* mixPath, QString* error,
                    bool loudnorm);

// Measures the delivered file again and completes "loudness.json" with the
// verdict; true at once when the job has no report.
bool remeasureLoudnessReport(const QString& deliveredFile, const QString& jobFolder, QString* error);

} // namespace Studio
