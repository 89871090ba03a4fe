// Crashes on request after installing crash capture as the editor does.
//   studio-crash-helper segv <note>          null write in crashHere()
//   studio-crash-helper wild-call <note>     call to an address no module holds
//   studio-crash-helper fatal <note> <n>     fatal Qt message of n characters
//   studio-crash-helper fatal-worker <log>   fatal Qt message without a note path
//   studio-crash-helper fatal-then-segv <note>
// Before crashing in crashHere() it prints "crashHere <hex offset>", the
// function's offset in this executable.
#include "app/crashcapture.h"
#include "app/logfile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace {

volatile int* volatile nowhere = nullptr;

__attribute__((noinline)) void crashHere()
{
    *nowhere = 1;
}

void printCrashHereOffset()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&crashHere), &info) != 0)
        std::printf("crashHere %llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&crashHere)
                                                                         - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    const QByteArray mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);

    if (mode == "segv") {
        Studio::installCrashHandler(path);
        printCrashHereOffset();
        crashHere();
    } else if (mode == "wild-call") {
        Studio::installCrashHandler(path);
        using Function = void (*)();
        volatile uintptr_t address = 0x10;
        reinterpret_cast<Function>(address)();
    } else if (mode == "fatal" && argc >= 4) {
        Studio::setCrashNotePath(path);
        Studio::installCrashHandler(path);
        qInstallMessageHandler(Studio::messageHandler);
        const QString text(QString::fromLatin1(argv[3]).toInt(), u'x');
        qFatal("%s", qPrintable(text));
    } else if (mode == "fatal-worker") {
        Studio::setLogPath(path);
        qInstallMessageHandler(Studio::messageHandler);
        qFatal("worker gives up");
    } else if (mode == "fatal-then-segv") {
        Studio::installCrashHandler(path);
        Studio::writeCrashMessage(path, QStringLiteral("fatal first"));
        crashHere();
    }
    return 3;
}
