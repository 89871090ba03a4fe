#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QString Project::collectProject(QUrl destination)
{
    // pending: collecting the project and its media into a package
    logPendingCall("collectProject", {destination});
    return {};
}

QVariantList Project::compareVersion(QString file)
{
    // pending: comparing with a saved history copy
    logPendingCall("compareVersion", {file});
    return {};
}

QVariantList Project::preflight()
{
    // pending: the preflight checks
    logPendingCall("preflight");
    return {};
}

} // namespace Studio
