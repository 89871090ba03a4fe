#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::load(QString file)
{
    // pending: project file load and save
    logPendingCall("load", {file});
    return false;
}

bool Project::save(QString file)
{
    // pending: project file load and save
    logPendingCall("save", {file});
    return false;
}

void Project::loadDemo()
{
    // pending: project file load and save
    logPendingCall("loadDemo");
}

QVariantList Project::recoveries()
{
    // pending: listing, restoring and discarding recovery autosaves
    logPendingCall("recoveries");
    return {};
}

bool Project::restoreRecovery(QString file)
{
    // pending: listing, restoring and discarding recovery autosaves
    logPendingCall("restoreRecovery", {file});
    return false;
}

void Project::discardRecovery(QString file)
{
    // pending: listing, restoring and discarding recovery autosaves
    logPendingCall("discardRecovery", {file});
}

} // namespace Studio
