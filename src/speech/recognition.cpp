/*
 * Turns a recogniser's JSON into timed segments and splits hesitation phrases off as segments of
 * their own. parseWhisperResult builds the maps that splitFillerPhrases later reads by the same
 * keys. The phrase tests work on normalised text, without punctuation, white space or "ー", so a
 * word matches however long it is drawn out. Word lists and patterns are local statics, built on
 * first use and only read after that.
 */
#include "speech/recognition.h"

#include "media/envelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

// These four are in seconds. The radius is how far a boundary may move each way in search of a
// quiet point.
constexpr double kSearchRadius = 0.3;
constexpr double kMinimumPiece = 0.05;
constexpr double kSearchStep = 0.01;
constexpr double kStopMargin = 0.01;

double milliseconds(const QJsonValue& value)
{
    // NaN marks a time that is missing or not a number. It survives the division and the offset,
    // so the isfinite tests in parseWhisperResult catch it; a default of 0 would pass for a real
    // time.
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

bool onlyReplacementCharacters(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QChar::ReplacementCharacter; });
}

struct Piece {
    QString text;
    int weight = 0;
    bool filler = false;
};

int phraseWeight(const QString& phrase)
{
    // At least 1, so a phrase that normalises to nothing still gets a share of the time and the
    // sum that splitFillerPhrases divides by is not zero.
    return std::max<int>(1, int(normalizeSpeechText(phrase).size()));
}

const QStringList& fillersLongestFirst()
{
    // Longest first by the form that is removed: ordered by the written form,
    // "あー" (removing "あ") went before "まあ", and "まあ" alone was no hesitation.
    static const QStringList words = [] {
        QStringList sorted;
        // Removing short words first would break longer ones: "えー" becomes "え", and taking that
        // out of "えと" would leave "と". Some words become equal here, such as "あの" and "あのー", which
        // does no harm.
        for (const QString& word : fillerWords())
            sorted << normalizeSpeechText(word);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return sorted;
    }();
    return words;
}

// The quietest sampled time of the envelope between from and to (inclusive),
// the first one on ties; fallback when the window is empty.
double quietestPoint(const Envelope& envelope, double from, double to, double fallback)
{
    if (from > to)
        return fallback;
    double best = 1e9;
    double at = fallback;
    for (int step = 0;; ++step) {
        // Computed from the step count, so rounding errors do not add up. The small tolerance
        // below keeps the sample that falls on the end of the window.
        const double t = from + step * kSearchStep;
        if (t > to + 1e-9)
            break;
        const double level = envelope.rmsAt(t);
        if (level < best) {
            best = level;
            at = t;
        }
    }
    return at;
}

} // namespace

const QStringList& fillerWords()
{
    static const QStringList words{"えー", "えーと", "えっと", "えーっと", "ええと", "ええ", "あー",   "あの", "あのー",
                                   "うーん", "うん", "まあ", "その",     "そのー", "なんか", "んー", "えと"};
    return words;
}

QVariantList parseWhisperResult(const QByteArray& json, double offsetSeconds, QString* error)
{
    // The program can split a character between tokens and still write the
    // pieces: read such bytes as U+FFFD rather than lose the whole file.
    const QByteArray valid = QString::fromUtf8(json).toUtf8();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(valid, &parseError);
    // A document whose top level is not an object gives an empty object here, so it fails the same
    // array test as one without the key.
    const QJsonValue transcription = document.object().value("transcription");
    if (parseError.error != QJsonParseError::NoError || !transcription.isArray()) {
        if (error)
            *error = QStringLiteral("文字起こしの結果を読み込めません");
        return {};
    }
    // Matches a text that is bracketed as a whole, such as "(拍手)", which describes a sound and is
    // not speech. The text is trimmed before the test, so outer spaces do not hide the brackets.
    static const QRegularExpression description(QStringLiteral("^[\\[（(【].*[\\]）)】]$"));
    QVariantList segments;
    const QJsonArray items = transcription.toArray();
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject offsets = item.value("offsets").toObject();
        const double start = milliseconds(offsets.value("from")) / 1000.0 + offsetSeconds;
        const double end = milliseconds(offsets.value("to")) / 1000.0 + offsetSeconds;
        const QString text = item.value("text").toString().trimmed();
        if (!std::isfinite(start) || !std::isfinite(end) || !(start < end) || text.isEmpty()
            || description.match(text).hasMatch())
            continue;
        QVariantList words;
        const QJsonArray tokens = item.value("tokens").toArray();
        for (const QJsonValue& tokenValue : tokens) {
            const QJsonObject token = tokenValue.toObject();
            const QString word = token.value("text").toString();
            if (word.isEmpty() || word.startsWith(QLatin1String("[_")) || onlyReplacementCharacters(word))
                continue;
            const QJsonObject times = token.value("offsets").toObject();
            const double from = milliseconds(times.value("from")) / 1000.0 + offsetSeconds;
            const double to = milliseconds(times.value("to")) / 1000.0 + offsetSeconds;
            if (!std::isfinite(from) || !std::isfinite(to))
                continue;
            // A token that ends before it starts is kept with no length: 2.5 to 2.4 becomes 2.5 to
            // 2.5. A segment with such times is dropped instead.
            words << QVariantMap{{"start", from}, {"end", std::max(to, from)}, {"text", word}};
        }
        QVariantMap segment{{"start", start}, {"end", end}, {"text", text}};
        if (!words.isEmpty())
            segment.insert("words", words);
        segments << segment;
    }
    return segments;
}

