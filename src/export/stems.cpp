#include "export/exportqueue.h"

#include "project/pending.h"

namespace Studio {

bool ExportQueue::queueStems(const QUrl& folder)
{
    // pending: stems, export retries and the loudness report
    logPendingCall("queueStems", {folder});
    return false;
}

bool ExportQueue::saveLoudnessReport(const QVariantMap& report, const QString& destination)
{
    // pending: stems, export retries and the loudness report
    logPendingCall("saveLoudnessReport", {report, destination});
    return false;
}

bool ExportQueue::retryExport(int index, const QString& destination)
{
    // pending: stems, export retries and the loudness report
    logPendingCall("retryExport", {index, destination});
    return false;
}

} // namespace Studio
