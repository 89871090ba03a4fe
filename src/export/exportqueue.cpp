/*
 * Turns export options into render jobs and starts them one at a time. A request is checked first,
 * then its document is stored in the job as a snapshot, so later edits to the project leave a
 * waiting render as it was. A job goes from "queued" to "running" and ends as "done", "failed" or
 * "cancelled". runningExportIndex names the one being rendered and is -1 otherwise, so code that
 * removes entries has to shift it. While a job runs, its message and progress live in exportStatus
 * and exportProgress, not in the job.
 */
#include "export/exportqueue.h"

#include "document/deliverysettings.h"
#include "document/documentview.h"
#include "document/refusals.h"
#include "document/renderdocument.h"
#include "export/exportmessages.h"
#include "export/jobfolder.h"
#include "project/editsession.h"
#include "project/paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QJsonDocument>

namespace Studio {
namespace {

const QStringList& exportFormats()
{
    static const QStringList formats{"mp4", "wav", "m4a", "prores", "prores4444", "dnxhr", "png"};
    return formats;
}

const QStringList& encoderWords()
{
    static const QStringList words{"auto", "h264_nvenc", "h264_qsv", "h264_amf", "libopenh264", "libx264", "mpeg4"};
    return words;
}

// A job in one of these states no longer reserves its output path and may be cleared from the
// list.
bool finished(const QString& state)
{
    return state == QLatin1String("done") || state == QLatin1String("failed") || state == QLatin1String("cancelled");
}

} // namespace

// A different ending is kept and added to: for mp4, "clip.MP4" stays and "clip.mov" becomes
// "clip.mov.mp4". For png, "shot.PNG" becomes "shot".
QString exportOutputPath(QString file, const QString& format)
{
    if (format == QLatin1String("png")) {
        if (file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            file.chop(4);
        return file;
    }
    const bool movie = format == QLatin1String("prores") || format == QLatin1String("prores4444")
                       || format == QLatin1String("dnxhr");
    const QString extension = QLatin1Char('.') + (movie ? QStringLiteral("mov") : format);
    if (!file.endsWith(extension, Qt::CaseInsensitive))
        file += extension;
    return file;
}

// In the initializers owner is the session parameter, which hides the member of that name. The
// timer is only set up here, not started.
ExportQueue::ExportQueue(EditSession& owner, QObject* processOwner)
    : session(owner)
    , owner(processOwner)
    , workerProgram(QCoreApplication::applicationFilePath())
{
    exportPollTimer.setInterval(200);
    QObject::connect(&exportPollTimer, &QTimer::timeout, [this] { pollExportStatus(); });
}

// Defined here because the header only forward-declares QLockFile, and unique_ptr needs the whole
// type to delete the lock.
ExportQueue::~ExportQueue() = default;

void ExportQueue::setChangedHandler(std::function<void()> handler)
{
    changedHandler = std::move(handler);
}

void ExportQueue::setWorkerProgram(const QString& program, const QStringList& leadingArguments)
{
    workerProgram = program;
    workerArguments = leadingArguments;
}

void ExportQueue::announce()
{
    if (changedHandler)
        changedHandler();
}

bool ExportQueue::exporting() const
{
    return exportProcess && exportProcess->state() != QProcess::NotRunning;
}

QJsonObject ExportQueue::exportDocument(const QVariantMap& options, QString* error) const
{
    return renderDocument(session.document(), session.currentComposition(), session.selectedIds(), options, error);
}

// The default -1 for except matches no index, so every unfinished job counts. Passing a job's own
// index keeps it from blocking itself.
bool ExportQueue::outputPending(const QString& output, int except) const
{
    for (int i = 0; i < exportJobs.size(); ++i) {
        const QJsonObject& job = exportJobs.at(i);
        if (i != except && job.value("output").toString() == output && !finished(job.value("state").toString()))
            return true;
    }
    return false;
}

bool ExportQueue::outputInUse(const QString& output) const
{
    return QFileInfo::exists(output) || outputPending(output);
}

// Every refusal comes before the first append, so a false result leaves the list untouched. The
// vertical version is an extra: if it cannot be made, the user is told, but the main job stays and
// the result is still true.
bool ExportQueue::queueExport(const QVariantMap& options)
{
    auto refuse = [this](const QString& text) {
        session.notify(text);
        return false;
    };

    QString file = localFilePath(options.value(QStringLiteral("file")).toString());
    if (file.isEmpty())
        return refuse(QStringLiteral("書き出し先を選択してください"));
    const QString format = options.value(QStringLiteral("format"), QStringLiteral("mp4")).toString();
    if (!exportFormats().contains(format))
        return refuse(QStringLiteral("書き出し形式が不正です"));
    const QString output = exportOutputPath(file, format);

    QString error;
    QJsonObject document = exportDocument(options, &error);
    if (document.isEmpty())
        return refuse(error);

    // Without the option the document keeps the motion blur it came with. With it the value must
    // parse, and the parsed settings are stored, not the caller's map.
    if (options.contains(QStringLiteral("motionBlur"))) {
        const QJsonValue value = QJsonValue::fromVariant(options.value(QStringLiteral("motionBlur")));
        MotionBlurSettings settings;
        if (!value.isObject() || !MotionBlurSettings::parse(value.toObject(), &settings))
            return refuse(QString::fromUtf8(refusals::kBadMotionBlur));
        DocumentView::setMotionBlur(document, settings.toJson());
    }

    const QString stem = options.value(QStringLiteral("stem")).toString();
    if (!stem.isEmpty()) {
        const bool known = stem == QLatin1String("dialogue") || stem == QLatin1String("music")
                           || stem == QLatin1String("effects");
        if (!known || format != QLatin1String("wav"))
            return refuse(QStringLiteral("ステムの設定が不正です"));
        DocumentView::setAudioStem(document, stem);
    }

    if (outputInUse(output))
        return refuse(QString::fromUtf8(exportmessages::kExistingFileKept));

    const QString encoder = options.value(QStringLiteral("encoder"), QStringLiteral("auto")).toString();
    const QString quality = options.value(QStringLiteral("quality"), QStringLiteral("standard")).toString();
    const bool knownQuality = quality == QLatin1String("standard") || quality == QLatin1String("high")
                              || quality == QLatin1String("small");
    if (!encoderWords().contains(encoder) || !knownQuality)
        return refuse(QStringLiteral("書き出しの設定が不正です"));

    const int width = options.value(QStringLiteral("width")).toInt();
    const int height = options.value(QStringLiteral("height")).toInt();
    // Both sides must be even and within 64 to 4096, or both 0 for no size asked. So 1280x720
    // passes, while 1280x0, 0x720 and 1281x720 are refused.
    auto side = [](int value) { return value >= 64 && value <= 4096 && value % 2 == 0; };
    if (width == 0 ? height != 0 : !(side(width) && side(height)))
        return refuse(QStringLiteral("書き出しの解像度が不正です"));

    QJsonObject job{
        {"format", format},
        {"label", QFileInfo(output).fileName()},
        {"output", output},
        {"encoder", encoder},
        {"quality", quality},
        {"loudnorm", options.value(QStringLiteral("loudnorm")).toBool()},
        {"state", "queued"},
        {"snapshot", document},
    };
    // A depth above 8 is stored as 10, so 12 with prores gives 10. For mp4, wav and m4a the field
    // is left out, and renderRequestFromJob() then fills in 8.
    const int depth = options.value(QStringLiteral("depth"), 8).toInt();
    if (depth > 8 && format != QLatin1String("mp4") && format != QLatin1String("wav") && format != QLatin1String("m4a"))
        job["depth"] = 10;
    if (width != 0 && height != 0) {
        job["outputWidth"] = width;
        job["outputHeight"] = height;
    }
    exportJobs.append(job);

    if (format == QLatin1String("mp4") && options.value(QStringLiteral("vertical")).toBool()) {
        QString verticalError;
        const QJsonObject vertical = shortDocument(
            {{"width", 1080},
             {"height", 1920},
             {"range", options.value(QStringLiteral("verticalRange"), QStringLiteral("all"))},
             {"reframe", "faces"}},
            &verticalError);
        QString verticalOutput = localFilePath(options.value(QStringLiteral("verticalFile")).toString());
        if (verticalOutput.isEmpty()) {
            // completeBaseName() cuts only the last ending: "/out/trip.v2.mp4" gives
            // "/out/trip.v2_縦型.mp4".
            const QFileInfo main(output);
            verticalOutput = main.absolutePath() + QLatin1Char('/') + main.completeBaseName()
                             + QStringLiteral("_縦型.mp4");
        }
        // The main job is already in the list, so a vertical path equal to the main output is
        // caught here too.
        if (vertical.isEmpty()) {
            session.notify(QStringLiteral("縦型版を作成できません：") + verticalError);
        } else if (outputInUse(verticalOutput)) {
            session.notify(QStringLiteral("縦型版の書き出し先に同名のファイルがあるため、縦型版は追加していません"));
        } else {
            QJsonObject verticalJob = job;
            verticalJob["label"] = QFileInfo(verticalOutput).fileName() + QStringLiteral("（縦型）");
            verticalJob["output"] = verticalOutput;
            QJsonObject snapshot = vertical;
            // Copied as stored.
            if (document.contains(DocumentView::kMotionBlur))
                snapshot.insert(DocumentView::kMotionBlur, document.value(DocumentView::kMotionBlur));
            verticalJob["snapshot"] = snapshot;
            // The main video's size must not be forced on the 1080x1920 document.
            verticalJob.remove(QStringLiteral("outputWidth"));
            verticalJob.remove(QStringLiteral("outputHeight"));
            exportJobs.append(verticalJob);
        }
    }

    announce();
    runNextExport();
    return true;
}

// A failed start frees the slot at once and the loop goes on: with jobs 0 and 1 waiting and 0
// failing to start, 1 is tried in the same call. The index is checked besides the process because
// a job holds the slot until it is back at -1, even when its process has ended.
void ExportQueue::runNextExport()
{
    if (exporting() || runningExportIndex >= 0)
        return;
    for (int i = 0; i < exportJobs.size(); ++i) {
        if (exportJobs.at(i).value("state").toString() != QLatin1String("queued"))
            continue;
        runningExportIndex = i;
        exportJobs[i]["state"] = QStringLiteral("running");
        if (startExportJob(exportJobs.at(i)))
            break;
        exportJobs[i]["state"] = QStringLiteral("failed");
        // Once the index is dropped, exportQueue() reads the message from the job, so the text is
        // copied there.
        exportJobs[i]["message"] = exportStatus;
        runningExportIndex = -1;
    }
    announce();
}

// A bad index or the running job changes nothing. Removing an earlier entry moves the running one
// up: with job 2 running, removing 0 makes it job 1.
void ExportQueue::removeQueuedExport(int index)
{
    if (index < 0 || index >= exportJobs.size() || index == runningExportIndex
        || exportJobs.at(index).value("state").toString() == QLatin1String("running"))
        return;
    exportJobs.removeAt(index);
    if (index < runningExportIndex)
        --runningExportIndex;
    announce();
}

void ExportQueue::clearFinishedExports()
{
    // Runs backwards so that a removal does not shift entries still to be checked. With done,
    // running, failed and index 1, entries 2 and 0 go and the running job ends at 0.
    for (int i = int(exportJobs.size()) - 1; i >= 0; --i) {
        if (!finished(exportJobs.at(i).value("state").toString()))
            continue;
        exportJobs.removeAt(i);
        if (i < runningExportIndex)
            --runningExportIndex;
    }
    announce();
}

void ExportQueue::exportVideo(const QString& file, const QString& encoder)
{
    queueExport({{"file", file}, {"encoder", encoder}});
}

QVariantList ExportQueue::exportQueue() const
{
    QVariantList entries;
    for (int i = 0; i < exportJobs.size(); ++i) {
        const QJsonObject& job = exportJobs.at(i);
        // Only the running job shows the live values. A failed or cancelled one shows 0.0, however
        // far it had got.
        const bool running = i == runningExportIndex;
        const QString state = job.value("state").toString();
        entries.append(QVariantMap{
            {"label", job.value("label").toString()},
            {"output", job.value("output").toString()},
            {"loudnessReport", job.value("loudnessReport").toObject().toVariantMap()},
            {"state", state},
            {"message", running ? exportStatus : job.value("message").toString()},
            {"progress", running ? exportProgress : state == QLatin1String("done") ? 1.0 : 0.0},
        });
    }
    return entries;
}

} // namespace Studio
