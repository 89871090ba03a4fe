#pragma once

// How timed words become caption clips: the word groups of the word-by-word
// style and the character counts of karaoke highlighting. Pure: no project
// header. Times are timeline frames.

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantList>

namespace Studio {

// Unicode code points of text: a character made of two UTF-16 units counts once.
qsizetype codePointCount(const QString& text);

// The "words" of a karaoke caption starting at clipStart over a sentence's
// text: [start − clipStart, end − clipStart, characters] for every word with
// text, the characters counted in code points of its trimmed text; the last
// entry also takes what no word carries (spaces, punctuation), so the counts
// cover the whole text. Empty when no word has any text. words: maps with
// "start", "end" and "text".
QJsonArray karaokeWords(const QString& text, const QVariantList& words, int clipStart);

// One caption of the word-by-word style.
struct WordGroup {
    int start = 0;
    int end = 0;
    QString text; // trimmed, never empty
};

// Words joined in speaking order until a group holds at least two characters
// (UTF-16 units of its trimmed text) over at least round(fps × 0.25) frames;
// a group's end is the latest word end seen so far in the sentence. What is
// left at the end makes a last group unless it is only white space.
QList<WordGroup> wordGroups(const QVariantList& words, double fps);

} // namespace Studio
