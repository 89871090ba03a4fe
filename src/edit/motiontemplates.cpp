#include "project/project.h"

#include "project/pending.h"

namespace Studio {

bool Project::saveMotionTemplate(QString name)
{
    // pending: the motion template library
    logPendingCall("saveMotionTemplate", {name});
    return false;
}

bool Project::insertMotionTemplate(QString name)
{
    // pending: the motion template library
    logPendingCall("insertMotionTemplate", {name});
    return false;
}

bool Project::removeMotionTemplate(QString name)
{
    // pending: the motion template library
    logPendingCall("removeMotionTemplate", {name});
    return false;
}

bool Project::exportMotionTemplate(QString name, QString file)
{
    // pending: the motion template library
    logPendingCall("exportMotionTemplate", {name, file});
    return false;
}

bool Project::importMotionTemplate(QString file)
{
    // pending: the motion template library
    logPendingCall("importMotionTemplate", {file});
    return false;
}


QVariantList Project::motionTemplates() const
{
    // pending: the motion template files of the template folder
    return {};
}

} // namespace Studio
