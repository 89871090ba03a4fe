#pragma once

// What the sound server's output carries: the tests run on a PulseAudio null
// sink (./test starts one), whose monitor source parec records.

#include <QByteArray>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace AudioFixtures {

// Whether a sound server with an output is there (a missing one skips the real-sound tests).
inline bool haveOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty() && !QStandardPaths::findExecutable("parec").isEmpty();
}

// A recording of the default sink's monitor, running from start() on: the
// monitor carries silence as zeros, so the stream never pauses. The server
// takes a second or two before the first samples flow.
class Recorder
{
public:
    ~Recorder()
    {
        if (process) {
            process->kill();
            process->waitForFinished(2000);
        }
    }

    bool start()
    {
        process = std::make_unique<QProcess>();
        process->start(QStringLiteral("parec"), {"--device=@DEFAULT_MONITOR@", "--format=s16le", "--rate=44100",
                                                 "--channels=1", "--latency-msec=20"});
        if (!process->waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QTest::qWait(20);
            if (!process->readAllStandardOutput().isEmpty())
                return true;
        }
        return false;
    }

    // The largest absolute 16-bit sample (0..32768) of the next milliseconds,
    // while the event loop runs; -1 without a recording.
    int peak(int milliseconds)
    {
        if (!process)
            return -1;
        process->readAllStandardOutput();
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QTest::qWait(20);
            bytes += process->readAllStandardOutput();
        }
        if (bytes.isEmpty())
            return -1;
        int largest = 0;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            qint16 sample = 0;
            std::memcpy(&sample, bytes.constData() + i, 2);
            largest = std::max(largest, std::abs(int(sample)));
        }
        return largest;
    }

private:
    std::unique_ptr<QProcess> process;
};

} // namespace AudioFixtures
