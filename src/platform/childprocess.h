#pragma once

class QProcess;

namespace Studio::platform {

// Makes the child that process starts end with this process: when the thread
// that started it ends (the whole process, for the main thread), the kernel
// kills the child. Call before the start; it replaces any earlier child
// modifier of that process. input, when 0 or more, is a descriptor the child
// takes as its standard input in place of QProcess's channel.
void endChildWithParent(QProcess* process, int input = -1);

// The same, and the child leads a process group of its own, so that everything
// it starts in turn (a script's own ffmpeg) can be ended with it through
// endChildGroup. Start such a child on the GUI thread: the death signal
// follows the thread that forked.
void endChildGroupWithParent(QProcess* process);

// Kills the whole process group pgid that process led (see
// endChildGroupWithParent; its processId() right after the start) and waits up
// to waitMs for the child to end and the group to empty. The child may have
// ended already while what it started goes on. Does nothing for a pgid of 0 or
// less. True when the group is gone.
bool endChildGroup(QProcess* process, long long pgid, int waitMs);

// Whether the process pid leads a process group of its own (the set-up of
// endChildGroupWithParent took effect), so that its group can be ended
// without touching this process.
bool leadsOwnGroup(long long pid);

// Whether any process of the group pgid is still there (zombies count until
// their parent collects them).
bool processGroupAlive(long long pgid);

} // namespace Studio::platform
