/*
 * Turns timed words into caption data in two ways: character counts for karaoke highlighting, or
 * short groups for word-by-word captions. Both keep the order of the input and don't sort it.
 */
#include "speech/captionlayout.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

int frameOf(const QVariantMap& word, const char* key)
{
    return int(std::lround(word.value(QLatin1String(key)).toDouble()));
}

} // namespace

qsizetype codePointCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is stepped over as one character; an unpaired surrogate still counts as
        // one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QJsonArray karaokeWords(const QString& text, const QVariantList& words, int clipStart)
{
    QJsonArray entries;
    qsizetype sum = 0;
    for (const QVariant& value : words) {
        const QVariantMap word = value.toMap();
        const qsizetype count = codePointCount(word.value("text").toString().trimmed());
        if (count < 1)
            continue;
        entries.append(QJsonArray{frameOf(word, "start") - clipStart, frameOf(word, "end") - clipStart, qint64(count)});
        sum += count;
    }
    if (entries.isEmpty())
        return entries;
    QJsonArray last = entries.last().toArray();
    // For the text "Hello, you." with the words "Hello" and "you", the counts are 5 and 3 but the
    // text has 11 characters, so the last becomes 3 + (11 - 8) = 6. If the words hold more
    // characters than the text, the result stops at 1, the least that clip validation accepts.
    last[2] = std::max<qint64>(1, last.at(2).toInteger() + qint64(codePointCount(text) - sum));
    entries[entries.size() - 1] = last;
    return entries;
}

QList<WordGroup> wordGroups(const QVariantList& words, double fps)
{
    // At 30 fps this is round(7.5) = 8 frames.
    const int minimumSpan = int(std::round(fps * 0.25));
    QList<WordGroup> groups;
    WordGroup group;
    bool open = false;
    int latestEnd = 0;
    bool anyEnd = false;
    for (const QVariant& value : words) {
        const QVariantMap word = value.toMap();
        if (!open) {
            group = WordGroup{frameOf(word, "start"), 0, {}};
            open = true;
        }
        group.text += word.value("text").toString();
        // The first word sets the value directly, so a negative end isn't raised to the initial 0.
        // The maximum carries over between groups.
        latestEnd = anyEnd ? std::max(latestEnd, frameOf(word, "end")) : frameOf(word, "end");
        anyEnd = true;
        group.end = latestEnd;
        // Both conditions must hold, so a long single character waits for the next word, as does a
        // short pair.
        if (group.text.trimmed().size() >= 2 && group.end - group.start >= minimumSpan) {
            group.text = group.text.trimmed();
            groups.append(group);
            open = false;
        }
    }
    if (open && !group.text.trimmed().isEmpty()) {
        group.text = group.text.trimmed();
        groups.append(group);
    }
    return groups;
}

} // namespace Studio
