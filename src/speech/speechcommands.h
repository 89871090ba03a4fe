#pragma once

// The command lines of a transcription: the sound taken out with ffmpeg and
// the recognition program's run, and what its output says on failure. Pure:
// no QObject header.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace Studio {

// The whole media file as mono 16 kHz 16-bit PCM WAV at output; ffmpeg
// prints errors only.
QStringList audioExtractionArguments(const QString& media, const QString& output);

struct RecognitionRun {
    QString model;      // the speech model's path
    QString voiceModel; // the voice-activity model's path
    QString audio;      // the WAV file
    QString output;     // the result's path without ".json"
    QString language;   // "auto" or 2 to 3 lower-case letters
    int threads = 1;
    bool translate = false; // into English
};

// Full JSON output, progress printing and voice activity detection; a
// Japanese transcription adds an initial prompt of hesitation words, a
// translation "-tr" and no prompt.
QStringList recognitionArguments(const RecognitionRun& run);
// base with the program's folder first on the shared-library search path
// (Linux releases carry their own libraries beside the program); for the
// recognition program alone, never for the editor.
QProcessEnvironment recognitionEnvironment(QProcessEnvironment base, const QString& programFolder);
// One less than the machine's threads, at least 1, at most 16.
int recognitionThreads(int idealThreadCount);
// Appends output to a child's output tail; past 1 MiB only its last 64 KiB stay.
void appendOutputTail(QByteArray& tail, const QByteArray& output);
// The last line of a child's output, trimmed and cut to 200 characters;
// trailing line breaks do not count as a line.
QString lastOutputLine(const QByteArray& output);

} // namespace Studio
