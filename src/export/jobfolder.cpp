/*
 * Converts queue jobs to render requests and JSON to requests, and reads, writes and clears the
 * files in a job's folder. The request is read from request.json, progress and the final result go
 * through status.json, and a file named cancel asks for a stop. A status with done set closes a
 * job: removeUnfinishedJobOutputs() skips such folders, and writes that status itself for
 * abandoned jobs once their leftovers are cleared. Partial output lies beside the target, so its
 * path is worked out again from the request and the folder's name.
 */
#include "export/jobfolder.h"

#include "export/exportmessages.h"
#include "platform/inputfile.h"
#include "project/workflowfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

namespace Studio {
namespace {

// A value of another type counts as absent, but an empty string is kept.
QString textOr(const QJsonValue& value, const QString& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// A number with a fraction, such as 8.5, gives the fallback too.
int integerOr(const QJsonValue& value, int fallback)
{
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

// The bytes of name's longest prefix that fits in limit bytes of UTF-8,
// ending at a whole character.
QString shortenedTo(const QString& name, qsizetype limit)
{
    QString kept;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is taken as one step, since half of it is no valid character. With
        // limit 5, two characters of 3 bytes each leave only the first.
        const qsizetype width = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString character = name.mid(i, width);
        const qsizetype size = character.toUtf8().size();
        if (bytes + size > limit)
            break;
        kept += character;
        bytes += size;
        i += width;
    }
    return kept;
}

} // namespace

// True means the file was read, not that it held a valid request: JSON that does not parse becomes
// a request of defaults. On false, *request is untouched.
bool readRenderRequest(const QString& jobFolder, RenderRequest* request)
{
    QByteArray bytes;
    if (!platform::readInputFile(jobFolder + QStringLiteral("/request.json"), kMaxRenderRequestBytes, &bytes))
        return false;
    *request = RenderRequest::fromJson(QJsonDocument::fromJson(bytes).object());
    return true;
}

RenderRequest RenderRequest::fromJson(const QJsonObject& request)
{
    RenderRequest result;
    result.format = textOr(request.value("format"), result.format);
    result.project = request.value("project").toObject();
    result.output = textOr(request.value("output"), {});
    result.encoder = textOr(request.value("encoder"), result.encoder);
    result.quality = textOr(request.value("quality"), result.quality);
    result.loudnorm = request.value("loudnorm").toBool(false);
    result.depth = integerOr(request.value("depth"), 8);
    result.outputWidth = integerOr(request.value("outputWidth"), 0);
    result.outputHeight = integerOr(request.value("outputHeight"), 0);
    return result;
}

// The job's "snapshot" becomes the request's "project". A job without a format leaves that key
// out, so fromJson() supplies its own default. The height travels only together with the width.
QJsonObject renderRequestFromJob(const QJsonObject& job)
{
    QJsonObject request;
    if (job.contains(QLatin1String("format")))
        request["format"] = job.value("format");
    request["project"] = job.value("snapshot").toObject();
    request["output"] = job.value("output").toString();
    request["encoder"] = job.contains(QLatin1String("encoder")) ? job.value("encoder").toString() : "auto";
    request["quality"] = job.contains(QLatin1String("quality")) ? job.value("quality").toString() : "standard";
    request["loudnorm"] = job.value("loudnorm").toBool(false);
    request["depth"] = job.contains(QLatin1String("depth")) ? job.value("depth").toInt() : 8;
    if (job.contains(QLatin1String("outputWidth"))) {
        request["outputWidth"] = job.value("outputWidth");
        request["outputHeight"] = job.value("outputHeight");
    }
    return request;
}

void writeJobStatus(const QString& jobFolder, double progress, const QString& message, bool done, bool ok)
{
    const QByteArray bytes = QJsonDocument(QJsonObject{
                                               {"progress", progress},
                                               {"message", message},
                                               {"done", done},
                                               {"ok", ok},
                                           })
                                 .toJson(QJsonDocument::Indented);
    // A lost progress report is made good by the next one, so it gets 3 tries. The last status has
    // no successor and gets 20, about half a second with the 25 ms pauses. If all fail, the
    // function returns without reporting it.
    const int attempts = done ? 20 : 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QSaveFile file(jobFolder + QStringLiteral("/status.json"));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return;
        QThread::msleep(25);
    }
}

// On false *status is untouched. A file that does not parse still gives true, with progress 0 and
// done false.
bool readJobStatus(const QString& jobFolder, RenderJobStatus* status)
{
    QByteArray bytes;
    if (jobFolder.isEmpty()
        || !platform::readInputFile(jobFolder + QStringLiteral("/status.json"), kMaxJobStatusBytes, &bytes))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    status->progress = object.value("progress").toDouble(0);
    status->message = object.value("message").toString();
    status->done = object.value("done").toBool(false);
    status->ok = object.value("ok").toBool(false);
    return true;
}

bool isJobCancelled(const QString& jobFolder)
{
    return QFileInfo::exists(jobFolder + QStringLiteral("/cancel"));
}

void requestJobCancel(const QString& jobFolder)
{
    QFile cancel(jobFolder + QStringLiteral("/cancel"));
    if (cancel.open(QIODevice::WriteOnly | QIODevice::Truncate))
        cancel.write("cancel");
}

void removeJobAudioFiles(const QString& jobFolder)
{
    for (const char* name : {"/audio.wav", "/audio-source.wav", "/audio-corrected.wav", "/audio-filter.txt"})
        QFile::remove(jobFolder + QLatin1String(name));
}

QString jobsFolder()
{
    return workflowFolder() + QStringLiteral("/jobs");
}

void purgeJobFolders(const QString& jobs, const QDateTime& now)
{
    const QFileInfoList folders = QDir(jobs).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        // Counts calendar days, not hours: a folder last changed on the 1st is kept on the 8th (7
        // days) and removed on the 9th.
        if (folder.lastModified().date().daysTo(now.date()) > 7)
            removeFolderTree(folder.filePath());
    }
}

