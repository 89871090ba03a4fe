#pragma once

// A clip's window on its source: where it lies on the timeline, how much spare
// source it has before and after (its handles), its touching neighbours, and
// the one way the advanced trims rewrite a window. Pure: no project header.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace Studio {

// The handle of a clip that is not limited by its source (titles, images, ...).
constexpr int kUnlimitedHandleFrames = 1000000;

// The index of the first clip whose "id" is id; -1 when none has it.
qsizetype clipIndex(const QJsonArray& clips, const QString& id);

// The first frame after the clip; wide, so no sum of two read values wraps.
qint64 clipEnd(const QJsonObject& clip);

// A "video" or "audio" clip: one whose window is limited by its media.
bool isMediaClip(const QJsonObject& clip);

// Whole frames of unused source before a media clip at fps.
int headHandleFrames(const QJsonObject& clip, double fps);

// Whole frames of unused source after a media clip without a time remap, from
// its asset's length in the document.
int tailHandleFrames(const QJsonObject& document, const QJsonObject& clip, double fps);

// The first other clip on the clip's track that touches it exactly: ending
// where it starts (before) or starting where it ends; -1 when none does.
qsizetype adjacentClip(const QJsonArray& clips, const QJsonObject& clip, bool before);

// Gives the clip at index the window (newStart, newDuration, newSourceIn) and,
// when partner names a clip of the array, moves that clip by the same amounts
// (its source at its own speed). Each keeps its animation keys where they were
// on the timeline: the offset follows the start, and where it would fall below
// 0 the keys move later instead.
void applyClipWindow(QJsonArray& clips, qsizetype index, int newStart, int newDuration, double newSourceIn,
                     const QJsonObject& partner);

} // namespace Studio
