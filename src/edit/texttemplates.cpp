#include "edit/timeline.h"

#include "project/pending.h"

namespace Studio {

QVariantMap Timeline::textStyle(const QString& id)
{
    // pending: text styles and the stored text templates
    logPendingCall("textStyle", {id});
    return {};
}

bool Timeline::applyTextStyle(const QVariantMap& style, const QString& scope)
{
    // pending: text styles and the stored text templates
    logPendingCall("applyTextStyle", {style, scope});
    return false;
}

bool Timeline::saveTextTemplate(const QString& name)
{
    // pending: text styles and the stored text templates
    logPendingCall("saveTextTemplate", {name});
    return false;
}

void Timeline::removeTextTemplate(const QString& name)
{
    // pending: text styles and the stored text templates
    logPendingCall("removeTextTemplate", {name});
}


QVariantList Timeline::textTemplates() const
{
    // pending: the user's text templates from the settings store
    return {};
}

} // namespace Studio
