#include "speech/transcriptediting.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

bool TranscriptEditing::setTranscript(const QString& assetId, const QVariantList& segments)
{
    // pending: transcript records and transcript editing
    logPendingCall("setTranscript", {assetId, segments});
    return false;
}

QVariantMap TranscriptEditing::transcriptView()
{
    // pending: transcript records and transcript editing
    logPendingCall("transcriptView");
    return {};
}

bool TranscriptEditing::cutTranscriptRows(const QVariantList& rows)
{
    // pending: transcript records and transcript editing
    logPendingCall("cutTranscriptRows", {rows});
    return false;
}

bool TranscriptEditing::moveTranscriptRow(int row, int direction)
{
    // pending: transcript records and transcript editing
    logPendingCall("moveTranscriptRow", {row, direction});
    return false;
}

void TranscriptEditing::importTranscriptSrt(const QString& file)
{
    // pending: transcript records and transcript editing
    logPendingCall("importTranscriptSrt", {file});
}

} // namespace Studio
