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
};

// The events of a file in reading order, or the message that refused it.
struct InterchangeRead {
    QList<InterchangeEvent> events;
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

// Whether an interchange file may bring in the file at path: an absolute path
// without control characters naming an existing regular file (also through
// links), never a folder, device, FIFO or socket.
bool isImportableMediaFile(const QString& path);

} // namespace Studio
