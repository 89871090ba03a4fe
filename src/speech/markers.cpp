#include "speech/transcriptediting.h"

#include "project/editsession.h"
#include "project/pending.h"

#include <QJsonArray>

namespace Studio {

void TranscriptEditing::addMarker(int frame, const QString& label)
{
    // pending: markers, beat detection and track roles
    logPendingCall("addMarker", {frame, label});
}

void TranscriptEditing::removeMarkers(const QString& kind)
{
    // pending: markers, beat detection and track roles
    logPendingCall("removeMarkers", {kind});
}

int TranscriptEditing::detectBeats(const QString& id)
{
    // pending: markers, beat detection and track roles
    logPendingCall("detectBeats", {id});
    return 0;
}

void TranscriptEditing::setTrackRole(int track, const QString& role)
{
    // pending: markers, beat detection and track roles
    logPendingCall("setTrackRole", {track, role});
}


QVariantList TranscriptEditing::markers() const
{
    return session.composition().value("markers").toArray().toVariantList();
}

} // namespace Studio
