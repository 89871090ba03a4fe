/*
 * Forks, runs the check in the child and polls for its end every 5 ms. The child dies with its
 * parent, and a child that overruns is killed and then reaped, so no zombie stays.
 */
#include "platform/forkedcheck.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Studio::platform {

int exitCodeOfForkedCheck(const std::function<int()>& check, int timeoutMs)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // _exit skips the exit handlers and buffers copied from the parent. Only the low 8 bits
        // arrive: a check returning -1 reads as 255.
        _exit(check());
    }

    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return -1;
        if (timer.elapsed() > timeoutMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        QThread::msleep(5);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace Studio::platform
