#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QVariantMap Project::shortPlan(QVariantMap options)
{
    // pending: vertical short versions
    logPendingCall("shortPlan", {options});
    return {};
}

bool Project::createShort(QVariantMap options)
{
    // pending: vertical short versions
    logPendingCall("createShort", {options});
    return false;
}

bool Project::queueShortExport(QVariantMap options, QString name)
{
    // pending: vertical short versions
    logPendingCall("queueShortExport", {options, name});
    return false;
}

} // namespace Studio
