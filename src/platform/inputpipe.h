#pragma once

#include <QByteArray>

#include <atomic>

class QProcess;

namespace Studio::platform {

// A pipe into a child's standard input that a thread of its own writes with
// blocking calls, so that the thread that started the child never waits for
// it to read. QProcess's own input channel is written from the thread that
// owns the process and only as far as its event processing gets to it.
//
// Use: open, attach to the process before its start (it also ends the child
// with this process, as endChildWithParent does), start the process, then
// childStarted; write from any one thread; close (or the destructor) gives the
// child its end of input.
class InputPipe
{
public:
    InputPipe();
    ~InputPipe();
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    bool open();
    void attach(QProcess* process);
    // Closes this process's copy of the child's end once the child has its own.
    void childStarted();

    // Writes every byte of the pieces, in order. False when the child closed
    // its end (or ended) or when stop became true while the child read nothing.
    bool write(const char* const* pieces, const qsizetype* sizes, int count, const std::atomic<bool>& stop);
    bool write(const QByteArray& bytes, const std::atomic<bool>& stop);

    void close();

private:
    int readEnd = -1;
    int writeEnd = -1;
};

} // namespace Studio::platform
