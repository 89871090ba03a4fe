#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::setTranscript(QString assetId, QVariantList segments)
{
    // pending: transcript records and transcript editing
    logPendingCall("setTranscript", {assetId, segments});
    return false;
}

QVariantMap Project::transcriptView()
{
    // pending: transcript records and transcript editing
    logPendingCall("transcriptView");
    return {};
}

bool Project::cutTranscriptRows(QVariantList rows)
{
    // pending: transcript records and transcript editing
    logPendingCall("cutTranscriptRows", {rows});
    return false;
}

bool Project::moveTranscriptRow(int row, int direction)
{
    // pending: transcript records and transcript editing
    logPendingCall("moveTranscriptRow", {row, direction});
    return false;
}

void Project::importTranscriptSrt(QString file)
{
    // pending: transcript records and transcript editing
    logPendingCall("importTranscriptSrt", {file});
}

} // namespace Studio
