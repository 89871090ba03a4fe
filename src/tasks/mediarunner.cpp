/*
 * Runs one child process at a time, either an ffmpeg job of several passes or a single program,
 * and reports progress, status and outcome through the services. Both kinds are set up by
 * makeProcess; their output moves the progress, and their end either starts the next pass or
 * releases the child and then runs the completion. The process pointer marks the current run:
 * handlers compare their own child with it and do nothing once it has been cleared or replaced. A
 * failed run's output file is removed, but a failed job's log is kept.
 */
#include "tasks/mediarunner.h"

#include "media/tools.h"
#include "platform/childprocess.h"
#include "project/workflowfolder.h"
#include "tasks/mediaarguments.h"
#include "tasks/workpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Studio {
namespace {

constexpr int kJobStartWaitMs = 3000;
constexpr int kProcessStartWaitMs = 5000;
constexpr int kStopWaitMs = 2000;
constexpr qsizetype kFailureTailBytes = 300;

const QString kBusy = QStringLiteral("素材の処理が終わるまでお待ちください");
const QString kJobDone = QStringLiteral("素材の処理が完了しました");
const QString kJobFailed = QStringLiteral("素材の処理に失敗しました。ログ: ");
const QString kJobStartFailed = QStringLiteral("素材処理を起動できません。ログ: ");
const QString kProcessDone = QStringLiteral("処理が完了しました");
const QString kProcessFailed = QStringLiteral("処理に失敗しました：");
const QString kProcessStartFailed = QStringLiteral("処理を開始できませんでした：");
const QString kCancelled = QStringLiteral("処理を中止しました");

QString logPathOf(const QString& output)
{
    return output + QStringLiteral(".log");
}

// The value after a progress key: a text that is no number counts as 0.
double numberAfter(const QByteArray& line, qsizetype keyLength)
{
    bool ok = false;
    const double value = line.mid(keyLength).trimmed().toDouble(&ok);
    // Infinity and NaN count as 0 too, since clamping would let a NaN through to the progress.
    return ok && std::isfinite(value) ? value : 0;
}

double clampFraction(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

MediaTaskRunner::MediaTaskRunner(QObject* processOwner)
    : owner(processOwner)
{
}

MediaTaskRunner::~MediaTaskRunner()
{
    // Cancelling a remaining child announces the change, so the service callbacks must still be
    // callable when the runner is destroyed.
    cancel();
}

void MediaTaskRunner::setServices(Services given)
{
    services = std::move(given);
}

bool MediaTaskRunner::busy() const
{
    // A child that is still starting counts as busy; one that has ended does not, even while it is
    // still held.
    return process && process->state() != QProcess::NotRunning;
}

long long MediaTaskRunner::processGroup() const
{
    return process ? group : 0;
}

void MediaTaskRunner::announce()
{
    if (services.changed)
        services.changed();
}

void MediaTaskRunner::tell(const QString& text)
{
    if (services.notify)
        services.notify(text);
}

void MediaTaskRunner::setStatus(const QString& text)
{
    if (statusText == text)
        return;
    // Methods that change several fields at once write statusText directly instead, and announce
    // once when all of them are set.
    statusText = text;
    announce();
}

void MediaTaskRunner::setProgress(double value)
{
    // A NaN on either side compares unequal, so it always counts as a change.
    if (value == progressValue)
        return;
    progressValue = value;
    announce();
}

bool MediaTaskRunner::refuseIfBusy()
{
    if (!busy())
        return false;
    tell(kBusy);
    return true;
}

bool MediaTaskRunner::refuseExisting(const QString& file) const
{
    // Ids make this impossible in use; refusing keeps a failure from ever
    // removing a file this task did not make.
    return !file.isEmpty() && (QFileInfo::exists(file) || QFileInfo(file).isSymLink());
}

QProcess* MediaTaskRunner::makeProcess(Kind taskKind, const QString& file)
{
    auto* made = new QProcess(owner);
    hideProcessWindow(made);
    platform::endChildGroupWithParent(made);
    process = made;
    group = 0;
    kind = taskKind;
    output = file;
    partialLine.clear();
    // Later passes of a job get their group id only here, because startNextPass does not wait for
    // the start. The owner is the context object, so disconnecting the child from it cuts off this
    // handler and the others.
    QObject::connect(made, &QProcess::started, owner, [this, made] {
        if (made == process)
            group = made->processId();
    });
    return made;
}

void MediaTaskRunner::removeTaskFile(const QString& path) const
{
    if (isRemovableTaskFile(path, workflowFolder()))
        QFile::remove(path);
}

void MediaTaskRunner::removeWorkFolder()
{
    // A folder that fails the check is left on disk, but its name is forgotten either way.
    if (!workFolder.isEmpty() && isRemovableJobFolder(workFolder, workflowFolder()))
        QDir(workFolder).removeRecursively();
    workFolder.clear();
}

void MediaTaskRunner::release(QProcess* ended)
{
    // Clearing the pointer and disconnecting come before the child is ended, so signals raised
    // while it ends reach no handler. The work folder goes only after the group has been ended.
    if (ended == process)
        process = nullptr;
    QObject::disconnect(ended, nullptr, owner, nullptr);
    // A child that never reported its start is still ended by its own id.
    platform::endChildGroup(ended, group > 0 ? group : ended->processId(), kStopWaitMs);
    group = 0;
    // Deleted later, not at once, because release can run inside a signal of this very object.
    ended->deleteLater();
    removeWorkFolder();
    seconds = 0;
}

// ------------------------------------------------------------ multi-pass jobs

bool MediaTaskRunner::startPass(const QStringList& arguments, double duration, const QString& file,
                                std::function<void()> completion)
{
    return startJob({arguments}, {duration}, file, {}, std::move(completion));
}

bool MediaTaskRunner::startJob(const QList<QStringList>& jobPasses, const QList<double>& jobDurations,
                               const QString& file, const QString& folder, std::function<void()> completion)
{
    if (refuseIfBusy())
        return false;
    if (jobPasses.isEmpty()) {
        tell(kBusy);
        return false;
    }
    if (refuseExisting(file)) {
        statusText = kJobStartFailed + logPathOf(file);
        tell(statusText);
        announce();
        return false;
    }
    QProcess* job = makeProcess(Kind::Job, file);
    // From here on the runner owns the work folder and removes it when the job ends, fails or is
    // cancelled. The refusals above leave it to the caller.
    workFolder = folder;
    progressValue = 0;
    passes = jobPasses;
    durations = jobDurations;
    passIndex = 0;
    jobCompletion = std::move(completion);
    // Appending lets all passes share one log; truncating would lose the messages of the earlier
    // ones.
    job->setStandardErrorFile(logPathOf(file), QIODevice::Append);
    QObject::connect(job, &QProcess::readyReadStandardOutput, owner, [this, job] { jobOutput(job); });
    QObject::connect(job, &QProcess::finished, owner, [this, job](int code, QProcess::ExitStatus exitStatus) {
        jobFinished(job, code, int(exitStatus));
    });
    QObject::connect(job, &QProcess::errorOccurred, owner, [this, job](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            jobFailedToStart(job);
    });
    job->start(ffmpegPath(), mediaJobArguments(passes.first()), QIODevice::ReadWrite);
    const bool started = job->waitForStarted(kJobStartWaitMs);
    // The failure handler can run inside the wait and release the job. Only the pointer is
    // compared, and it no longer matches the cleared process.
    if (job != process)
        return false; // its start failure has been reported
    if (!started) {
        // Neither started nor failed within the wait: it must not run on
        // after the caller was told it did not start.
        jobFailedToStart(job);
        return false;
    }
    group = job->processId();
    announce();
    return true;
}

QList<QByteArray> MediaTaskRunner::newLines(QProcess* source, QByteArray* keep)
{
    const QByteArray chunk = source->readAllStandardOutput();
    if (keep)
        keep->append(chunk);
    partialLine.append(chunk);
    // A chunk can end in the middle of a line, so the last piece is held back for the next read.
    // "out_time_us=15" followed by "00000" and a line break comes out as one line,
    // out_time_us=1500000.
    QList<QByteArray> lines = partialLine.split('\n');
    partialLine = lines.takeLast();
    return lines;
}

void MediaTaskRunner::jobOutput(QProcess* job)
{
    if (job != process)
        return;
    static const QByteArray key("out_time_us=");
    for (const QByteArray& line : newLines(job)) {
        if (!line.startsWith(key))
            continue;
        // Each pass fills an equal share of the bar. In the second of two passes, 5 of 10 seconds
        // gives (1 + 0.5) / 2 = 0.75. A pass without a listed duration counts as 1 second, and the
        // lower bound avoids division by zero.
        const double length = passIndex < durations.size() ? durations.at(passIndex) : 1.0;
        const double fraction = clampFraction(numberAfter(line, key.size()) / 1000000.0 / std::max(length, 0.001));
        progressValue = (passIndex + fraction) / passes.size();
        announce();
    }
}

bool MediaTaskRunner::startNextPass(QProcess* job)
{
    // What the finished pass left running ends with it.
    platform::endChildGroup(job, group, kStopWaitMs);
    ++passIndex;
    partialLine.clear();
    // The same QProcess is started again, so its connections and log file carry over. A failed
    // start is reported through the errorOccurred handler.
    job->start(ffmpegPath(), mediaJobArguments(passes.at(passIndex)), QIODevice::ReadWrite);
    return true;
}

void MediaTaskRunner::jobFinished(QProcess* job, int exitCode, int exitStatus)
{
    if (job != process)
        return;
    const bool clean = exitCode == 0 && exitStatus == QProcess::NormalExit;
    if (clean && passIndex + 1 < passes.size()) {
        startNextPass(job);
        return;
    }
    // These are taken out of the members before release and the completion, since a completion may
    // start another task that overwrites them.
    const QString file = output;
    const QString log = logPathOf(file);
    std::function<void()> completion = std::move(jobCompletion);
    jobCompletion = nullptr;
    release(job);
    // A clean exit is not enough: a missing or empty output file has size 0 and counts as failure.
    if (clean && QFileInfo(file).size() > 0) {
        progressValue = 1.0;
        // Set before the completion runs, so a status the completion sets itself is not
        // overwritten.
        statusText = kJobDone;
        if (completion)
            completion();
        removeTaskFile(log);
    } else {
        removeTaskFile(file);
        statusText = kJobFailed + log;
        tell(statusText);
    }
    announce();
}

void MediaTaskRunner::jobFailedToStart(QProcess* job)
{
    // Both the error handler and the wait in startJob can lead here; after the first call the
    // pointer is cleared, so the failure is told once.
    if (job != process)
        return;
    const QString log = logPathOf(output);
    jobCompletion = nullptr;
    release(job);
    statusText = kJobStartFailed + log;
    tell(statusText);
    announce();
}

// ------------------------------------------------------- single processes

bool MediaTaskRunner::startProcess(const QString& path, const QStringList& arguments, const QString& file,
                                   const QString& status, std::function<void(const QByteArray&)> completion)
{
    if (refuseIfBusy())
        return false;
    if (refuseExisting(file)) {
        tell(kProcessStartFailed + path);
        return false;
    }
    QProcess* single = makeProcess(Kind::Single, file);
    // A single process has no work folder, so release must find none to remove.
    workFolder.clear();
    progressValue = 0;
    statusText = status;
    program = path;
    collected.clear();
    singleCompletion = std::move(completion);
    QObject::connect(single, &QProcess::readyReadStandardOutput, owner, [this, single] { singleOutput(single); });
    QObject::connect(single, &QProcess::finished, owner, [this, single](int code, QProcess::ExitStatus exitStatus) {
        singleFinished(single, code, int(exitStatus));
    });
    single->start(path, arguments, QIODevice::ReadWrite);
    // No error handler is connected for single processes, so this wait is what detects a failed
    // start. The completion is dropped without being called.
    if (!single->waitForStarted(kProcessStartWaitMs)) {
        singleCompletion = nullptr;
        release(single);
        tell(kProcessStartFailed + path);
        return false;
    }
    group = single->processId();
    announce();
    return true;
}

void MediaTaskRunner::singleOutput(QProcess* single)
{
    if (single != process)
        return;
    static const QByteArray progressKey("progress ");
    static const QByteArray timeKey("out_time_us=");
    // The whole output is also collected, progress lines included, because the completion receives
    // it in full.
    for (const QByteArray& line : newLines(single, &collected)) {
        double value = 0;
        // A "progress " line carries the fraction itself, so "progress 0.4" shows as 0.4. The
        // space matters: ffmpeg's own "progress=continue" does not match. Output times count only
        // when a job length was set.
        if (line.startsWith(progressKey))
            value = numberAfter(line, progressKey.size());
        else if (line.startsWith(timeKey) && seconds > 0)
            value = numberAfter(line, timeKey.size()) / 1000000.0 / seconds;
        else
            continue;
        progressValue = clampFraction(value);
        announce();
    }
}

void MediaTaskRunner::singleFinished(QProcess* single, int exitCode, int exitStatus)
{
    if (single != process)
        return;
    // Output that no read signal has delivered yet is still in the child, so both streams are
    // drained before release gives it up.
    collected.append(single->readAllStandardOutput());
    const QByteArray errors = single->readAllStandardError();
    const QString file = output;
    std::function<void(const QByteArray&)> completion = std::move(singleCompletion);
    singleCompletion = nullptr;
    const QByteArray standardOutput = std::exchange(collected, {});
    release(single);
    const bool clean = exitCode == 0 && exitStatus == QProcess::NormalExit;
    // An empty file name means the task writes no file, and the exit alone decides.
    if (clean && (file.isEmpty() || QFileInfo(file).size() > 0)) {
        progressValue = 1.0;
        statusText = kProcessDone;
        if (completion)
            completion(standardOutput + '\n' + errors);
    } else {
        if (!file.isEmpty())
            removeTaskFile(file);
        statusText = kProcessFailed + QString::fromUtf8(errors.right(kFailureTailBytes)).trimmed();
        tell(statusText);
    }
    announce();
}

// ------------------------------------------------------------------ cancel

void MediaTaskRunner::cancel()
{
    if (!process)
        return;
    QProcess* running = process;
    process = nullptr;
    // No handler of this run fires from here on.
    QObject::disconnect(running, nullptr, owner, nullptr);
    // Read before the group is ended, as the state changes with it. If the child had already
    // ended, its output file is left in place.
    const bool wasRunning = running->state() != QProcess::NotRunning;
    platform::endChildGroup(running, group > 0 ? group : running->processId(), kStopWaitMs);
    group = 0;
    if (wasRunning)
        removeTaskFile(output);
    running->deleteLater();
    removeWorkFolder();
    // A cancelled task's completion is dropped without being called, so callers learn of the
    // cancel only through the announced status.
    jobCompletion = nullptr;
    singleCompletion = nullptr;
    seconds = 0;
    statusText = kCancelled;
    announce();
}

} // namespace Studio
