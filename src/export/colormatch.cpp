#include "project/project.h"

#include "project/pending.h"

#include <QJsonArray>

namespace Studio {

QString Project::importLut(QString file)
{
    // pending: LUT import and colour match
    logPendingCall("importLut", {file});
    return {};
}

bool Project::colorMatch(QString targetId, QString referenceId)
{
    // pending: LUT import and colour match
    logPendingCall("colorMatch", {targetId, referenceId});
    return false;
}

void Project::clearColorMatch(QString id)
{
    // pending: LUT import and colour match
    logPendingCall("clearColorMatch", {id});
}


QVariantList Project::luts() const
{
    return document.value("luts").toArray().toVariantList();
}

} // namespace Studio
