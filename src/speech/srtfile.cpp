/*
 * Reads one size-limited subtitle file, decodes its bytes, splits the text into cues and shortens
 * overlong ones.
 */
#include "speech/srtfile.h"

#include "document/refusals.h"
#include "platform/inputfile.h"

namespace Studio {
namespace {

constexpr int kMaxCueText = 2000;

} // namespace

QList<SrtCue> parseSrt(const QString& path, QString* error)
{
    QByteArray bytes;
    if (!platform::readInputFile(path, kMaxSrtBytes, &bytes)) {
        if (error)
            *error = QString::fromUtf8(refusals::kCaptionFileUnreadable);
        return {};
    }
    QList<SrtCue> cues = readSrtCues(decodeSubtitleText(bytes));
    // truncate counts UTF-16 units and leaves shorter texts as they are.
    for (SrtCue& cue : cues)
        cue.text.truncate(kMaxCueText);
    return cues;
}

} // namespace Studio
