#pragma once

// The programme's sound as a list of audible stretches: which media file is
// heard when, how fast and in which direction, at which gain over time,
// through which per-clip filters and on which bus. The audio mix graph turns
// the list into one ffmpeg run. Pure: no QObject, nothing cached.

#include <QJsonObject>
#include <QList>
#include <QString>

namespace Studio {

// One audible stretch of one clip.
struct AudioSegment {
    QString path;             // the asset's file
    double outputStart = 0;   // output seconds at which it begins
    double sourceStart = 0;   // the smaller of its two source times
    double sourceDuration = 0; // source seconds read; the output length when frozen
    double speed = 1;         // sourceDuration / outputDuration; 1 when frozen
    QString volume;           // gain as an ffmpeg expression of t, 0 at the stretch's start
    bool music = false;
    double denoise = 0;
    QString filters;          // clipAudioFilters, possibly empty
    QString bus;
    double outputDuration = 0;
    bool reversed = false;
    bool frozen = false;      // a time-remap hold
    bool timeRemapped = false;
};

// A composition clip between "main" and the clip being collected.
struct EnclosingClip {
    QJsonObject clip;
    double outputStart = 0;     // output seconds at which the walked part begins
    double frameOffset = 0;     // its frames from the clip's start to that moment
    double framesPerSecond = 0; // its frames per output second
};

// Numbers in filter text: fixed notation with nine decimals, whatever the locale.
QString filterNumber(double value);

// Appends the segments of compositionId over its window [windowStart,
// windowEnd] (its own seconds), placed from outputStart with timeScale of its
// seconds per output second. Walks nested compositions up to 8 levels below
// "main" and stops once segments holds more than 4096 entries. audioAngleTrack
// (-1 for none) keeps only the audio clips of that track; bus, when not empty,
// overrides the tracks' own.
void collectAudioSegments(const QJsonObject& document, const QString& compositionId, double outputStart,
                          double timeScale, double windowStart, double windowEnd, QList<EnclosingClip> enclosing,
                          QList<AudioSegment>& segments, int depth, bool music, int audioAngleTrack,
                          const QString& bus);

// The clip's volume keys as a gain expression of t, with the clip-local frame
// startFrame + t * framesPerSecond; a constant without keys. The keys are
// chosen by a balanced tree of comparisons, so the expression's nesting grows
// with the logarithm of the key count and stays within ffmpeg's limit.
QString volumeExpression(const QJsonObject& clip, double startFrame, double framesPerSecond);

// The clip's voice enhancement, gate, de-esser, equaliser and compressor, then
// the track's pan, as comma-joined ffmpeg filters; empty when none applies.
QString clipAudioFilters(const QJsonObject& clip, double pan);

} // namespace Studio