QString normalizeSpeechText(QString text)
{
    static const QRegularExpression marks(QStringLiteral("[、。,.！!？?\\s…〜ー]"));
    return text.remove(marks);
}

bool isFillerOnly(const QString& phrase)
{
    QString rest = normalizeSpeechText(phrase);
    // Tested before any word is removed, because afterwards an empty rest means success. For
    // example "あの、えーと" becomes "あのえと", loses "えと", then "あの", and counts as filler.
    if (rest.isEmpty())
        return false;
    for (const QString& word : fillersLongestFirst())
        rest.remove(word);
    return rest.isEmpty();
}

const QStringList& hesitationWords()
{
    static const QStringList words{"えー", "えーと", "えっと", "あー", "あの", "あのー", "えーっと",
                                   "うーん", "うん", "まあ", "その", "なんか", "ええと", "んー"};
    return words;
}

bool isHesitationOnly(const QString& sentence)
{
    static const QStringList removed = [] {
        QStringList sorted = hesitationWords();
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        // Stripping comes after the sort on purpose of the written order: doing it first would
        // change which sentences count.
        for (QString& word : sorted)
            word.remove(u'ー');
        return sorted;
    }();
    QString rest = normalizeSpeechText(sentence);
    for (const QString& word : removed)
        rest.remove(word);
    return rest.isEmpty();
}

QVariantList splitFillerPhrases(const QVariantList& segments, const Envelope* envelope)
{
    // A phrase is a run of text with the marks that close it: "えーと、今日は。" gives "えーと、" and "今日は。".
    static const QRegularExpression phrasePattern(QStringLiteral("[^、。,.！!？?…]+[、。,.！!？?…]*"));
    QVariantList out;
    for (const QVariant& value : segments) {
        const QVariantMap segment = value.toMap();
        const double start = segment.value("start").toDouble();
        const double end = segment.value("end").toDouble();
        const QString text = segment.value("text").toString();

        QStringList phrases;
        auto matches = phrasePattern.globalMatch(text);
        while (matches.hasNext())
            phrases << matches.next().captured();
        const bool anyFiller = std::any_of(phrases.begin(), phrases.end(), &isFillerOnly);
        // Such a segment passes through unchanged, with its "words". The pieces made below carry
        // only start, end and text.
        if (phrases.size() < 2 || !anyFiller) {
            out << segment;
            continue;
        }

        QList<Piece> pieces;
        for (const QString& phrase : phrases) {
            const bool filler = isFillerOnly(phrase);
            // Plain phrases in a row are joined, so each boundary has a filler on at least one
            // side. Fillers in a row stay separate pieces.
            if (!filler && !pieces.isEmpty() && !pieces.last().filler) {
                pieces.last().text += phrase;
                pieces.last().weight += phraseWeight(phrase);
            } else {
                pieces << Piece{phrase, phraseWeight(phrase), filler};
            }
        }
        int sum = 0;
        for (const Piece& piece : pieces)
            sum += piece.weight;

        double cursor = start;
        int cumulative = 0;
        QString lastText;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const bool last = i == pieces.size() - 1;
            cumulative += pieces.at(i).weight;
            // Time is shared out by weight. For "えーと、今日は晴れです。" from 0 to 9 s the weights are 2 and
            // 7, so the boundary is first put at 2 s and the envelope is searched from 1.7 to 2.3
            // s.
            double boundary = last ? end : start + (end - start) * cumulative / sum;
            if (!last && envelope) {
                // The window is also held 0.05 s clear of the piece's start and the segment's end.
                // Where that leaves no window, the boundary by weight is used.
                boundary = quietestPoint(*envelope, std::max(boundary - kSearchRadius, cursor + kMinimumPiece),
                                         std::min(end - kMinimumPiece, boundary + kSearchRadius), boundary);
            }
            // The end of the segment wins over the minimum length: in a segment of 0.04 s the
            // first piece ends at 0.04 and takes all the text.
            const double pieceEnd = std::min(std::max(cursor + kMinimumPiece, boundary), end);
            // Kept untrimmed, so spaces between phrases survive if later pieces are joined on
            // below.
            lastText = pieces.at(i).text;
            out << QVariantMap{{"start", cursor}, {"end", pieceEnd}, {"text", lastText.trimmed()}};
            cursor = pieceEnd;
            // The last piece ends exactly at end and comes through here too, with nothing left to
            // join.
            if (cursor >= end - kStopMargin) {
                // No time is left for the rest: their words join the last piece.
                for (qsizetype rest = i + 1; rest < pieces.size(); ++rest)
                    lastText += pieces.at(rest).text;
                QVariantMap merged = out.last().toMap();
                merged.insert("text", lastText.trimmed());
                out.last() = merged;
                break;
            }
        }
    }
    return out;
}

} // namespace Studio
