#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::addKeyframe(QString name, QString easing)
{
    // pending: keyframe editing of the selected clip at the playhead
    logPendingCall("addKeyframe", {name, easing});
}

void Project::removeKeyframe(QString name, int frame)
{
    // pending: keyframe editing of the selected clip at the playhead
    logPendingCall("removeKeyframe", {name, frame});
}

void Project::setKeyframeCurve(QString name, int frame, double x1, double y1, double x2, double y2)
{
    // pending: keyframe editing of the selected clip at the playhead
    logPendingCall("setKeyframeCurve", {name, frame, x1, y1, x2, y2});
}

void Project::moveKeyframe(QString name, int frame, int toFrame, double value)
{
    // pending: keyframe editing of the selected clip at the playhead
    logPendingCall("moveKeyframe", {name, frame, toFrame, value});
}

void Project::updateKeyframe(QString name, int frame, double value, QString easing)
{
    // pending: keyframe editing of the selected clip at the playhead
    logPendingCall("updateKeyframe", {name, frame, value, easing});
}

} // namespace Studio
