#pragma once

// Shared by the render worker's tests: scene documents made through a
// project's own operations, job folders with their request, the worker
// executable, the stand-in ffmpeg and decoded pixels of an output.

#include "app/renderworker.h"
#include "common/testfiles.h"
#include "export/renderjob.h"
#include "project/projectfixtures.h"
#include "studio/project.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QVariantMap>

namespace exportfixtures {

// A shape clip of one colour covering a band of the canvas.
inline QJsonObject band(Studio::Project& project, const QString& color, int track, int width, int height, double y,
                        int frames)
{
    QJsonObject clip = project.editSession().newClip(QStringLiteral("shape"));
    clip["color"] = color;
    clip["shapeWidth"] = width;
    clip["shapeHeight"] = height;
    clip["start"] = 0;
    clip["duration"] = frames;
    clip["track"] = track;
    QJsonObject params = clip.value("params").toObject();
    params["y"] = y;
    clip["params"] = params;
    return clip;
}

// The render document of a canvas whose top half is red and bottom half blue.
inline QJsonObject redOverBlue(int width, int height, int frames, int fps = 30)
{
    auto project = fixtures::newProject();
    project->configure(width, height, fps, 1);
    fixtures::addClips(*project, {band(*project, "#ff0000", 0, width, height / 2, -height / 4.0, frames),
                                  band(*project, "#0000ff", 1, width, height / 2, height / 4.0, frames)});
    QString error;
    return project->exportJobs().exportDocument({}, &error);
}

// A job folder holding request.json; false when it cannot be written.
inline bool writeJob(const QString& folder, const QJsonObject& request)
{
    return QDir().mkpath(folder)
           && fixtures::writeAll(folder + QStringLiteral("/request.json"), QJsonDocument(request).toJson());
}

inline QJsonObject readStatus(const QString& folder)
{
    return QJsonDocument::fromJson(fixtures::readAll(folder + QStringLiteral("/status.json"))).object();
}

// The stand-in render worker (a Python script); its first argument is its mode.
inline QString standInWorker()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/export/standins/worker.py");
}

// One job of the export queue as QML sees it; empty when there is none.
inline QVariantMap queueEntry(const Studio::Project& project, int index)
{
    const QVariantList queue = project.exportQueue();
    return index < queue.size() ? queue.at(index).toMap() : QVariantMap();
}

inline QStringList queueStates(const Studio::Project& project)
{
    QStringList list;
    for (const QVariant& job : project.exportQueue())
        list.append(job.toMap().value("state").toString());
    return list;
}

// Cancels what runs until nothing does (each cancel ends the running job, and
// the next waiting one then starts); false when it does not stop in 30 s.
inline bool settleQueue(Studio::Project& project)
{
    QElapsedTimer timer;
    timer.start();
    while ((project.exporting() || queueStates(project).contains(QStringLiteral("running"))) && timer.elapsed() < 30000) {
        project.cancelExport();
        QTest::qWait(50);
    }
    return !project.exporting();
}

// The render document a project makes of a document, as the queue hands it
// over; empty when the project refuses the document.
inline QJsonObject renderDocumentOf(const QJsonObject& document)
{
    auto project = fixtures::newProject();
    QString error;
    if (!project->projectFiles().adoptDocument(document, QString(), &error)) {
        qWarning().noquote() << "document refused:" << error;
        return {};
    }
    return project->exportJobs().exportDocument({}, &error);
}

// One job of the real render worker, run in this process: its exit code, or -1
// when the job folder cannot be written.
inline int runWorker(const QString& folder, const QJsonObject& request)
{
    static const Studio::RenderWorkerServices services = Studio::renderWorkerServices(true);
    if (!writeJob(folder, request))
        return -1;
    return Studio::renderJob(folder, services);
}

// The loudness report the worker left in a job folder.
inline QJsonObject loudnessReport(const QString& folder)
{
    return QJsonDocument::fromJson(fixtures::readAll(folder + QStringLiteral("/loudness.json"))).object();
}

// The folder of the stand-in "ffmpeg", for the front of PATH.
inline QString standInBin()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/export/standins/bin");
}

// One frame of a video (or an image) as RGB bytes, decoded by ffmpeg.
inline QByteArray decodedRgb(const QString& file, int frame = 0)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {"-v", "error", "-i", file, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(frame), "-frames:v", "1",
                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.readAllStandardOutput();
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};
inline Rgb rgbAt(const QByteArray& bytes, int width, int x, int y)
{
    const qsizetype i = (qsizetype(y) * width + x) * 3;
    if (i + 2 >= bytes.size())
        return {-1, -1, -1};
    return {uchar(bytes[i]), uchar(bytes[i + 1]), uchar(bytes[i + 2])};
}
inline bool isRed(const Rgb& c)
{
    return c.r > 200 && c.g < 60 && c.b < 60;
}
inline bool isBlue(const Rgb& c)
{
    return c.b > 200 && c.r < 60 && c.g < 60;
}

inline QString ffprobe(const QStringList& arguments)
{
    QProcess probe;
    probe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")), QStringList{"-v", "error"} + arguments);
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

} // namespace exportfixtures
