#include "speech/transcriptediting.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

QVariantMap TranscriptEditing::silencePreview(const QString& id, double thresholdDb, double minSilence, double padding)
{
    // pending: silence removal and source-range cuts
    logPendingCall("silencePreview", {id, thresholdDb, minSilence, padding});
    return {};
}

bool TranscriptEditing::removeSilence(const QString& id, double thresholdDb, double minSilence, double padding, bool rippleAll)
{
    // pending: silence removal and source-range cuts
    logPendingCall("removeSilence", {id, thresholdDb, minSilence, padding, rippleAll});
    return false;
}

} // namespace Studio
