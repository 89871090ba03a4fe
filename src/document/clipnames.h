#pragma once

// Names the timeline gives the clips and compositions it makes. Pure.

#include <QString>

namespace Studio {

// A copy's name: the name followed by " コピー".
QString copyName(const QString& name);

// The first units UTF-16 units of text, one fewer when the last would cut a
// character made of two units (an emoji) in half.
QString leftWhole(const QString& text, qsizetype units);

// A title's name: the first 30 characters of its text, one fewer when the
// 30th would cut a character made of two UTF-16 units (an emoji) in half.
QString nameFromText(const QString& text);

// The linked sound clip of a video clip: its name followed by "（音声）".
QString separatedAudioName(const QString& videoName);

// A composition gathered from clips: the template clip's name followed by " 合成".
QString gatheredCompositionName(const QString& clipName);

} // namespace Studio
