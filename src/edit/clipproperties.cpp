#include "project/project.h"

#include "project/pending.h"

namespace Studio {

void Project::setClipProperty(QString id, QString name, QVariant value)
{
    // pending: clip properties, parameters and presets
    logPendingCall("setClipProperty", {id, name, value});
}

void Project::setParams(QVariantMap values)
{
    // pending: clip properties, parameters and presets
    logPendingCall("setParams", {values});
}

void Project::applyPreset(QString preset)
{
    // pending: clip properties, parameters and presets
    logPendingCall("applyPreset", {preset});
}


void Project::setParam(QString name, double value)
{
    setParams(QVariantMap{{name, value}});
}

void Project::setLinearBlending(bool value)
{
    if (linearBlending() == value)
        return;
    pushUndo();
    if (value)
        document["linearBlending"] = true;
    else
        document.remove(QStringLiteral("linearBlending"));
    markChanged();
}

} // namespace Studio
