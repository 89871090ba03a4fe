#pragma once

// Which track of a composition takes a new clip, and the records of tracks
// added for it. Pure: the composition is changed only where a function says so;
// the caller stores it.

#include <QJsonObject>
#include <QString>

namespace Studio {

// A new track record: shown, not muted, not locked.
QJsonObject newTrackRecord(const QString& name, bool audio);

// Whether the track at index exists, is not locked and takes a clip of clipType.
bool isOpenTrack(const QJsonObject& composition, int index, const QString& clipType);
// The lowest / highest index of an open track for clipType; -1 when there is none.
int firstOpenTrack(const QJsonObject& composition, const QString& clipType);
int lastOpenTrack(const QJsonObject& composition, const QString& clipType);

// The open track for clipKind nearest to preferred (a negative one counts as 0;
// only tracks less than 1000 away count; a tie goes to the lower index). With
// none, appends a track of the kind numbered after the tracks of its type while
// the composition has room; -1 when it has not.
int findOrAddTrack(QJsonObject& composition, const QString& clipKind, int preferred);

// The first unlocked audio track without a clip overlapping the frames
// [start, end) (a clip that only touches the range does not count); appends an
// audio track when none is free and there is room; -1 when there is not.
int freeAudioTrack(QJsonObject& composition, int start, int end);

} // namespace Studio
