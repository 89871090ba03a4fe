#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

bool Timeline::saveMotionTemplate(const QString& name)
{
    // pending: the motion template library
    logPendingCall("saveMotionTemplate", {name});
    return false;
}

bool Timeline::insertMotionTemplate(const QString& name)
{
    // pending: the motion template library
    logPendingCall("insertMotionTemplate", {name});
    return false;
}

bool Timeline::removeMotionTemplate(const QString& name)
{
    // pending: the motion template library
    logPendingCall("removeMotionTemplate", {name});
    return false;
}

bool Timeline::exportMotionTemplate(const QString& name, const QString& file)
{
    // pending: the motion template library
    logPendingCall("exportMotionTemplate", {name, file});
    return false;
}

bool Timeline::importMotionTemplate(const QString& file)
{
    // pending: the motion template library
    logPendingCall("importMotionTemplate", {file});
    return false;
}


QVariantList Timeline::motionTemplates() const
{
    // pending: the motion template files of the template folder
    return {};
}

} // namespace Studio
