#include "platform/childprocess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace Studio::platform {

void endChildWithParent(QProcess* process)
{
    const pid_t parent = getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process->setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request took effect.
        if (getppid() != parent)
            _exit(127);
    });
}

} // namespace Studio::platform
