/*
 * Turns the bytes of a subtitle file into timed captions in two steps. decodeSubtitleText settles
 * the encoding and line ends, and readSrtCues then splits that text into blocks and reads one
 * timing from each. The splitting looks for "\n" alone, so raw text should be decoded first. No
 * state is kept between calls beyond the compiled patterns.
 */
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
        // The error state is known only after the bytes have been decoded, so the UTF-8 attempt
        // has to run first.
        if (utf8.hasError()) {
            QStringDecoder windowsJapanese("windows-31j");
            if (windowsJapanese.isValid())
                text = windowsJapanese(bytes);
        }
    }
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    // Pairs go before lone "\r"; the other way round each "\r\n" would become two line ends and
    // split a cue at every line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QList<SrtCue> readSrtCues(const QString& text)
{
    static const QRegularExpression blankLine(QStringLiteral("\n\\s*\n"));
    static const QRegularExpression timing(QStringLiteral(
        "(\\d{1,3}):(\\d{2}):(\\d{2})[,.](\\d{3})\\s*-->\\s*(\\d{1,3}):(\\d{2}):(\\d{2})[,.](\\d{3})"));
    // What some programs write after the end time: a position ("X1:40 X2:600
    // Y1:20 Y2:80") or cue settings ("align:start"), never caption text.
    static const QRegularExpression placement(QStringLiteral("^(?:\\s+[A-Za-z][\\w-]*:\\S+)+\\s*$"));

    QList<SrtCue> cues;
    bool open = false; // the last block gave a cue that a block without a timing continues
    const QStringList blocks = text.split(blankLine, Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const QRegularExpressionMatch match = timing.match(block);
        if (!match.hasMatch()) {
            // A blank line inside a cue: what follows is still its text.
            if (open) {
                QString& cueText = cues.last().text;
                const QString more = block.trimmed();
                cueText = cueText.isEmpty() ? more : cueText + QStringLiteral("\n\n") + more;
            }
            continue;
        }
        // Cleared before the time check, so untimed blocks after a rejected cue are dropped with
        // it and not joined to the cue before.
        open = false;
        SrtCue cue;
        cue.start = srtTimeToSeconds(match, 1);
        cue.end = srtTimeToSeconds(match, 5);
        if (!(cue.start < cue.end))
            continue;
        // Text starts after the timing, which leaves out a cue number above it.
        qsizetype textStart = match.capturedEnd();
        const qsizetype lineEnd = block.indexOf(u'\n', textStart);
        const QString restOfLine = block.mid(textStart, lineEnd < 0 ? -1 : lineEnd - textStart);
        if (placement.match(restOfLine).hasMatch())
            textStart = lineEnd < 0 ? block.size() : lineEnd;
        cue.text = block.mid(textStart).trimmed();
        cues.append(cue);
        open = true;
    }
    return cues;
}

} // namespace Studio
