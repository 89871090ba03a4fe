#pragma once

// The rules of the media tasks over document records: which clips carry
// analysis data, how far an asset's uses reach into its source, what a frozen
// clip keeps, and how scene cuts become frames, markers and clip pieces. Pure:
// no QObject header.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace Studio {

// Whether a clip carries analysis data that a retimed or frozen copy would no
// longer match: a non-empty "motionTracks" list, or any of the keys "removal",
// "matteId", "follow" and "reframe" (whatever their value).
bool usesAnalysis(const QJsonObject& clip);

// The latest source second any clip of any composition of document showing
// assetId needs: the source time at each clip's first frame and at both ends
// of each of its time-remap pieces. 0 when no clip shows the asset.
double latestSourceUse(const QJsonObject& document, const QString& assetId, double fps);

// The timeline frame a freeze takes for the playhead: the clip's frame under
// it, or its first or last frame when the playhead lies before or after it.
int freezeFrameFor(const QJsonObject& clip, int playhead);

// The clip shown as the still of assetId for its whole length: an image from
// source 0 at speed 1, without time remap, link, separated sound or analysis data.
QJsonObject frozenClip(QJsonObject clip, const QString& assetId);

// The cut frames in ffmpeg's scene log: every "pts_time:<seconds>" (seconds
// from the clip's first source frame) mapped to the timeline through the clip's
// start and speed at fps, keeping only cuts that leave every piece at least
// two frames long. Ascending as reported.
QList<int> sceneCutFrames(const QString& log, int start, double speed, int duration, double fps);

// markers with a scene marker at each frame, stably sorted by frame (a marker
// without one sorts as 0), so new markers follow those already on a frame.
QJsonArray withSceneMarkers(const QJsonArray& markers, const QList<int>& frames);

// clips with each clip named in ids cut at every frame strictly inside it
// (ascending frames). The left piece keeps the clip's id and place in the list,
// the right piece follows it with a new id, its source and animation time at
// the cut, and for a linked clip a new link id shared by the right pieces cut
// at the same frame. Both pieces' motion tracks are narrowed to their spans.
QJsonArray splitAtSceneCuts(const QJsonArray& clips, const QStringList& ids, const QList<int>& frames, double fps);

} // namespace Studio
