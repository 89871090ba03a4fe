#pragma once

// Edit decision lists in the CMX 3600 layout: the cuts of the first video and
// the first audio track written out, and the cut events of any EDL read back.
// Pure: no project header.

#include "document/interchange.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace Studio {

// The EDL of a composition's clips (exportable, in the order given): the
// document's name as title, the frame count mode, the record origin (one hour)
// and one cut event with its clip-name comment per clip on the first video
// track (video and image clips) or the first audio track (audio clips); clips
// on other tracks are left out, in the columns of CMX 3600. Timecodes at the
// document's rate, with drop frames when dropFrame is set; source times count
// from the start timecode of the asset's media. UTF-8 without byte order mark, LF line ends;
// names lose their line breaks and control characters, so no name adds a line.
QByteArray writeEdl(const QJsonObject& document, const QJsonObject& composition, const QList<QJsonObject>& clips,
                    bool dropFrame);

// The events of an EDL's bytes (UTF-8, else the Japanese Windows code page),
// at the document's rate: cuts, and the incoming clips of dissolves and wipes
// placed whole as cuts, with the speed of their M2 lines; black (reel BL)
// stays a gap. Record times count
// from the file's origin comment, else from the first valid event; source
// times stay in the media's timecode. A source-file comment that names an
// existing file names the event's media, else its clip-name comment (in the
// spellings of other programs): a file in folder (the EDL's own folder), else
// the path of the document's asset of that name. Events that cannot be read,
// transitions and speeds a clip cannot have are counted in the notes. Refuses
// a drop-frame EDL at a rate without drop frames.
InterchangeRead readEdl(const QByteArray& bytes, const QString& folder, const QJsonObject& document);

} // namespace Studio
