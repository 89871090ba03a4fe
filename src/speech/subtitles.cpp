/*
 * Turns the text clips of a composition into timed cues, and cues into SRT or WebVTT text.
 * captionCues starts a recursive walk that maps the seconds of nested compositions back to output
 * seconds and appends to one shared list. The walk yields clip order, so subtitleFile sorts before
 * it writes each cue through subtitleTimestamp and subtitlePayload. The format is compared with
 * "vtt" exactly; any other value gives SRT.
 */
#include "speech/subtitles.h"

#include "document/captiontext.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/trackview.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readNumber;
using json::readText;

bool isVtt(const QString& format)
{
    return format == QLatin1String("vtt");
}

// Only what WebVTT needs: its cue text knows "&", "<" and ">" and nothing else.
QString vttEscaped(QString text)
{
    // The ampersand goes first: replaced last, it would also change the "&" of an "&lt;" written
    // just before.
    text.replace(u'&', QLatin1String("&amp;"));
    text.replace(u'<', QLatin1String("&lt;"));
    text.replace(u'>', QLatin1String("&gt;"));
    return text;
}

// offset: the output time of from; scale: composition seconds per output second.
void collect(const QJsonObject& document, const QString& compositionId, const QString& language, double fps,
             double offset, double scale, double from, double to, int depth, QList<CaptionCue>& cues)
{
    // The depth limit also ends the walk through a composition that contains itself. scale is a
    // divisor below, so zero and negative values stop here.
    if (depth > kMaxNestingDepth || scale <= 0)
        return;
    const QJsonObject composition =
        json::readObject(DocumentView(document).compositions().value(compositionId));
    const CompositionView compositionView(composition);
    const QJsonArray tracks = compositionView.tracks();
    for (const QJsonValue& value : compositionView.clips()) {
        const QJsonObject clip = value.toObject();
        const ClipView view(clip);
        const int track = view.track();
        // Muted and locked tracks still carry captions; hidden ones do not.
        if (track < 0 || track >= tracks.size())
            continue;
        if (const QJsonObject record = tracks.at(track).toObject(); !TrackView(record).visible())
            continue;
        // Any number counts here, whole or not: the cue times were always read so.
        const double start = readNumber(clip.value(ClipView::kStart), 0) / fps;
        const double end = start + readNumber(clip.value(ClipView::kDuration), 0) / fps;
        // The cue keeps only the part of the clip inside the range; a clip that merely touches an
        // edge has lo equal to hi and is dropped.
        const double lo = std::max(from, start);
        const double hi = std::min(end, to);
        if (lo >= hi)
            continue;
        const QString type = view.type();
        if (type == QLatin1String("composition")) {
            const double speed = view.speed();
            // With start 10, sourceIn 2, speed 2 and lo 12, inner is 2 + 2 * 2 = 6; 3 visible
            // seconds then cover 6 to 12 inside.
            const double inner = view.sourceIn() + (lo - start) * speed;
            // The new offset is the output time of lo. Scales multiply: speed 2 inside speed 3
            // passes 6 inner seconds per output second.
            collect(document, view.compositionId(), language, fps, (lo - from) / scale + offset,
                    speed * scale, inner, inner + (hi - lo) * speed, depth + 1, cues);
        } else if (type == QLatin1String("text")) {
            const QString text = captionText(clip, language).trimmed();
            if (text.isEmpty())
                continue;
            const double cueStart = (lo - from) / scale + offset;
            cues.append({cueStart, cueStart + (hi - lo) / scale, text, captionSpeaker(clip, language)});
        }
    }
}

} // namespace

QString subtitleTimestamp(const QString& format, double seconds)
{
    // Rounding comes before the split into fields, so 59.9996 becomes 60000 ms and prints as one
    // full minute, not as 60 seconds.
    const qint64 ms = std::max<qint64>(0, qint64(std::llround(seconds * 1000)));
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(isVtt(format) ? QLatin1Char('.') : QLatin1Char(','))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString captionSpeaker(const QJsonObject& clip, const QString& language)
{
    const ClipView view(clip);
    const QJsonObject speakers = view.speakers();
    if (speakers.contains(language))
        return readText(speakers.value(language));
    return view.speaker();
}

QList<CaptionCue> captionCues(const QJsonObject& document, const QString& compositionId, const QString& language,
                              double fps, double from, double to)
{
    QList<CaptionCue> cues;
    collect(document, compositionId, language, fps, 0, 1, from, to, 0, cues);
    return cues;
}

QString subtitlePayload(const QString& text, const QString& speaker, const QString& format)
{
    static const QRegularExpression blankLines(QStringLiteral("\n[ \t]*\n+"));
    // A line break would split the speaker's prefix and an angle bracket would clash with the
    // voice tag, so each becomes a space.
    static const QRegularExpression speakerBreaks(QStringLiteral("[\r\n<>]"));
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(u'\r', u'\n');
    if (isVtt(format))
        body = vttEscaped(body);
    // A blank line ends a cue in both formats, so one inside the text would cut it short. The
    // pattern knows only LF, hence the conversions above.
    body.replace(blankLines, QStringLiteral("\n"));
    if (speaker.isEmpty())
        return body;
    QString name = speaker;
    name.replace(speakerBreaks, QStringLiteral(" "));
    if (isVtt(format))
        return QStringLiteral("<v ") + vttEscaped(name) + u'>' + body + QStringLiteral("</v>");
    return name + QStringLiteral(": ") + body;
}

QByteArray subtitleFile(QList<CaptionCue> cues, const QString& format)
{
    std::stable_sort(cues.begin(), cues.end(),
                     [](const CaptionCue& a, const CaptionCue& b) { return a.start < b.start; });
    QString content = isVtt(format) ? QStringLiteral("WEBVTT\n\n") : QString();
    int number = 0;
    for (const CaptionCue& cue : std::as_const(cues)) {
        content += QString::number(++number) + u'\n' + subtitleTimestamp(format, cue.start) + QStringLiteral(" --> ")
                   + subtitleTimestamp(format, cue.end) + u'\n' + subtitlePayload(cue.text, cue.speaker, format)
                   + QStringLiteral("\n\n");
    }
    return content.toUtf8();
}

} // namespace Studio
