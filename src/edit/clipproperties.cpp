#include "edit/timeline.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

void Timeline::setClipProperty(const QString& id, const QString& name, const QVariant& value)
{
    // pending: clip properties, parameters and presets
    logPendingCall("setClipProperty", {id, name, value});
}

void Timeline::setParams(const QVariantMap& values)
{
    // pending: clip properties, parameters and presets
    logPendingCall("setParams", {values});
}

void Timeline::applyPreset(const QString& preset)
{
    // pending: clip properties, parameters and presets
    logPendingCall("applyPreset", {preset});
}


void Timeline::setParam(const QString& name, double value)
{
    setParams(QVariantMap{{name, value}});
}

void Timeline::setLinearBlending(bool value)
{
    if (session.document().value("linearBlending").toBool(false) == value)
        return;
    session.change([&] {
        session.pushUndo();
        if (value)
            session.editDocument()["linearBlending"] = true;
        else
            session.editDocument().remove(QStringLiteral("linearBlending"));
        session.markChanged();
    }, EditSession::Check::Trusted);
}

} // namespace Studio
