#include "project/project.h"

#include "project/pending.h"

namespace Studio {

QVariantList Project::captionRows(QString language)
{
    // pending: caption languages, editing and files
    logPendingCall("captionRows", {language});
    return {};
}

bool Project::updateCaption(QString id, QString language, QString text, QString speaker, int start, int duration)
{
    // pending: caption languages, editing and files
    logPendingCall("updateCaption", {id, language, text, speaker, start, duration});
    return false;
}

bool Project::setCaptionLanguage(QString language)
{
    // pending: caption languages, editing and files
    logPendingCall("setCaptionLanguage", {language});
    return false;
}

bool Project::styleCaptions(QVariantMap style)
{
    // pending: caption languages, editing and files
    logPendingCall("styleCaptions", {style});
    return false;
}

bool Project::exportCaptionLanguage(QUrl file, QString language, QString format)
{
    // pending: caption languages, editing and files
    logPendingCall("exportCaptionLanguage", {file, language, format});
    return false;
}

int Project::captionsFromTranscript(QString style)
{
    // pending: caption placement from a transcript
    logPendingCall("captionsFromTranscript", {style});
    return 0;
}

} // namespace Studio
