#include "workspace/projecttools.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

ProjectTools::ProjectTools(EditSession& owner)
    : session(owner)
{
}

QString ProjectTools::collectProject(const QUrl& destination)
{
    // pending: collecting the project and its media into a package
    logPendingCall("collectProject", {destination});
    return {};
}

QVariantList ProjectTools::compareVersion(const QString& file)
{
    // pending: comparing with a saved history copy
    logPendingCall("compareVersion", {file});
    return {};
}

QVariantList ProjectTools::preflight()
{
    // pending: the preflight checks
    logPendingCall("preflight");
    return {};
}

} // namespace Studio
