#pragma once

// Cutting clips at a frame, and keeping what a clip counts from its start in
// place when the start moves. Pure.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace Studio {

struct ClipPieces {
    QJsonObject left;
    QJsonObject right;
};

// Cuts clip at the timeline frame (strictly inside it) at fps. The left piece
// keeps the id, the link and the in transition and ends at the frame; the right
// piece gets a new id, the rest of the length, the source and animation time
// where the cut is, and the out transition. A right piece takes the new link id
// that newLinks holds for the clip's "linkId", made there on first use, so the
// right pieces of a linked pair cut together stay a pair. Both pieces' motion
// tracks are narrowed to their spans.
ClipPieces cutClip(const QJsonObject& clip, int frame, double fps, QHash<QString, QString>& newLinks);

// Cuts every clip on one of tracks that the frame lies strictly inside: the
// left piece stays in its place, the right piece is appended. Clips appended by
// the call are not cut again.
void splitClipsAt(QJsonArray& clips, const QSet<int>& tracks, int frame, double fps);

// Moves every animation key of the clip (parameter keys, time-remap points and
// mask shape keys) later by frames.
void delayClipKeys(QJsonObject& clip, int frames);

// The clip's start moved later by frames: the karaoke words, counted from the
// start, move earlier by as much so each stays on its spoken word.
void shiftKaraokeWords(QJsonObject& clip, int frames);

} // namespace Studio
