#include "speech/transcriptediting.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

TranscriptEditing::TranscriptEditing(EditSession& owner)
    : session(owner)
{
}

QVariantList TranscriptEditing::captionRows(const QString& language)
{
    // pending: caption languages, editing and files
    logPendingCall("captionRows", {language});
    return {};
}

bool TranscriptEditing::updateCaption(const QString& id, const QString& language, const QString& text, const QString& speaker, int start, int duration)
{
    // pending: caption languages, editing and files
    logPendingCall("updateCaption", {id, language, text, speaker, start, duration});
    return false;
}

bool TranscriptEditing::setCaptionLanguage(const QString& language)
{
    // pending: caption languages, editing and files
    logPendingCall("setCaptionLanguage", {language});
    return false;
}

bool TranscriptEditing::styleCaptions(const QVariantMap& style)
{
    // pending: caption languages, editing and files
    logPendingCall("styleCaptions", {style});
    return false;
}

bool writeCaptions(EditSession& session, const QString& file, const QString& language, const QString& format,
                   int startFrame, int endFrame)
{
    // pending: caption cues and their SRT and WebVTT files
    logPendingCall("writeCaptions", {file, language, format, startFrame, endFrame});
    session.notify(QStringLiteral("字幕を書き込めません。"));
    return false;
}

bool TranscriptEditing::exportCaptionLanguage(const QUrl& file, const QString& language, const QString& format)
{
    // pending: caption languages, editing and files
    logPendingCall("exportCaptionLanguage", {file, language, format});
    return false;
}

int TranscriptEditing::captionsFromTranscript(const QString& style)
{
    // pending: caption placement from a transcript
    logPendingCall("captionsFromTranscript", {style});
    return 0;
}

int TranscriptEditing::captionsFromSegments(const QString& clipId, const QVariantList& segments, const QString& style)
{
    // pending: caption placement from translated segments
    logPendingCall("captionsFromSegments", {clipId, segments, style});
    return 0;
}

} // namespace Studio
