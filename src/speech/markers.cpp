#include "project/project.h"

#include "project/pending.h"

#include <QJsonArray>

namespace Studio {

void Project::addMarker(int frame, QString label)
{
    // pending: markers, beat detection and track roles
    logPendingCall("addMarker", {frame, label});
}

void Project::removeMarkers(QString kind)
{
    // pending: markers, beat detection and track roles
    logPendingCall("removeMarkers", {kind});
}

int Project::detectBeats(QString id)
{
    // pending: markers, beat detection and track roles
    logPendingCall("detectBeats", {id});
    return 0;
}

void Project::setTrackRole(int track, QString role)
{
    // pending: markers, beat detection and track roles
    logPendingCall("setTrackRole", {track, role});
}


QVariantList Project::markers() const
{
    return composition().value("markers").toArray().toVariantList();
}

} // namespace Studio
