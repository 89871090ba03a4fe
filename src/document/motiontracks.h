#pragma once

// Lookups over clips and their stored motion tracks, shared by the motion
// check, privacy regions, follow, mask tracks and transitions. Pure: no project
// header, and below every file that reads tracks.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Studio {

// A JSON number, finite, within [minimum, maximum].
bool numberInRange(const QJsonValue& value, double minimum, double maximum);

// The first clip, compositions in key order and clips in list order, whose "id"
// equals id; an empty object when none does.
QJsonObject findClip(const QJsonObject& document, const QString& id);

// The clip's entry of "motionTracks" whose "id" is trackId; an empty object
// when none is.
QJsonObject motionTrack(const QJsonObject& clip, const QString& trackId);

// How many leading samples of a track's "samples" (rising times) lie at or
// before seconds.
qsizetype samplesUpTo(const QJsonArray& samples, double seconds);

} // namespace Studio
