#include "document/edl.h"
#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/trackview.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
#include "document/srtcues.h"
#include "document/timecodetext.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readText;

// A name on one line of the list: every line break and control character is a
// blank, so no name can add a line that a reader would take for a header or an
// event.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return text;
}

// The first count characters, without splitting a surrogate pair.
QString leftCharacters(const QString& text, int count)
{
    if (text.size() <= count)
        return text;
    return text.left(text.at(count - 1).isHighSurrogate() ? count - 1 : count);
}

int firstTrack(const QJsonObject& composition, bool audio)
{
    const QJsonArray tracks = CompositionView(composition).tracks();
    for (int i = 0; i < tracks.size(); ++i) {
        const QJsonObject track = tracks.at(i).toObject();
        if (TrackView(track).isAudio() == audio)
            return i;
    }
    return -1;
}

} // namespace

QByteArray writeEdl(const QJsonObject& document, const QJsonObject& composition, const QList<QJsonObject>& clips,
                    bool dropFrame)
{
    const DocumentView root(document);
    const int num = root.fpsNumerator();
    const int den = root.fpsDenominator();
    const double fps = documentFps(document);
    const qint64 origin = parseTimecode(QStringLiteral("01:00:00:00"), num, den, dropFrame);
    const auto timecode = [&](qint64 frame) { return formatTimecode(frame, num, den, dropFrame); };

    QHash<QString, QJsonObject> assets;
    for (const QJsonValue& value : root.assets()) {
        const QJsonObject asset = value.toObject();
        assets.insert(AssetView(asset).id(), asset);
    }

    QString text = QStringLiteral("TITLE: ") + oneLine(leftCharacters(root.name(), 60));
    text += QStringLiteral("\nFCM: %1\n* TAVIMOR RECORD ORIGIN: %2\n\n")
                .arg(dropFrame ? QStringLiteral("DROP FRAME") : QStringLiteral("NON-DROP FRAME"), timecode(origin));

    const int videoTrack = firstTrack(composition, false);
    const int audioTrack = firstTrack(composition, true);
    int number = 0;
    for (const QJsonObject& clip : clips) {
        const ClipView view(clip);
        const bool audio = view.type() == QLatin1String("audio");
        const int track = audio ? audioTrack : videoTrack;
        if (track < 0 || view.track() != track)
            continue;
        const QJsonObject asset = assets.value(view.assetId());
        const qint64 start = view.start();
        const qint64 duration = view.duration();
        // Source times are the media's own timecode, as other programs count them.
        const qint64 sourceIn = std::llround(view.sourceIn() * fps) + startTimecodeFrames(asset, fps);
        // The columns of CMX 3600: reel from 6, channel from 15, transition at
        // 21, source in from 30 (for event numbers of three digits).
        text += QStringLiteral("%1  AX       %2    C        ").arg(++number, 3, 10, QLatin1Char('0'))
                    .arg(audio ? QStringLiteral("A ") : QStringLiteral("V "))
                + QStringLiteral("%1 %2 %3 %4\n")
                      .arg(timecode(sourceIn), timecode(sourceIn + duration), timecode(origin + start),
                           timecode(origin + start + duration));
        text += QStringLiteral("* FROM CLIP NAME: ") + oneLine(AssetView(asset).name()) + QStringLiteral("\n\n");
    }
    return text.toUtf8();
}

