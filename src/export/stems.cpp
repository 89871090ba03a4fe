#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::queueStems(QUrl folder)
{
    // pending: stems, export retries and the loudness report
    logPendingCall("queueStems", {folder});
    return false;
}

bool Project::saveLoudnessReport(QVariantMap report, QString destination)
{
    // pending: stems, export retries and the loudness report
    logPendingCall("saveLoudnessReport", {report, destination});
    return false;
}

bool Project::retryExport(int index, QString destination)
{
    // pending: stems, export retries and the loudness report
    logPendingCall("retryExport", {index, destination});
    return false;
}

} // namespace Studio
