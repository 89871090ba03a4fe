/*
 * Builds the argument lists and environment for the two child programs of a transcription and
 * condenses their output for messages. The functions keep no state; the caller owns the output
 * tail.
 */
#include "speech/speechcommands.h"

#include <algorithm>

namespace Studio {

QStringList audioExtractionArguments(const QString& media, const QString& output)
{
    return {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",        "-i",       media, "-vn",
            "-ac",          "1",         "-ar",   "16000",    "-c:a",      "pcm_s16le", output};
}

QStringList recognitionArguments(const RecognitionRun& run)
{
    QStringList arguments{"-m",   run.model, "-f", run.audio, "-l",  run.language,
                          "-ojf", "-of",     run.output,     "-pp", "-t", QString::number(run.threads),
                          "--vad", "-vm",    run.voiceModel};
    if (run.translate)
        arguments << QStringLiteral("-tr");
    else if (run.language == QLatin1String("ja"))
        arguments << QStringLiteral("--prompt") << QStringLiteral("えー、あの、えっと、うーん。");
    return arguments;
}

int recognitionThreads(int idealThreadCount)
{
    // 8 threads give 7; 1 or an unknown count of 0 still gives 1.
    return std::clamp(idealThreadCount - 1, 1, 16);
}

void appendOutputTail(QByteArray& tail, const QByteArray& output)
{
    tail += output;
    // Trimming only past the larger limit spares a copy on each append once the tail is long.
    if (tail.size() > 1048576)
        tail = tail.right(65536);
}

QProcessEnvironment recognitionEnvironment(QProcessEnvironment base, const QString& programFolder)
{
#ifndef Q_OS_WIN
    const QString kept = base.value(QStringLiteral("LD_LIBRARY_PATH"));
    // An empty entry would mean the working folder: none is ever added.
    base.insert(QStringLiteral("LD_LIBRARY_PATH"), kept.isEmpty() ? programFolder : programFolder + u':' + kept);
#else
    Q_UNUSED(programFolder);
#endif
    return base;
}

QString lastOutputLine(const QByteArray& output)
{
    // Splitting an empty string still yields one empty entry, so constLast has an element even
    // without output.
    return QString::fromUtf8(output).trimmed().split(u'\n').constLast().trimmed().left(200);
}

} // namespace Studio
