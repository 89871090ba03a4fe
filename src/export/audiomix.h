#pragma once

// The programme's audio mix as one ffmpeg run: one input per audible stretch,
// a filter graph (in a script file of the work folder) that trims, retimes,
// reverses, filters, envelopes and places each stretch, sums them into the
// dialogue, effects and music buses, ducks music under dialogue, optionally
// keeps one bus as a stem, and ends in the master chain. The caller starts the
// process. Pure apart from writing the script file; no QObject.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Studio {

// The mix of document's composition "main" into workFolder/"audio.wav": on
// success *arguments is replaced by ffmpeg's argument list and *wavPath set;
// true with an empty *wavPath when nothing is audible (no file is written).
// loudnorm adds the delivery's one-pass loudness normalisation to the master;
// floatOutput writes 32-bit float PCM whatever the delivery's bits. On failure
// *error holds the reason and *arguments is untouched.
bool buildAudioMixCommand(const QJsonObject& document, const QString& workFolder, bool loudnorm,
                          QStringList* arguments, QString* wavPath, QString* error, bool floatOutput = false);

// One graph line summing inputs into output: "anull" for one input, an amix
// without normalisation for more.
QString busMixLine(const QStringList& inputs, const QString& output);

} // namespace Studio
