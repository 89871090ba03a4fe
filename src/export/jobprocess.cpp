/*
 * Runs a child process to its end on the calling thread and turns each outcome into true, or false
 * with a text. The wait is cut into short slices so that the cancel file, the clock and the
 * child's output get attention between them. Encoder probing is built on the same runner, so
 * cancelling a job also ends the search.
 */
#include "export/jobprocess.h"

#include "export/jobfolder.h"
#include "media/tools.h"
#include "platform/childprocess.h"

#include <QElapsedTimer>
#include <QProcess>

namespace Studio {
namespace {

constexpr qsizetype kKeptWhileRunning = 32000;
constexpr qsizetype kErrorTail = 12000;
constexpr qsizetype kOutputTail = 64000;

void keepTail(QByteArray* buffer, qsizetype bytes)
{
    if (buffer->size() > bytes)
        buffer->remove(0, buffer->size() - bytes);
}

bool refuse(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool runJobProcess(const QString& program, const QStringList& arguments, const QString& jobFolder,
                   QString* error, int timeLimitMs, QByteArray* output)
{
    if (isJobCancelled(jobFolder))
        return refuse(error, QString::fromUtf16(jobCancelledText));

    QProcess process;
    hideProcessWindow(&process);
    platform::endChildWithParent(&process);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(5000))
        return refuse(error, process.errorString());

    QElapsedTimer timer;
    timer.start();
    QByteArray buffer;
    // Each false return is one 100 ms slice gone by. Draining and trimming in every slice keeps a
    // talkative child's log from piling up in memory.
    while (!process.waitForFinished(100)) {
        buffer += process.readAll();
        keepTail(&buffer, kKeptWhileRunning);
        // Read once, so the test and the message agree; a cancel wins over a timeout seen in the
        // same slice.
        const bool cancelled = isJobCancelled(jobFolder);
        if (cancelled || timer.elapsed() > timeLimitMs) {
            process.kill();
            process.waitForFinished(2000);
            return refuse(error, QString::fromUtf16(cancelled ? jobCancelledText : jobTimeoutText));
        }
    }
    // Picks up what arrived after the last slice; without it a report printed just before exit
    // would be lost.
    buffer += process.readAll();

    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return refuse(error, QString::fromUtf8(buffer.right(kErrorTail)));
    if (isJobCancelled(jobFolder))
        return refuse(error, QString::fromUtf16(jobCancelledText));
    if (output) {
        keepTail(&buffer, kOutputTail);
        *output = buffer;
    }
    return true;
}

QStringList automaticVideoEncoders()
{
    return {QStringLiteral("h264_nvenc"), QStringLiteral("h264_qsv"),   QStringLiteral("h264_amf"),
            QStringLiteral("libopenh264"), QStringLiteral("libx264"), QStringLiteral("mpeg4")};
}

QString chooseVideoEncoder(const QString& requested, const QString& jobFolder)
{
    const QStringList candidates = requested == QLatin1String("auto") ? automaticVideoEncoders()
                                                                      : QStringList{requested};
    for (const QString& candidate : candidates) {
        // Encodes for real, because ffmpeg may list a hardware encoder that this machine cannot
        // open.
        const QStringList arguments{"-hide_banner", "-loglevel", "error", "-f",       "lavfi", "-i",
                                    "color=size=256x256:rate=30", "-frames:v", "1", "-c:v", candidate,
                                    "-pix_fmt", "yuv420p", "-f", "null", "-"};
        QString error;
        if (runJobProcess(ffmpegPath(), arguments, jobFolder, &error, 15000))
            return candidate;
        // A false from the runner does not say why, so the flag is asked again before the next
        // candidate.
        if (isJobCancelled(jobFolder))
            return {};
    }
    return {};
}

} // namespace Studio
