#pragma once

// The export job folder, the only thing the editor and a render worker share:
// the request the editor writes, the status the worker replaces at every step,
// the cancel flag, the logs and the audio intermediates, and the hidden partial
// output beside the final one. Readers and writers of each file; no QObject.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace Studio {

// "request.json" as the worker reads it: a missing key or one of another JSON
// type reads as the default.
struct RenderRequest {
    QString format = QStringLiteral("mp4");
    QJsonObject project;
    QString output;
    QString encoder = QStringLiteral("auto");
    QString quality = QStringLiteral("standard");
    bool loudnorm = false;
    int depth = 8;
    int outputWidth = 0;
    int outputHeight = 0;

    static RenderRequest fromJson(const QJsonObject& request);
};

// "request.json" is read only when it is a regular file of at most this size:
// twice the largest project file, for the indented snapshot it carries.
constexpr qint64 kMaxRenderRequestBytes = 64 * 1024 * 1024;
// False when the folder's "request.json" is missing, no regular file (a FIFO,
// a device, a link to one) or larger than the limit; a file that holds no JSON
// object reads as the defaults.
bool readRenderRequest(const QString& jobFolder, RenderRequest* request);

// The request of an export queue entry (format, snapshot, output, encoder,
// quality, loudnorm, depth and the output size when the job has one).
QJsonObject renderRequestFromJob(const QJsonObject& job);

// "status.json": the worker's progress 0..1, its sentence for the user, and
// whether this is its last status and a success.
struct RenderJobStatus {
    double progress = 0;
    QString message;
    bool done = false;
    bool ok = false;
};

// Replaces "status.json" whole (an atomic save): up to 20 attempts for a last
// status, 3 for the others, 25 ms apart; a status that never lands is dropped.
void writeJobStatus(const QString& jobFolder, double progress, const QString& message, bool done, bool ok);
// False, leaving status alone, when "status.json" cannot be opened, is no
// regular file or holds more than this many bytes; a file that holds no JSON
// object reads as progress 0, no message, not done.
constexpr qint64 kMaxJobStatusBytes = 1024 * 1024;
bool readJobStatus(const QString& jobFolder, RenderJobStatus* status);

// The cancel flag: the six bytes "cancel" in the folder's "cancel" file. Only
// its presence counts.
bool isJobCancelled(const QString& jobFolder);
void requestJobCancel(const QString& jobFolder);

// Removes "audio.wav", "audio-source.wav" and "audio-filter.txt".
void removeJobAudioFiles(const QString& jobFolder);

// The folder that holds every job folder: the work folder's "jobs".
QString jobsFolder();
// Removes every job folder last modified more than 7 calendar days before now.
void purgeJobFolders(const QString& jobs, const QDateTime& now);

// Removes a real folder with everything in it; refuses a symbolic link (and
// never follows one inside). True when nothing is left.
bool removeFolderTree(const QString& path);

// The hidden partial output beside output: "." + its name + "." + the job
// folder's name + ".partial" and the container's ending (nothing for a "png"
// folder). A name part too long for one file name is shortened at a whole
// character so the partial still fits.
QString partialOutputPath(const QString& output, const QString& jobFolder, const QString& format);

// Removes a job's partial output (a file, or the folder of a "png" job).
void removePartialOutput(const QString& partial);

// Held by the editor in a job folder while its worker runs ("worker.lock"), so
// that another editor's start-up leaves that job alone.
QString jobLockPath(const QString& jobFolder);

// For the editor's start-up: every job folder under jobs whose worker never
// wrote its last status and whose editor is gone (it died during the export)
// loses its partial output and audio intermediates, and gets the last status
// of a crashed worker so it reads as failed and is left alone afterwards.
void removeUnfinishedJobOutputs(const QString& jobs);

// The last bytes of a file (all of a shorter one); empty when it cannot be read.
QByteArray fileTail(const QString& path, qint64 bytes);

// "loudness.json" of the folder when it opens and holds at most 65536 bytes of
// a JSON object; otherwise empty.
QJsonObject readLoudnessFile(const QString& jobFolder);

} // namespace Studio
