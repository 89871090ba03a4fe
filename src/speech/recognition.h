#pragma once

// The recognition program's result as timed sentences, and the hesitation
// phrases split off them. Pure functions, safe on any thread. No QObject.
//
// A recognised segment is a QVariantMap {"start", "end" (source seconds,
// end > start), "text" (trimmed, not empty)} with "words" (a list of
// {"start", "end", "text"}) when at least one token was kept.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Studio {

struct Envelope;

// The 17 hesitation words, in their fixed order.
const QStringList& fillerWords();

// The segments of a "result.json", offset by offsetSeconds; empty with error
// set when the file is not a result. Bytes that are not UTF-8 (the program may
// split a character between tokens) are read as U+FFFD, and a token made only
// of those is dropped.
QVariantList parseWhisperResult(const QByteArray& json, double offsetSeconds, QString* error);
// text without speech punctuation, white space, "〜" and "ー".
QString normalizeSpeechText(QString text);
// A phrase made only of hesitation words (and punctuation); never an empty one.
bool isFillerOnly(const QString& phrase);
// The transcript panel's 14 hesitation words, in their fixed order.
const QStringList& hesitationWords();
// The transcript panel's test of a sentence made only of hesitation words: the
// words taken longest first by their written form, each without "ー". Unlike
// isFillerOnly, a sentence of punctuation alone counts, and "まあ" alone does
// not ("あー" takes its "あ" first).
bool isHesitationOnly(const QString& sentence);
// Each segment that holds a hesitation phrase among other phrases becomes
// pieces split at the quietest point of the envelope (when given) near where
// the text's weight puts each boundary.
QVariantList splitFillerPhrases(const QVariantList& segments, const Envelope* envelope);

} // namespace Studio
