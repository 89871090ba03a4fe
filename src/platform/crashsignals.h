#pragma once

#include <QByteArray>

namespace Studio::platform {

// Catches SIGSEGV, SIGBUS, SIGILL and SIGFPE on an alternate stack. The handler
// writes "exception 0x%08X at <module>+0x<offset>" (signal number, the file name
// of the module holding the faulting instruction or "unknown", and the
// instruction's offset from that module's base, or its address when no module
// holds it) to notePath with async-signal-safe calls only, then hands the signal
// to the disposition that was in force before. SIGABRT is left alone, so an
// abort after a fatal message keeps that message's note.
// Returns false, installing nothing, when the path does not fit the handler's
// static buffer.
bool installCrashSignalHandlers(const QByteArray& notePath);

// From now on the handler writes no note: one that is already there stays.
void keepCrashNote();

} // namespace Studio::platform
