#include "speech/srtfile.h"

#include "document/refusals.h"
#include "platform/inputfile.h"

#include <QFile>

namespace Studio {
namespace {

constexpr int kMaxCueText = 2000;

} // namespace

QList<SrtCue> parseSrt(const QString& path, QString* error)
{
    // Only a regular file of a real file system: a FIFO or a device would
    // block the window while it is read, or never end.
    QFile file;
    QByteArray bytes;
    if (platform::openInputFile(file, path) && file.size() <= kMaxSrtBytes)
        bytes = file.read(kMaxSrtBytes + 1); // one byte more: the file may have grown
    if (!file.isOpen() || file.size() > kMaxSrtBytes || bytes.size() > kMaxSrtBytes) {
        if (error)
            *error = QString::fromUtf8(refusals::kCaptionFileUnreadable);
        return {};
    }
    QList<SrtCue> cues = readSrtCues(decodeSubtitleText(bytes));
    for (SrtCue& cue : cues)
        cue.text.truncate(kMaxCueText);
    return cues;
}

} // namespace Studio
