#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QVariantMap Project::silencePreview(QString id, double thresholdDb, double minSilence, double padding)
{
    // pending: silence removal and source-range cuts
    logPendingCall("silencePreview", {id, thresholdDb, minSilence, padding});
    return {};
}

bool Project::removeSilence(QString id, double thresholdDb, double minSilence, double padding, bool rippleAll)
{
    // pending: silence removal and source-range cuts
    logPendingCall("removeSilence", {id, thresholdDb, minSilence, padding, rippleAll});
    return false;
}

bool Project::cutRanges(QString id, QVariantList ranges, bool rippleAll)
{
    // pending: silence removal and source-range cuts
    logPendingCall("cutRanges", {id, ranges, rippleAll});
    return false;
}

} // namespace Studio
