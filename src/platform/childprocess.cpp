#include "platform/childprocess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace Studio::platform {

namespace {

// Runs in the child between fork and exec, after QProcess has set up its
// channels: async-signal-safe calls only. input, when 0 or more, becomes the
// child's standard input.
void setUpChild(QProcess* process, bool ownGroup, int input)
{
    const pid_t parent = getpid();
    process->setChildProcessModifier([parent, ownGroup, input] {
        if (ownGroup)
            setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request took effect.
        if (getppid() != parent)
            _exit(127);
        if (input >= 0 && dup2(input, STDIN_FILENO) < 0)
            _exit(127);
    });
}

} // namespace

void endChildWithParent(QProcess* process, int input)
{
    setUpChild(process, false, input);
}

void endChildGroupWithParent(QProcess* process)
{
    setUpChild(process, true, -1);
}

bool leadsOwnGroup(long long pid)
{
    return pid > 0 && getpgid(pid_t(pid)) == pid_t(pid) && getpgid(pid_t(pid)) != getpgrp();
}

bool processGroupAlive(long long pgid)
{
    if (pgid <= 0)
        return false;
    return kill(-pid_t(pgid), 0) == 0 || errno != ESRCH;
}

bool endChildGroup(QProcess* process, long long pgid, int waitMs)
{
    if (pgid <= 0)
        return true;
    QDeadlineTimer deadline(waitMs);
    kill(-pid_t(pgid), SIGKILL);
    if (process && process->state() != QProcess::NotRunning) {
        // The leader itself, in case it had not reached its setpgid yet.
        if (process->processId() == pgid)
            kill(pid_t(pgid), SIGKILL);
        process->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0)));
    }
    // What the leader started is collected by whoever inherits it.
    while (processGroupAlive(pgid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace Studio::platform
