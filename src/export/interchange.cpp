#include "export/delivery.h"

#include "project/pending.h"

namespace Studio {

bool Delivery::exportSubtitles(const QString& file, int start, int end)
{
    // pending: subtitle files
    logPendingCall("exportSubtitles", {file, start, end});
    return false;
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
