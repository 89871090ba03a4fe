#pragma once

// The ffmpeg command line as the benchmarks run it for comparison: one whole
// run, timed from start to exit.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>


namespace bench {

// Seconds the run took; its error output into *errorOutput when given. A
// failed run ends the benchmark program.
inline double runCli(const QStringList& arguments, QByteArray* errorOutput = nullptr)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStandardPaths::findExecutable("ffmpeg"), QStringList{"-hide_banner", "-nostdin"} + arguments);
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0)
        qFatal("ffmpeg failed: %s", process.readAllStandardError().constData());
    if (errorOutput)
        *errorOutput = process.readAllStandardError();
    return seconds;
}

} // namespace bench
