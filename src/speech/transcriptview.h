#pragma once

// The transcript view: an asset's transcript laid over the current
// composition. One clip is followed; every clip that shows the same asset the
// same way (same type, no time remap) takes the sentences it holds most of,
// each as a row with its timeline frames. Pure: computed afresh on every call.

#include <QJsonObject>
#include <QVariantMap>

namespace Studio {

// Whether clip is a video or audio clip without a time remap whose asset has
// a transcript.
bool isTranscriptClip(const QJsonObject& document, const QJsonObject& clip);

// {clipId, assetId, assetName, rows, cut, total, hasMedia} for the selected
// clip (or the composition's first transcript clip); {rows: [], hasMedia:
// false} when there is nothing to follow. Each row is {row, start, end, text,
// clipId, s, e, track} with "words" [{start, end, text}] when any word lies in
// the clip's source; rows are ordered by start frame.
QVariantMap transcriptView(const QJsonObject& document, const QJsonObject& composition,
                           const QJsonObject& selectedClip, double fps);

} // namespace Studio
