/*
 * Turns loosely typed sentences into the records kept on an asset. Each entry has its times read,
 * checked and rounded, its text trimmed and its words filtered; one that fails is dropped without
 * a message and the rest go on. Sorting comes last, so the input may be in any order.
 */
#include "speech/transcriptrecords.h"

#include <QJsonObject>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace Studio {
namespace {

// Text beyond these lengths is cut off and further words are ignored; the sentence itself is not
// refused.
constexpr int kMaxSentenceText = 2000;
constexpr int kMaxWords = 400;
constexpr int kMaxWordText = 100;
// Stored times count whole milliseconds in 32 signed bits.
constexpr double kMillisecondLimit = 2147483648.0;

// The whole milliseconds of seconds, halves away from zero; none when they do
// not fit the stored count.
std::optional<double> milliseconds(double seconds)
{
    // 0.0625 seconds gives 62.5 and so 63. The check is on the product because a huge but finite
    // number of seconds can overflow to infinity here.
    const double count = std::round(seconds * 1000);
    if (!std::isfinite(count) || std::abs(count) >= kMillisecondLimit)
        return std::nullopt;
    return count;
}

// The long name wins whenever its key is present, even with an unusable value; the short one is
// read only when the long one is absent.
QVariant firstOf(const QVariantMap& map, const char* name, const char* shortName)
{
    const auto found = map.constFind(QLatin1String(name));
    return found != map.constEnd() ? *found : map.value(QLatin1String(shortName));
}

// Unreadable values become 0. A sentence without a start thus begins at 0, while one without an
// end fails the test that it ends after it starts.
double number(const QVariant& value)
{
    bool ok = false;
    const double read = value.toDouble(&ok);
    return ok ? read : 0;
}

QJsonArray words(const QVariantList& input)
{
    QJsonArray kept;
    // The limit applies before filtering, so dropped words use up places too.
    const qsizetype count = std::min<qsizetype>(input.size(), kMaxWords);
    for (qsizetype i = 0; i < count; ++i) {
        const QVariantMap word = input.at(i).toMap();
        bool startOk = false;
        bool endOk = false;
        const double start = word.value("start").toDouble(&startOk);
        const double end = word.value("end").toDouble(&endOk);
        const QString text = word.value("text").toString().left(kMaxWordText);
        // Stricter than for sentences: an unreadable time drops the word instead of counting as 0.
        // A word may start and end at the same time.
        if (!startOk || !endOk || !std::isfinite(start) || !std::isfinite(end) || start > end || text.isEmpty())
            continue;
        const auto from = milliseconds(start);
        const auto to = milliseconds(end);
        if (!from || !to)
            continue;
        kept.append(QJsonArray{*from / 1000, *to / 1000, text});
    }
    return kept;
}

} // namespace

QJsonArray transcriptFromSegments(const QVariantList& segments)
{
    struct Kept {
        double start;
        QJsonObject segment;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(segments.size()));
    for (const QVariant& entry : segments) {
        const QVariantMap map = entry.toMap();
        const double start = number(firstOf(map, "start", "s"));
        const double end = number(firstOf(map, "end", "e"));
        const QString text = firstOf(map, "text", "t").toString().trimmed();
        if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || !(start < end) || text.isEmpty())
            continue;
        const auto from = milliseconds(start);
        auto to = milliseconds(end);
        if (!from || !to)
            continue;
        // Less than half a millisecond long: the sentence keeps its text and
        // ends on the next millisecond, as the stored record must end after it starts.
        if (*to <= *from) {
            if (*from + 1 >= kMillisecondLimit)
                continue;
            // A sentence from 1.0001 to 1.0004 rounds to 1000 at both ends and is stored as 1 to
            // 1.001.
            to = *from + 1;
        }
        QJsonObject segment{{"s", *from / 1000}, {"e", *to / 1000}, {"t", text.left(kMaxSentenceText)}};
        const QJsonArray spoken = words(map.value("words").toList());
        if (!spoken.isEmpty())
            segment.insert("w", spoken);
        kept.push_back({*from, segment});
    }
    // Compares the rounded starts, the same values that are stored.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.start < b.start; });
    QJsonArray transcript;
    for (const Kept& segment : kept)
        transcript.append(segment.segment);
    return transcript;
}

} // namespace Studio
