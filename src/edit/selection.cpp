#include "project/project.h"

#include "project/pending.h"

#include <QJsonArray>
#include <QSet>

namespace Studio {

void Project::toggleSelect(QString id)
{
    // pending: selection commands
    logPendingCall("toggleSelect", {id});
}

void Project::selectAll()
{
    // pending: selection commands
    logPendingCall("selectAll");
}

void Project::moveSelectedBy(int frames)
{
    // pending: selection commands
    logPendingCall("moveSelectedBy", {frames});
}

void Project::offsetSelected(double dx, double dy)
{
    // pending: selection commands
    logPendingCall("offsetSelected", {dx, dy});
}


QStringList Project::selectedIds() const
{
    QSet<QString> present;
    const QJsonArray clipArray = composition().value("clips").toArray();
    for (const QJsonValue& value : clipArray)
        present.insert(value.toObject().value("id").toString());

    QStringList ids;
    if (present.contains(selectedId))
        ids.append(selectedId);
    for (const QString& id : furtherSelectedIds) {
        if (present.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace Studio
