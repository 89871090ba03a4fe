#include "platform/inputpipe.h"

#include "platform/childprocess.h"


#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Studio::platform {

namespace {

// How long one wait for the reader lasts before the stop flag is looked at.
constexpr int pollMilliseconds = 100;
// The pieces one writev call takes at most.
constexpr int maxVectors = 64;

// While it lives, SIGPIPE is blocked in this thread: a reader that went away
// gives EPIPE instead (the signal is ignored by Qt's process handling anyway).
class PipeSignalBlock
{
public:
    PipeSignalBlock()
    {
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    }
    ~PipeSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

    // A blocked SIGPIPE stays pending unless it is taken.
    void takePending()
    {
        timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }

private:
    sigset_t pipeSignal;
    sigset_t previous;
};

// The vectors of what is left to write: the pieces from index on, the first
// without its first offset bytes; how many were filled.
int fillVectors(iovec* vectors, const char* const* pieces, const qsizetype* sizes, int count, int index,
                qsizetype offset)
{
    int used = 0;
    for (int i = index; i < count && used < maxVectors; ++i, ++used) {
        const qsizetype skip = i == index ? offset : 0;
        vectors[used].iov_base = const_cast<char*>(pieces[i] + skip);
        vectors[used].iov_len = size_t(sizes[i] - skip);
    }
    return used;
}

} // namespace

InputPipe::InputPipe() = default;

InputPipe::~InputPipe()
{
    close();
    childStarted();
}

bool InputPipe::open()
{
    int ends[2];
    // Close-on-exec: no other child inherits either end; the one child gets
    // its copy of the read end through dup2, which clears the flag.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd = ends[0];
    writeEnd = ends[1];
    // A full pipe returns at once, so that a stop request is seen.
    fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
    // A pipe of 1 MiB (the usual ceiling) takes a good part of a frame per call.
    fcntl(writeEnd, F_SETPIPE_SZ, 1 << 20);
    return true;
}

void InputPipe::attach(QProcess* process)
{
    endChildWithParent(process, readEnd);
}

void InputPipe::childStarted()
{
    if (readEnd >= 0)
        ::close(readEnd);
    readEnd = -1;
}

bool InputPipe::write(const char* const* pieces, const qsizetype* sizes, int count, const std::atomic<bool>& stop)
{
    if (writeEnd < 0)
        return false;
    PipeSignalBlock pipeSignal;
    bool ok = true;
    int index = 0;
    qsizetype offset = 0;
    while (ok && index < count) {
        iovec vectors[maxVectors];
        const int used = fillVectors(vectors, pieces, sizes, count, index, offset);
        const ssize_t written = ::writev(writeEnd, vectors, used);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN || stop.load()) {
                ok = false;
                break;
            }
            // The pipe is full: wait a while for the reader.
            pollfd wait{writeEnd, POLLOUT, 0};
            poll(&wait, 1, pollMilliseconds);
            continue;
        }
        qsizetype left = written;
        while (index < count && left >= sizes[index] - offset) {
            left -= sizes[index] - offset;
            offset = 0;
            ++index;
        }
        offset += left;
    }
    if (!ok)
        pipeSignal.takePending();
    return ok;
}

bool InputPipe::write(const QByteArray& bytes, const std::atomic<bool>& stop)
{
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    return write(&data, &size, 1, stop);
}

void InputPipe::close()
{
    if (writeEnd >= 0)
        ::close(writeEnd);
    writeEnd = -1;
}

} // namespace Studio::platform
