#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QProcess;

namespace Studio {

// The one media-task slot: the child process of the running task (a multi-pass
// ffmpeg job or any single program), its status text, its progress and the
// seconds its "out_time_us=" lines are measured against. At most one task runs;
// every end (success, failure, a start that fails, a cancel) ends the child's
// whole process group and frees the slot. Its handlers run on the GUI thread
// and never touch a newer run: each first checks that its process is still the
// slot's, and a cancel disconnects the process before killing it.
class MediaTaskRunner
{
public:
    struct Services {
        std::function<void()> changed;                  // busy, status or progress
        std::function<void(const QString& text)> notify; // a message for the user
    };

    // owner becomes the parent of every task process and the context of its
    // connections.
    explicit MediaTaskRunner(QObject* owner);
    ~MediaTaskRunner();
    MediaTaskRunner(const MediaTaskRunner&) = delete;
    MediaTaskRunner& operator=(const MediaTaskRunner&) = delete;

    void setServices(Services services);

    bool busy() const;
    const QString& status() const { return statusText; }
    // Stores and announces a changed text.
    void setStatus(const QString& text);
    // A task's own status, set just before it starts: not announced (the start is).
    void presetStatus(const QString& text) { statusText = text; }
    double progress() const { return progressValue; }
    void setProgress(double value);
    double jobSeconds() const { return seconds; }
    void setJobSeconds(double value) { seconds = value; }

    // Runs ffmpeg once for each pass (its arguments after mediaJobArguments'
    // head) in one process object; durations are the passes' lengths in output
    // seconds. Standard error goes to output + ".log". workFolder (may be
    // empty) is removed when the job ends. True when the first pass started.
    bool startJob(const QList<QStringList>& passes, const QList<double>& durations, const QString& output,
                  const QString& workFolder, std::function<void()> completion);
    bool startPass(const QStringList& arguments, double duration, const QString& output,
                   std::function<void()> completion);
    // Runs program once; its completion gets standard output, "\n" and standard
    // error. output (may be empty) must exist and not be empty for success.
    bool startProcess(const QString& program, const QStringList& arguments, const QString& output,
                      const QString& status, std::function<void(const QByteArray&)> completion);
    void cancel();
    // While a task runs: tells the busy message and returns true.
    bool refuseIfBusy();

    // The process group of the running child (its first process id), 0 when idle.
    long long processGroup() const;

private:
    enum class Kind { Job, Single };

    bool refuseExisting(const QString& output) const;
    QProcess* makeProcess(Kind kind, const QString& output);
    // Frees the slot of process: its group ended, the process released later,
    // the job's work folder removed.
    void release(QProcess* process);
    void removeWorkFolder();
    void removeTaskFile(const QString& path) const;
    void announce();
    void tell(const QString& text);

    void jobOutput(QProcess* process);
    void jobFinished(QProcess* process, int exitCode, int exitStatus);
    void jobFailedToStart(QProcess* process);
    bool startNextPass(QProcess* process);
    void singleOutput(QProcess* process);
    void singleFinished(QProcess* process, int exitCode, int exitStatus);
    // Each complete line of the process's new output, the last partial one kept.
    QList<QByteArray> newLines(QProcess* process, QByteArray* collected = nullptr);

    QObject* owner;
    Services services;

    QProcess* process = nullptr;
    long long group = 0;
    Kind kind = Kind::Job;
    QString statusText;
    QString output;
    QString workFolder;
    double progressValue = 0;
    double seconds = 0;
    QByteArray partialLine;

    // the running multi-pass job
    QList<QStringList> passes;
    QList<double> durations;
    int passIndex = 0;
    std::function<void()> jobCompletion;

    // the running single process
    QString program;
    QByteArray collected;
    std::function<void(const QByteArray&)> singleCompletion;
};

} // namespace Studio
