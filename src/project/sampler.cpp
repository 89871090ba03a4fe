#include "project/project.h"

#include "project/pending.h"

namespace Studio {

double Project::evaluated(QString name)
{
    // pending: the keyframed value of the selected clip at the playhead
    logPendingCall("evaluated", {name});
    return 0.0;
}

} // namespace Studio
