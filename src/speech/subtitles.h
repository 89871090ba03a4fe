#pragma once

// SRT and WebVTT subtitle files: the cues of a composition's captions and the
// text of the file. Pure: no project header. Times are seconds.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace Studio {

// A cue timestamp, hours never wrapped: "01:02:03,456", or with "." before the
// milliseconds when format is exactly "vtt". Negative times give zero.
QString subtitleTimestamp(const QString& format, double seconds);

// A caption's speaker in one language: the "speakers" entry when present (an
// empty one too), else its own "speaker".
QString captionSpeaker(const QJsonObject& clip, const QString& language);

struct CaptionCue {
    double start = 0; // seconds from the first frame of the range written
    double end = 0;
    QString text;     // trimmed, never empty
    QString speaker;  // possibly empty
};

// The cues of the text clips on visible tracks of a composition between from
// and to (its seconds), nested compositions included down to eight levels,
// timed from from, in the clips' order.
QList<CaptionCue> captionCues(const QJsonObject& document, const QString& compositionId, const QString& language,
                              double fps, double from, double to);

// One cue's text as the file shows it: line breaks made LF, blank lines
// dropped, the speaker in front ("<v speaker>text</v>" for "vtt", "speaker:
// text" otherwise). SRT has no entities, so its text is written as it stands;
// WebVTT escapes "&", "<" and ">".
QString subtitlePayload(const QString& text, const QString& speaker, const QString& format);

// The whole file, UTF-8 with LF line ends: the cues sorted by start (equal
// starts keep their order), numbered from 1, after "WEBVTT" and an empty line
// for "vtt".
QByteArray subtitleFile(QList<CaptionCue> cues, const QString& format);

} // namespace Studio
