#pragma once

// What the cut lists exchanged with other editing programs (EDL and xmeml)
// share: the clips that can be written, the clips read back, the tracks they go
// to, the rates both formats can state, and the file URLs and paths that name
// their media. Pure: no project header.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace Studio {

// One clip read from an interchange file, at the project's rate.
struct InterchangeEvent {
    QString path;       // local path of its media; empty when the file names none
    QString kind;       // "video" or "audio"
    int trackIndex = 0; // which open track of that kind, from 0
    qint64 start = 0;   // first timeline frame
    qint64 end = 0;     // timeline frame after the last
    qint64 sourceIn = 0; // first media frame, counted at the project's rate
    // sourceIn counts in the media's own timecode (an EDL's source times), so
    // the media's start timecode comes off it once the media is known.
    bool sourceTimecode = false;
    double speed = 1;         // source frames per timeline frame
    bool trackEnabled = true; // false: its track is switched off in the file
};

// What a reader could not bring in as the file has it, counted for the closing
// message of an import.
struct InterchangeNotes {
    int unreadable = 0;     // events and clip items whose times cannot be read
    int disabled = 0;       // clip items switched off in the file
    int generated = 0;      // generator items: titles, colour mattes, bars
    int transitions = 0;    // dissolves and wipes, placed as cuts
    int speeds = 0;         // speeds a clip cannot have (freeze frames, reverse), placed at speed 1
    int beforeTimecode = 0; // source times before the media's start timecode
};
// The notes as the parenthesised counts that follow an import's closing
// message, in a fixed order; empty when there is nothing to say.
QString interchangeNotesText(const InterchangeNotes& notes);

// The events of a file in reading order, or the message that refused it.
struct InterchangeRead {
    QList<InterchangeEvent> events;
    InterchangeNotes notes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The clips an interchange file can carry: video, audio and image clips at
// speed 1 without a time remap. The rest are counted as left out.
struct ExportableClips {
    QList<QJsonObject> clips; // by start, composition order among equal starts
    int leftOut = 0;
};
ExportableClips exportableClips(const QJsonObject& composition);

// The start timecode of an asset's media (its "startTimecode", seconds of the
// timecode of its first frame, which the probe reads) in frames at fps; 0 for
// media without one.
qint64 startTimecodeFrames(const QJsonObject& asset, double fps);
// The first media frame of an event at fps from the asset of its media: an
// EDL's source time less the media's start timecode. A source time before
// that timecode that still lies inside the media counts from the file's first
// frame, as lists written before source times followed the timecode do; -1
// for one outside.
qint64 eventSourceFrames(const InterchangeEvent& event, const QJsonObject& asset, double fps);

// The rate's whole frames per second, rounded half away from zero, at least 1.
int interchangeTimebase(double fps);
// Whether the rate differs by more than 0.001 from its rounded value (29.97, 23.976 ...).
bool isFractionalRate(double fps);
// Whether the rate is whole or n x 1000 / 1001: the rates both formats state exactly.
bool isInterchangeRate(double fps);

// The track for the n-th (from 0) open track of the clip type's kind (audio or
// not audio) among tracks, appending tracks of that kind while there are too
// few and fewer than the composition's limit; -1 when the list is full.
int interchangeTrack(QJsonArray& tracks, const QString& clipType, int n);

// The local path a file URL names: "file://localhost/..." and "file:///..."
// keep their absolute path, any text without "file://" is taken as a path; the
// percent escapes are decoded as UTF-8. Empty for a URL of another host (a
// network share) and for a path holding control characters.
QString localPathFromFileUrl(const QString& text);
// "file://localhost" and the absolute path, percent-encoded as UTF-8 except for
// the unreserved characters, "/" and ":".
QString fileUrlFromLocalPath(const QString& path);

// The speed of source frames per timeline frame that a clip can have; the
// speed 1 otherwise, with notes->speeds raised.
double interchangeSpeed(double speed, InterchangeNotes* notes);

// Whether an interchange file may bring in the file at path: an absolute path
// without control characters naming an existing regular file (also through
// links), never a folder, device, FIFO or socket.
bool isImportableMediaFile(const QString& path);

} // namespace Studio
