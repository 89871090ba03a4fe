/*
 * Turns ranges of source seconds into sorted, separate spans of timeline frames and does the sums
 * on such a list. cutSpans builds the list; the other functions take it as given. The counting
 * functions add span lengths without looking for overlap, so they need the merging that cutSpans
 * does last.
 */
#include "speech/cutspans.h"

#include "document/clipview.h"
#include "document/sourcerange.h"

#include <algorithm>
#include <cmath>

namespace Studio {

QList<FrameSpan> cutSpans(const QJsonObject& clip, const QList<QPair<double, double>>& ranges, double fps)
{
    const ClipView view(clip);
    const int start = view.start();
    const int end = start + view.duration();
    const auto frame = [&](double seconds) {
        return int(std::clamp(sourceTimeToFrame(clip, seconds, fps), double(start), double(end)));
    };
    QList<FrameSpan> spans;
    for (const auto& [a, b] : ranges) {
        if (!std::isfinite(a) || !std::isfinite(b) || !(a < b))
            continue;
        // Both ends are cut to whole frames the same way, so a range that lies inside one frame
        // gives an empty span and is dropped.
        const FrameSpan span{frame(a), frame(b)};
        if (span.to - span.from >= 1)
            spans.append(span);
    }
    std::sort(spans.begin(), spans.end(), [](const FrameSpan& x, const FrameSpan& y) {
        return x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    QList<FrameSpan> merged;
    for (const FrameSpan& span : spans) {
        // The test includes equality, so [10, 20) and [20, 30) become [10, 30). The max keeps the
        // longer end when a span lies inside the one before.
        if (!merged.isEmpty() && span.from <= merged.last().to)
            merged.last().to = std::max(merged.last().to, span.to);
        else
            merged.append(span);
    }
    return merged;
}

qint64 framesCutBefore(const QList<FrameSpan>& spans, qint64 frame)
{
    qint64 count = 0;
    for (const FrameSpan& span : spans)
        count += std::max<qint64>(0, std::min<qint64>(span.to, frame) - span.from);
    return count;
}

qint64 framesCut(const QList<FrameSpan>& spans)
{
    qint64 count = 0;
    for (const FrameSpan& span : spans)
        count += span.to - span.from;
    return count;
}

QList<FrameSpan> keptPieces(const QList<FrameSpan>& spans, int start, int duration)
{
    QList<FrameSpan> pieces;
    int position = start;
    for (const FrameSpan& span : spans) {
        // With start 0, duration 100 and spans [0, 10) and [40, 50), the pieces are [10, 40) and
        // [50, 100); no empty piece is made at 0.
        if (position < span.from)
            pieces.append({position, span.from});
        position = std::max(position, span.to);
    }
    if (position < start + duration)
        pieces.append({position, start + duration});
    return pieces;
}

} // namespace Studio
