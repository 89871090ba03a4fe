#include "document/edl.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
#include "document/srtcues.h"
#include "document/timecodetext.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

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
    const QJsonArray tracks = composition.value("tracks").toArray();
    for (int i = 0; i < tracks.size(); ++i) {
        if ((readText(tracks.at(i).toObject().value("type")) == QLatin1String("audio")) == audio)
            return i;
    }
    return -1;
}

} // namespace

QByteArray writeEdl(const QJsonObject& document, const QJsonObject& composition, const QList<QJsonObject>& clips,
                    bool dropFrame)
{
    const int num = readInt(document.value("fpsNumerator"), 0);
    const int den = readInt(document.value("fpsDenominator"), 0);
    const double fps = documentFps(document);
    const qint64 origin = parseTimecode(QStringLiteral("01:00:00:00"), num, den, dropFrame);
    const auto timecode = [&](qint64 frame) { return formatTimecode(frame, num, den, dropFrame); };

    QHash<QString, QString> assetNames;
    for (const QJsonValue& value : document.value("assets").toArray()) {
        const QJsonObject asset = value.toObject();
        assetNames.insert(readText(asset.value("id")), readText(asset.value("name")));
    }

    QString text = QStringLiteral("TITLE: ") + oneLine(leftCharacters(readText(document.value("name")), 60));
    text += QStringLiteral("\nFCM: %1\n* TAVIMOR RECORD ORIGIN: %2\n\n")
                .arg(dropFrame ? QStringLiteral("DROP FRAME") : QStringLiteral("NON-DROP FRAME"), timecode(origin));

    const int videoTrack = firstTrack(composition, false);
    const int audioTrack = firstTrack(composition, true);
    int number = 0;
    for (const QJsonObject& clip : clips) {
        const bool audio = readText(clip.value("type")) == QLatin1String("audio");
        const int track = audio ? audioTrack : videoTrack;
        if (track < 0 || readInt(clip.value("track"), 0) != track)
            continue;
        const qint64 start = readInt(clip.value("start"), 0);
        const qint64 duration = readInt(clip.value("duration"), 0);
        const qint64 sourceIn = std::llround(readNumber(clip.value("sourceIn"), 0.0) * fps);
        text += QStringLiteral("%1  AX       %2     C        ").arg(++number, 3, 10, QLatin1Char('0'))
                    .arg(audio ? QStringLiteral("A ") : QStringLiteral("V "))
                + QStringLiteral("%1 %2 %3 %4\n")
                      .arg(timecode(sourceIn), timecode(sourceIn + duration), timecode(origin + start),
                           timecode(origin + start + duration));
        text += QStringLiteral("* FROM CLIP NAME: ") + oneLine(assetNames.value(readText(clip.value("assetId"))))
                + QStringLiteral("\n\n");
    }
    return text.toUtf8();
}

InterchangeRead readEdl(const QByteArray& bytes, const QString& folder, const QJsonObject& document)
{
    static const QRegularExpression dropFrameLine(QStringLiteral("^FCM:\\s*DROP FRAME"),
                                                  QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::MultilineOption);
    static const QRegularExpression originLine(QStringLiteral("^\\* TAVIMOR RECORD ORIGIN: ([^\\r\\n]+)"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression cutEvent(
        QStringLiteral("^(\\d+)\\s+(\\S+)\\s+(\\S+)\\s+C\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)"));
    static const QLatin1String clipName("* FROM CLIP NAME:");

    InterchangeRead read;
    const int num = readInt(document.value("fpsNumerator"), 0);
    const int den = readInt(document.value("fpsDenominator"), 0);
    // Lists that are not UTF-8 come from Japanese Windows, as subtitle files do.
    const QString text = decodeSubtitleText(bytes);

    const bool dropFrame = dropFrameLine.match(text).hasMatch();
    if (dropFrame && !isDropFrameRate(num, den)) {
        read.error = QStringLiteral("このEDLはドロップフレームです。プロジェクトを29.97または59.94 fpsに設定してください。");
        return read;
    }
    const auto frameOf = [&](const QString& timecode) { return parseTimecode(timecode, num, den, dropFrame); };

    qint64 origin = -1;
    if (const QRegularExpressionMatch match = originLine.match(text); match.hasMatch())
        origin = frameOf(match.captured(1));

    const QJsonArray assets = document.value("assets").toArray();
    const QDir directory(folder);
    qsizetype current = -1;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (const QRegularExpressionMatch event = cutEvent.match(line); event.hasMatch()) {
            const qint64 sourceIn = frameOf(event.captured(4));
            const qint64 sourceOut = frameOf(event.captured(5));
            const qint64 recordIn = frameOf(event.captured(6));
            const qint64 recordOut = frameOf(event.captured(7));
            current = -1;
            if (sourceIn < 0 || sourceOut <= sourceIn || recordIn < 0 || recordOut <= recordIn)
                continue;
            if (origin < 0)
                origin = recordIn;
            InterchangeEvent added;
            added.kind = event.captured(3).startsWith(QLatin1Char('A')) ? QStringLiteral("audio")
                                                                         : QStringLiteral("video");
            added.start = recordIn - origin;
            added.end = recordOut - origin;
            added.sourceIn = sourceIn;
            read.events.append(added);
            current = read.events.size() - 1;
        } else if (current >= 0 && line.startsWith(clipName)) {
            const QString name = line.mid(clipName.size()).trimmed();
            QString candidate;
            if (!name.isEmpty()) {
                candidate = directory.filePath(name);
                if (!isImportableMediaFile(candidate)) {
                    for (const QJsonValue& value : assets) {
                        const QJsonObject asset = value.toObject();
                        if (readText(asset.value("name")) == name)
                            candidate = readText(asset.value("path"));
                    }
                }
            }
            read.events[current].path = candidate;
        }
    }
    return read;
}

} // namespace Studio
