/*
 * Writes a one-line note to a file when the process gets a fatal signal, then lets the signal take
 * its course. installCrashSignalHandlers stores the path and sets up the alternate stack before it
 * registers the handler, since a signal may arrive right after that. The handler writes the note
 * unless keepCrashNote was called, then passes the signal to the handler saved at installation or
 * to the default action.
 */
#include "platform/crashsignals.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

namespace Studio::platform {
namespace {

// Everything the handler touches is static: no heap, no locks, no Qt.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kPathCapacity = 4096;

char notePathBuffer[kPathCapacity];
// Same order as kSignals, so signalIndex gives the slot for a signal.
struct sigaction previousActions[sizeof(kSignals) / sizeof(kSignals[0])];
alignas(16) char alternateStack[65536];
volatile sig_atomic_t noteKept = 0;

int signalIndex(int signal)
{
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        if (kSignals[i] == signal)
            return int(i);
    }
    return -1;
}

// Appends text to out (capacity includes the terminating zero); returns the new length.
size_t append(char* out, size_t length, size_t capacity, const char* text)
{
    // Text that does not fit is cut off; one byte is kept back for the terminating zero.
    while (*text && length + 1 < capacity)
        out[length++] = *text++;
    out[length] = '\0';
    return length;
}

// Upper-case hexadecimal, at least minDigits digits.
size_t appendHex(char* out, size_t length, size_t capacity, uint64_t value, int minDigits)
{
    // Digits come out lowest first and are copied back in reverse. A 64-bit value needs at most
    // 16, and minDigits must not exceed the size of this array.
    char digits[17];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0 || count < minDigits);
    while (count > 0 && length + 1 < capacity)
        out[length++] = digits[--count];
    out[length] = '\0';
    return length;
}

uintptr_t faultingInstruction(const siginfo_t* info, const void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (uc)
        return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    if (uc)
        return uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    if (uc)
        return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
#endif
    // Without a known register layout the signal's own address stands in; for SIGSEGV that is the
    // memory accessed, not the instruction.
    return info ? uintptr_t(info->si_addr) : 0;
}

void writeNote(int signal, const siginfo_t* info, const void* context)
{
    // O_TRUNC makes a new note replace the previous one.
    const int fd = open(notePathBuffer, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    const uintptr_t address = faultingInstruction(info, context);
    uint64_t offset = address;
    const char* module = "";
    Dl_info found;
    if (address != 0 && dladdr(reinterpret_cast<void*>(address), &found) != 0 && found.dli_fname) {
        module = found.dli_fname;
        if (const char* slash = strrchr(module, '/'))
            module = slash + 1;
        // An offset from the load base stays the same wherever the module is loaded: base
        // 0x7f0000000000 and address 0x7f0000001234 give 0x1234.
        offset = address - uintptr_t(found.dli_fbase);
    }
    if (!*module)
        module = "unknown";

    char line[1024];
    size_t length = 0;
    line[0] = '\0';
    length = append(line, length, sizeof(line), "exception 0x");
    // SIGSEGV, number 11 on Linux, is written as 0000000B.
    length = appendHex(line, length, sizeof(line), uint64_t(unsigned(signal)), 8);
    length = append(line, length, sizeof(line), " at ");
    length = append(line, length, sizeof(line), module);
    length = append(line, length, sizeof(line), "+0x");
    length = appendHex(line, length, sizeof(line), offset, 1);

    size_t written = 0;
    // write may take only part of the line, so the rest is tried again; an error ends the loop and
    // leaves a shorter note.
    while (written < length) {
        const ssize_t n = write(fd, line + written, length - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    close(fd);
}

void crashSignalHandler(int signal, siginfo_t* info, void* context)
{
    if (!noteKept)
        writeNote(signal, info, context);

    // Hand the signal on: to the handler that was there before, or to the
    // default action, which ends the process with this signal.
    const int index = signalIndex(signal);
    struct sigaction previous = {};
    if (index >= 0)
        previous = previousActions[index];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        // Restored before the call, so if that handler returns and the faulting instruction runs
        // again, the signal goes straight to it.
        sigaction(signal, &previous, nullptr);
        previous.sa_sigaction(signal, info, context);
        return;
    }
    // An earlier SIG_IGN is treated like SIG_DFL and falls through to the default action.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        sigaction(signal, &previous, nullptr);
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // The signal is blocked while its handler runs, so this one stays pending and ends the process
    // once the handler returns.
    raise(signal);
}

} // namespace

bool installCrashSignalHandlers(const QByteArray& notePath)
{
    // A path too long for the buffer is refused before any handler is installed.
    if (size_t(notePath.size()) + 1 > kPathCapacity)
        return false;
    memcpy(notePathBuffer, notePath.constData(), size_t(notePath.size()));
    notePathBuffer[notePath.size()] = '\0';

    // The alternate stack serves the thread that installs the handlers, so a
    // stack overflow there still leaves a note.
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);

    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        struct sigaction action = {};
        action.sa_sigaction = crashSignalHandler;
        // SA_ONSTACK selects the alternate stack, and SA_RESETHAND puts the default action back on
        // entry, so the handler is not entered again for the same signal.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, &previousActions[i]);
    }
    return true;
}

void keepCrashNote()
{
    // From here on a crash leaves the note file as it is; the signal is still handed on.
    noteKept = 1;
}

} // namespace Studio::platform