bool removeFolderTree(const QString& path)
{
    const QFileInfo info(path);
    // A symbolic link is refused, because deleting through it would empty the folder it points to.
    if (path.isEmpty() || info.isSymLink() || !info.isDir())
        return false;
    return QDir(path).removeRecursively();
}

// The job folder's name keeps two jobs for one target apart: "/v/clip.mp4" with job folder "a1"
// gives "/v/.clip.mp4.a1.partial.mp4". The path must depend on the arguments alone, or the
// clean-up could not find the file of an ended worker.
QString partialOutputPath(const QString& output, const QString& jobFolder, const QString& format)
{
    const QFileInfo target(output);
    QString suffix;
    if (format == QLatin1String("wav") || format == QLatin1String("m4a"))
        suffix = QStringLiteral(".partial.") + format;
    else if (format == QLatin1String("mp4"))
        suffix = QStringLiteral(".partial.mp4");
    else if (format == QLatin1String("png"))
        suffix = QStringLiteral(".partial");
    else
        suffix = QStringLiteral(".partial.mov");
    const QString tail = QLatin1Char('.') + QFileInfo(jobFolder).fileName() + suffix;
    // One file name holds at most 255 bytes here: the name part gives way.
    constexpr qsizetype nameLimit = 255;
    // The 1 is the leading dot. A tail of ".a1.partial.mp4" takes 15 bytes and leaves 239 for the
    // name.
    const qsizetype room = nameLimit - 1 - tail.toUtf8().size();
    QString name = target.fileName();
    if (name.toUtf8().size() > room)
        name = shortenedTo(name, std::max<qsizetype>(room, 0));
    return target.absolutePath() + QStringLiteral("/.") + name + tail;
}

void removePartialOutput(const QString& partial)
{
    const QFileInfo info(partial);
    // A png export has a folder here, the other formats a file. A link is itself removed, not
    // followed.
    if (info.isDir() && !info.isSymLink())
        removeFolderTree(partial);
    else
        QFile::remove(partial);
}

QString jobLockPath(const QString& jobFolder)
{
    return jobFolder + QStringLiteral("/worker.lock");
}

void removeUnfinishedJobOutputs(const QString& jobs)
{
    const QFileInfoList folders = QDir(jobs).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        const QString path = folder.filePath();
        RenderJobStatus status;
        RenderRequest request;
        // A missing status counts as unfinished. Without a readable request there is no output
        // path to clear, so the folder is left alone.
        if (folder.isSymLink() || (readJobStatus(path, &status) && status.done) || !readRenderRequest(path, &request))
            continue;
        // A lock whose editor still lives belongs to a running export.
        QLockFile lock(jobLockPath(path));
        // 0 turns off expiry by age, so the lock of a long export is not taken for a dead one; a
        // lock whose process is gone can still be taken.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        if (!request.output.isEmpty())
            removePartialOutput(partialOutputPath(request.output, path, request.format));
        removeJobAudioFiles(path);
        // Comes last because done makes later runs skip this folder, so the leftovers have to be
        // dealt with first.
        writeJobStatus(path, 0, QString::fromUtf8(exportmessages::kWorkerCrashed), true, false);
    }
}

// For a file of 10000 bytes and a limit of 4096, reading starts at 5904, which may fall inside a
// line or a multi-byte character. A shorter file comes back whole.
QByteArray fileTail(const QString& path, qint64 bytes)
{
    QFile file;
    if (!platform::openInputFile(file, path))
        return {};
    if (file.size() > bytes)
        file.seek(file.size() - bytes);
    return file.read(bytes);
}

// An unreadable file and one that does not parse both give an empty object, so the caller cannot
// tell them apart.
QJsonObject readLoudnessFile(const QString& jobFolder)
{
    QByteArray bytes;
    if (!platform::readInputFile(jobFolder + QStringLiteral("/loudness.json"), 65536, &bytes))
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace Studio
