#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QVariantMap Project::textStyle(QString id)
{
    // pending: text styles and the stored text templates
    logPendingCall("textStyle", {id});
    return {};
}

bool Project::applyTextStyle(QVariantMap style, QString scope)
{
    // pending: text styles and the stored text templates
    logPendingCall("applyTextStyle", {style, scope});
    return false;
}

bool Project::saveTextTemplate(QString name)
{
    // pending: text styles and the stored text templates
    logPendingCall("saveTextTemplate", {name});
    return false;
}

void Project::removeTextTemplate(QString name)
{
    // pending: text styles and the stored text templates
    logPendingCall("removeTextTemplate", {name});
}


QVariantList Project::textTemplates() const
{
    // pending: the user's text templates from the settings store
    return {};
}

} // namespace Studio
