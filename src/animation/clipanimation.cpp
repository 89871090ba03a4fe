#include "project/project.h"

#include "project/cliptime.h"
#include "project/pending.h"

namespace Studio {

bool Project::addMask(QString id, QString kind, QVariantList points)
{
    // pending: masks
    logPendingCall("addMask", {id, kind, points});
    return false;
}

bool Project::setMaskPoints(QString id, int index, QVariantList points)
{
    // pending: masks
    logPendingCall("setMaskPoints", {id, index, points});
    return false;
}

bool Project::addMaskKey(QString id, int index)
{
    // pending: masks
    logPendingCall("addMaskKey", {id, index});
    return false;
}

bool Project::removeMask(QString id, int index)
{
    // pending: masks
    logPendingCall("removeMask", {id, index});
    return false;
}

bool Project::setMaskMode(QString id, int index, QString mode)
{
    // pending: masks
    logPendingCall("setMaskMode", {id, index, mode});
    return false;
}

bool Project::linkMaskTrack(QString id, QString sourceId, QString trackId)
{
    // pending: masks
    logPendingCall("linkMaskTrack", {id, sourceId, trackId});
    return false;
}

bool Project::setClipExpression(QString id, QString parameter, QString source)
{
    // pending: clip expressions
    logPendingCall("setClipExpression", {id, parameter, source});
    return false;
}

bool Project::bakeClipExpression(QString id, QString parameter)
{
    // pending: clip expressions
    logPendingCall("bakeClipExpression", {id, parameter});
    return false;
}

QVariantMap Project::expressionPreview(QString id, QString parameter, QString source)
{
    // pending: clip expressions
    logPendingCall("expressionPreview", {id, parameter, source});
    return {};
}

bool Project::previewTransformEditable(QString mode)
{
    // pending: clip expressions
    logPendingCall("previewTransformEditable", {mode});
    return false;
}

QVariantList Project::parentCandidates(QString id)
{
    // pending: layer parenting
    logPendingCall("parentCandidates", {id});
    return {};
}

bool Project::setClipParent(QString id, QString parent)
{
    // pending: layer parenting
    logPendingCall("setClipParent", {id, parent});
    return false;
}

QString Project::addTransformController()
{
    // pending: layer parenting
    logPendingCall("addTransformController");
    return {};
}

double Project::sourceTime(QVariantMap clip, double frame)
{
    return shownSourceTime(document, QJsonObject::fromVariantMap(clip), frame);
}

QVariantMap Project::timeRemapInfo(QString id)
{
    // pending: clip source time and time remapping
    logPendingCall("timeRemapInfo", {id});
    return {};
}

QVariantMap Project::previewTimeRemap(QString id, QVariantList points)
{
    // pending: clip source time and time remapping
    logPendingCall("previewTimeRemap", {id, points});
    return {};
}

bool Project::setTimeRemap(QString id, QVariantList points)
{
    // pending: clip source time and time remapping
    logPendingCall("setTimeRemap", {id, points});
    return false;
}

} // namespace Studio
