#pragma once

// The arithmetic of source-range cuts: which timeline frames of a clip a list
// of source ranges removes, what survives, and how far later material moves
// left to close the gaps. Pure.

#include <QJsonObject>
#include <QList>
#include <QPair>

namespace Studio {

// A half-open span [from, to) of timeline frames.
struct FrameSpan {
    int from = 0;
    int to = 0;
    bool operator==(const FrameSpan& other) const { return from == other.from && to == other.to; }
};

// The spans of clip that the source ranges (seconds of its media) cover at
// fps: each end mapped to its frame and held inside the clip, spans shorter
// than a frame and ranges that are not finite or not increasing left out,
// sorted, and touching or overlapping spans merged.
QList<FrameSpan> cutSpans(const QJsonObject& clip, const QList<QPair<double, double>>& ranges, double fps);

// The cut frames before frame: what a clip starting there moves left.
qint64 framesCutBefore(const QList<FrameSpan>& spans, qint64 frame);

// The cut frames in total.
qint64 framesCut(const QList<FrameSpan>& spans);

// What survives of [start, start + duration) between the spans, in order.
QList<FrameSpan> keptPieces(const QList<FrameSpan>& spans, int start, int duration);

} // namespace Studio
