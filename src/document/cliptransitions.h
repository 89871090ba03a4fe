#pragma once

// What a clip's transition edges, text animation and auto-reframe do to its
// sample at one frame: the last stage of the per-frame clip sampler. Pure: no
// project header; it reads only the document and clip it is given.

#include "document/transitionnames.h"

#include <QJsonObject>
#include <QVariantMap>

namespace Studio {

// Raw progress of one transition edge at a clip-local frame (frame - "start"):
// an in edge of n frames runs from 1/n on the clip's first frame to 1, an out
// edge from 1 down to 1/n on its last frame; -1 when the edge is not active or
// its "frames" is not above 0.
double transitionProgress(const QJsonObject& transition, double localFrame, int clipDuration, bool inEdge);

// Applies the clip's transition edges, then (text clips) its text animation,
// writes the seven shader entries "wipeA", "wipeB", "wipeDir", "irisR",
// "clockA", "glitch" and "flash" (neutral when nothing acts), then (video clips
// with "reframe") moves "x" and "y" to keep the tracked subject centred.
void applyClipTransitions(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& values);

} // namespace Studio