namespace {

// What the lines after an event say about its media.
struct EventNames {
    QString clipName;   // the last clip-name comment
    QString sourceFile; // the last source-file comment
};

// A comment naming the clip or its file, in the spellings of other programs:
// with or without the star, the blank after it and the colon.
QString commentValue(const QString& line, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// The speed an M2 line's rate in frames per second gives at the project rate.
// The rate is written with few decimals (59.9 for twice 29.97): a speed in
// whole hundredths that the written digits round to is taken as meant.
double motionSpeed(const QString& rateText, double fps)
{
    const double rate = rateText.toDouble();
    const double speed = rate / fps;
    const qsizetype point = rateText.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(rateText.size() - point - 1);
    const double tolerance = 0.5 * std::pow(10.0, -decimals);
    const double even = std::round(speed * 100) / 100;
    return std::abs(even * fps - rate) <= tolerance ? even : speed;
}

// The events of a list as its lines come. A transition is written as two
// lines of one event number: the outgoing clip's (a cut, usually without
// length) and the incoming clip's. The clip-name comment after them names the
// outgoing clip, "TO CLIP NAME" the incoming one.
struct EdlEvents {
    InterchangeRead& read;
    std::function<qint64(const QString&)> frameOf; // a timecode's frame, -1 when none
    qint64 origin = -1;      // the record frame of the timeline's first frame, once known
    QList<EventNames> names; // by event
    QStringList reels;       // by event
    qsizetype current = -1;  // the event the comments that follow belong to
    QString previousNumber;
    qsizetype previousEvent = -1;
    qsizetype outgoing = -1; // in a transition, the outgoing clip's event
    bool twoLines = false;   // the current event is a transition's second line

    // An event line: its number, reel, channel, transition, then source and
    // record in and out as captured.
    void event(const QRegularExpressionMatch& fields)
    {
        static const QRegularExpression transitionField(QStringLiteral("^(D|W\\d+)$"));
        const QString number = fields.captured(1);
        const QString transition = fields.captured(4);
        const bool cut = transition == QLatin1String("C");
        const bool blend = transitionField.match(transition).hasMatch();
        const bool secondLine = blend && number == previousNumber;
        outgoing = secondLine ? previousEvent : -1;
        twoLines = secondLine;
        previousNumber = number;
        previousEvent = -1;
        current = -1;
        const qint64 sourceIn = frameOf(fields.captured(6));
        const qint64 sourceOut = frameOf(fields.captured(7));
        const qint64 recordIn = frameOf(fields.captured(8));
        const qint64 recordOut = frameOf(fields.captured(9));
        if (sourceIn < 0 || sourceOut < sourceIn || recordIn < 0 || recordOut < recordIn || !(cut || blend)) {
            ++read.notes.unreadable;
            return;
        }
        if (recordOut == recordIn)
            return; // the outgoing line of a transition: no frames of its own
        if (blend)
            ++read.notes.transitions;
        if (origin < 0)
            origin = recordIn;
        const QString reel = fields.captured(2);
        if (reel == QLatin1String("BL") || reel == QLatin1String("BLK"))
            return; // black: a gap in the timeline, with no media to bring in
        InterchangeEvent added;
        added.kind = fields.captured(3).startsWith(QLatin1Char('A')) ? QStringLiteral("audio") : QStringLiteral("video");
        added.start = recordIn - origin;
        added.end = recordOut - origin;
        added.sourceIn = sourceIn;
        added.sourceTimecode = true;
        read.events.append(added);
        names.append(EventNames{});
        reels.append(reel);
        current = previousEvent = read.events.size() - 1;
    }

    // An event line that lacks its times.
    void unreadableEvent()
    {
        ++read.notes.unreadable;
        previousNumber.clear();
        current = previousEvent = outgoing = -1;
    }

    // A line after an event's: a speed (M2) line or a comment naming a clip
    // or a file, for the current event or a transition's outgoing one.
    void comment(const QString& line, double fps)
    {
        static const QRegularExpression speedLine(QStringLiteral("^M2\\s+(\\S+)\\s+([-+]?\\d+(?:\\.\\d*)?)\\s+\\S+"));
        static const QRegularExpression fromName(QStringLiteral("^\\*?\\s*FROM CLIP NAME\\b\\s*:?(.*)$"));
        static const QRegularExpression toName(QStringLiteral("^\\*?\\s*TO CLIP NAME\\b\\s*:?(.*)$"));
        static const QRegularExpression sourceFile(QStringLiteral("^\\*?\\s*SOURCE FILE\\b\\s*:?(.*)$"));
        if (const QRegularExpressionMatch speed = speedLine.match(line); speed.hasMatch()) {
            // The rate belongs to the clip of its reel: in a transition also the outgoing one.
            const qsizetype target =
                outgoing >= 0 && speed.captured(1) == reels.at(outgoing) && speed.captured(1) != reels.at(current)
                    ? outgoing
                    : current;
            read.events[target].speed = interchangeSpeed(motionSpeed(speed.captured(2), fps), &read.notes);
        } else if (fromName.match(line).hasMatch()) {
            const qsizetype target = twoLines ? outgoing : current;
            if (target >= 0)
                names[target].clipName = commentValue(line, fromName);
        } else if (toName.match(line).hasMatch()) {
            names[current].clipName = commentValue(line, toName);
        } else if (sourceFile.match(line).hasMatch()) {
            names[current].sourceFile = commentValue(line, sourceFile);
        }
    }
};

// Each event's media path from what its comments name: the source file where
// one of that path may come in, else the clip's name. A name is a file beside
// the list (an absolute name stays as it is), else the path of the
// document's last asset of that name.
void resolveEventPaths(QList<InterchangeEvent>& events, const QList<EventNames>& names, const QString& folder,
                       const QJsonArray& assets)
{
    const QDir directory(folder);
    const auto resolve = [&](const QString& name) {
        QString candidate = directory.filePath(name);
        if (!isImportableMediaFile(candidate)) {
            for (const QJsonValue& value : assets) {
                const QJsonObject record = value.toObject();
                const AssetView asset(record);
                if (asset.name() == name)
                    candidate = asset.path();
            }
        }
        return candidate;
    };
    for (qsizetype i = 0; i < events.size(); ++i) {
        const EventNames& named = names.at(i);
        QString sourcePath;
        if (!named.sourceFile.isEmpty()) {
            // A path of another machine (or of Windows) still names its file.
            sourcePath = named.sourceFile;
            if (!isImportableMediaFile(sourcePath)) {
                sourcePath = resolve(QString(named.sourceFile).replace(u'\\', u'/').section(u'/', -1));
            }
        }
        if (isImportableMediaFile(sourcePath) || named.clipName.isEmpty())
            events[i].path = sourcePath;
        else
            events[i].path = resolve(named.clipName);
    }
}

} // namespace

InterchangeRead readEdl(const QByteArray& bytes, const QString& folder, const QJsonObject& document)
{
    static const QRegularExpression dropFrameLine(QStringLiteral("^FCM:\\s*DROP FRAME"),
                                                  QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::MultilineOption);
    static const QRegularExpression originLine(QStringLiteral("^\\* TAVIMOR RECORD ORIGIN: ([^\\r\\n]+)"),
                                               QRegularExpression::MultilineOption);
    // Event number, reel, channel, transition (C, D, W and a wipe number, or
    // another kind), its length in frames, then source in and out and record
    // in and out; by blanks, so the columns of any layout pass.
    static const QRegularExpression eventLine(QStringLiteral(
        "^(\\d+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)(?:\\s+(\\d+))?\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)"));
    static const QRegularExpression eventStart(QStringLiteral("^\\d+\\s+\\S+\\s+\\S+\\s+\\S+"));

    InterchangeRead read;
    const DocumentView root(document);
    const int num = root.fpsNumerator();
    const int den = root.fpsDenominator();
    const double fps = documentFps(document);
    // Lists that are not UTF-8 come from Japanese Windows, as subtitle files do.
    const QString text = decodeSubtitleText(bytes);

    const bool dropFrame = dropFrameLine.match(text).hasMatch();
    if (dropFrame && !isDropFrameRate(num, den)) {
        read.error = QStringLiteral("このEDLはドロップフレームです。プロジェクトを29.97または59.94 fpsに設定してください。");
        return read;
    }
    EdlEvents events{read, [&](const QString& timecode) { return parseTimecode(timecode, num, den, dropFrame); }};
    if (const QRegularExpressionMatch match = originLine.match(text); match.hasMatch())
        events.origin = events.frameOf(match.captured(1));

    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (const QRegularExpressionMatch event = eventLine.match(line); event.hasMatch())
            events.event(event);
        else if (eventStart.match(line).hasMatch())
            events.unreadableEvent();
        else if (events.current >= 0)
            events.comment(line, fps);
    }

    resolveEventPaths(read.events, events.names, folder, DocumentView(document).assets());
    return read;
}

} // namespace Studio
