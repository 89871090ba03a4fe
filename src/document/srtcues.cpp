#include "document/srtcues.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

namespace Studio {

double srtTimeToSeconds(const QRegularExpressionMatch& match, int first)
{
    const auto number = [&](int index) { return match.captured(first + index).toInt(); };
    return number(0) * 3600.0 + number(1) * 60.0 + number(2) + number(3) / 1000.0;
}

QString decodeSubtitleText(const QByteArray& bytes)
{
    QString text;
    if (const auto marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        text = decoder(bytes);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8(bytes);
        if (utf8.hasError()) {
            QStringDecoder windowsJapanese("windows-31j");
            if (windowsJapanese.isValid())
                text = windowsJapanese(bytes);
        }
    }
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QList<SrtCue> readSrtCues(const QString& text)
{
    static const QRegularExpression blankLine(QStringLiteral("\n\\s*\n"));
    static const QRegularExpression timing(QStringLiteral(
        "(\\d{1,3}):(\\d{2}):(\\d{2})[,.](\\d{3})\\s*-->\\s*(\\d{1,3}):(\\d{2}):(\\d{2})[,.](\\d{3})"));

    QList<SrtCue> cues;
    const QStringList blocks = text.split(blankLine, Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const QRegularExpressionMatch match = timing.match(block);
        if (!match.hasMatch())
            continue;
        SrtCue cue;
        cue.start = srtTimeToSeconds(match, 1);
        cue.end = srtTimeToSeconds(match, 5);
        if (!(cue.start < cue.end))
            continue;
        cue.text = block.mid(match.capturedEnd()).trimmed();
        cues.append(cue);
    }
    return cues;
}

} // namespace Studio
