/*
 * Leaves a short note on disk when the process dies, either through the platform's signal handlers
 * or directly for a fatal message.
 */
#include "app/crashcapture.h"

#include "platform/crashsignals.h"

#include <QFile>

namespace Studio {
namespace {

constexpr qsizetype kMaxPathLength = 1024;
constexpr qsizetype kMaxFatalNote = 2000;

} // namespace

void installCrashHandler(const QString& notePath)
{
    if (notePath.size() >= kMaxPathLength)
        return;
    platform::installCrashSignalHandlers(QFile::encodeName(notePath));
}

void writeCrashMessage(const QString& notePath, const QString& text)
{
    // Comes before the file is opened, so a crash during the write already finds the note claimed.
    platform::keepCrashNote();

    qsizetype length = std::min(text.size(), kMaxFatalNote);
    // A cut between the halves of a surrogate pair drops the first half too, leaving 1999 units.
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate())
        --length;
    QFile note(notePath);
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write(text.left(length).toUtf8());
}

} // namespace Studio
