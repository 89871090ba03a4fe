#pragma once

// SubRip (".srt") subtitle files: their text and their timed cues. Pure: no
// project header; safe on any thread.

#include <QByteArray>
#include <QList>
#include <QRegularExpressionMatch>
#include <QString>

namespace Studio {

// The four captures from first on, read as whole hours, minutes, seconds and
// milliseconds: hours x 3600 + minutes x 60 + seconds + milliseconds / 1000.
double srtTimeToSeconds(const QRegularExpressionMatch& match, int first);

// A subtitle file's bytes as text. A byte order mark names the encoding;
// without one the bytes are UTF-8, or, when they are not valid UTF-8, the
// Japanese Windows code page (CP932), in which such files were written. A
// leading U+FEFF goes, and every line ends in "\n".
QString decodeSubtitleText(const QByteArray& bytes);

struct SrtCue {
    double start = 0; // seconds
    double end = 0;   // seconds, after start
    QString text;     // trimmed
};

// The cues of a subtitle text in file order: blocks separated by blank lines,
// each with a timing line "h:mm:ss,mmm --> h:mm:ss,mmm" ("." also separates the
// milliseconds) somewhere in it; the text is what follows the timing, without
// the position or settings some programs write after the end time. A block
// without a timing after a cue is more of its text (a blank line inside the
// cue), before any cue it is left out; cues that do not end after they start
// are left out.
QList<SrtCue> readSrtCues(const QString& text);

} // namespace Studio
