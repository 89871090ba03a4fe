/*
 * Writes the captions between two timeline positions as an SRT file in the document's caption
 * language.
 */
#include "export/delivery.h"

#include "project/editsession.h"
#include "project/paths.h"
#include "project/pending.h"
#include "speech/transcriptediting.h"

namespace Studio {

bool Delivery::exportSubtitles(const QString& file, int start, int end)
{
    const QString language = session.document().value("captionLanguage").toString();
    // A negative start means 0 and a negative end the session's duration, so 30 and -1 run from 30
    // to the end.
    return writeCaptions(session, localFilePath(file), language, QStringLiteral("srt"), start < 0 ? 0 : start,
                         end < 0 ? session.duration() : end);
}

bool Delivery::exportInterchange(const QString& file)
{
    // pending: EDL and XML interchange
    logPendingCall("exportInterchange", {file});
    return false;
}

bool Delivery::importInterchange(const QString& file)
{
    // pending: EDL and XML interchange
    logPendingCall("importInterchange", {file});
    return false;
}

} // namespace Studio
