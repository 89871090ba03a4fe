/*
 * Turns the flat segment list from collectAudioSegments into ffmpeg arguments and a filter graph.
 * Each segment gives one input and one graph line that ends in a label such as [a0]. The labels
 * are grouped by bus, the bus outputs are summed into [pre], and the master chain turns that into
 * [mix], the stream mapped to the WAV. Input number and segment index must stay equal, because
 * graph lines address inputs by index. The result pointers are set last, so a failed call leaves
 * *arguments and *wavPath as they were.
 */
#include "export/audiomix.h"

#include "document/cliptime.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/deliverysettings.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "export/audiosegments.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readObject;
using json::readText;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Buses in the order the graph sums them.
const QStringList& busNames()
{
    // This is also the set of accepted bus names: a segment that names another bus is summed into
    // dialogue. Loops over the buses walk this list because a QHash has no dependable order.
    static const QStringList names{QStringLiteral("dialogue"), QStringLiteral("effects"), QStringLiteral("music")};
    return names;
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

QString busMixLine(const QStringList& inputs, const QString& output)
{
    if (inputs.size() == 1)
        return inputs.constFirst() + QStringLiteral("anull") + output;
    // With normalize=0 each input keeps its own level; amix would otherwise scale the inputs down
    // as their number grows.
    return inputs.join(QString()) + QStringLiteral("amix=inputs=%1:normalize=0:duration=longest").arg(inputs.size())
           + output;
}

bool buildAudioMixCommand(const QJsonObject& document, const QString& workFolder, bool loudnorm,
                          QStringList* arguments, QString* wavPath, QString* error, bool floatOutput)
{
    const double fps = documentFps(document);
    const DocumentView root(document);
    const QJsonObject main = readObject(root.compositions().value(CompositionView::kMainId));
    // The composition's duration is in frames, so 600 frames at 30 fps make a programme of 20
    // seconds.
    const double programme = CompositionView(main).duration() / fps;
    const AudioDeliverySettings delivery = AudioDeliverySettings::fromJson(root.audioDelivery());
    const QString stem = root.audioStem();
    const QString rate = QString::number(delivery.sampleRate);

    QList<AudioSegment> segments;
    // The walk starts with the whole programme as its window, at output second 0 and normal speed;
    // -1 means that no multicam sound angle is chosen yet.
    collectAudioSegments(document, QString(CompositionView::kMainId), 0, 1, 0, programme, {}, segments, 0, false, -1, {});
    if (segments.isEmpty()) {
        wavPath->clear();
        return true;
    }

    const bool remapped = std::any_of(segments.begin(), segments.end(),
                                      [](const AudioSegment& segment) { return segment.timeRemapped; });
    // The collector stops once it holds one segment more than kMaxAudioSegments, so a list that
    // was cut short still exceeds the limit here and fails instead of losing sound.
    if (segments.size() > kMaxAudioSegments || (remapped && segments.size() > kMaxRemappedAudioSegments))
        return fail(error, QStringLiteral("音声の区間が多すぎます。タイムリマップを含む書き出しは256区間までに分けてください。"));
    double reversedSeconds = 0;
    // areverse has to buffer its whole input before it can put out a sample, so the reversed
    // source time of all segments together is bounded.
    for (const AudioSegment& segment : std::as_const(segments)) {
        if (segment.reversed)
            reversedSeconds += segment.sourceDuration;
    }
    if (reversedSeconds > kMaxReversedAudioSeconds)
        return fail(error, QStringLiteral("逆方向の音声は1回の処理で素材の合計120秒までです。書き出し範囲を分けてください。"));

    QStringList list{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    QStringList lines;
    QHash<QString, QStringList> busInputs;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const AudioSegment& segment = segments.at(i);
        // A frozen stretch has no moving source to play, so generated silence stands in for it. It
        // still takes an input of its own, which keeps the later input numbers right.
        if (segment.frozen)
            list << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t")
                 << filterNumber(segment.sourceDuration) << QStringLiteral("-i")
                 << QStringLiteral("anullsrc=r=%1:cl=stereo").arg(rate);
        else
            list << QStringLiteral("-protocol_whitelist") << QStringLiteral("file") << QStringLiteral("-ss")
                 << filterNumber(segment.sourceStart) << QStringLiteral("-t") << filterNumber(segment.sourceDuration)
                 << QStringLiteral("-i") << segment.path;

        QString line = QStringLiteral("[%1:a]atrim=duration=%2,asetpts=PTS-STARTPTS,aresample=%3,"
                                      "aformat=sample_fmts=fltp:channel_layouts=stereo")
                           .arg(QString::number(i), filterNumber(segment.sourceDuration), rate);
        if (segment.reversed)
            line += QStringLiteral(",areverse,asetpts=PTS-STARTPTS");
        double tempo = segment.speed;
        // Tempo is split into steps within 0.5 to 2 whose product is the speed: 5 becomes 2, 2 and
        // 1.25, while 0.2 becomes 0.5, 0.5 and 0.8. The second loop needs a speed above zero; the
        // collector gives frozen segments speed 1.
        while (tempo > 2) {
            line += QStringLiteral(",atempo=2");
            tempo /= 2;
        }
        while (tempo < 0.5) {
            line += QStringLiteral(",atempo=0.5");
            tempo *= 2;
        }
        line += QStringLiteral(",atempo=") + filterNumber(tempo);
        // Denoise scales the reduction from just above 6 dB upwards: 0.5 gives nr=18.
        if (segment.denoise > 0)
            line += QStringLiteral(",afftdn=nr=") + filterNumber(24 * segment.denoise + 6) + QStringLiteral(":nf=-35");
        if (!segment.filters.isEmpty())
            line += QLatin1Char(',') + segment.filters;
        const QString label = QStringLiteral("[a%1]").arg(i);
        // The stretch is padded and cut to its exact output length, and its timestamps restart at
        // 0 because the volume expression counts t from the start of the segment. Only then is it
        // delayed to its place, in whole samples: 1.5 s at 48000 Hz is 72000S. The last pad and
        // trim make every labelled stream as long as the programme.
        line += QStringLiteral(",apad,atrim=duration=") + filterNumber(segment.outputDuration)
                + QStringLiteral(",asetpts=PTS-STARTPTS,volume='") + segment.volume
                + QStringLiteral("':eval=frame,adelay=")
                + QString::number(std::llround(delivery.sampleRate * segment.outputStart))
                + QStringLiteral("S:all=1,apad,atrim=duration=") + filterNumber(programme) + label;
        lines << line;
        busInputs[busNames().contains(segment.bus) ? segment.bus : QStringLiteral("dialogue")] << label;
    }

    // Estimates the command line length, with a fixed reserve and three extra characters per
    // argument. The graph is not counted, since ffmpeg reads it from the script file.
    qsizetype length = 512;
    for (const QString& argument : std::as_const(list))
        length += argument.size() + 3;
    if (length > kMaxAudioMixArgumentChars)
        return fail(error, QStringLiteral("音声処理の入力指定が長すぎます。書き出し範囲を分けてください。"));

    QHash<QString, QString> busOutput;
    for (const QString& bus : busNames()) {
        if (!busInputs.contains(bus))
            continue;
        busOutput[bus] = QStringLiteral("[bus_") + bus + QLatin1Char(']');
        lines << busMixLine(busInputs.value(bus), busOutput.value(bus));
    }
    const QString dialogue = QStringLiteral("dialogue");
    const QString music = QStringLiteral("music");
    // Ducking needs both buses. A labelled output can be consumed only once, so dialogue is split
    // into a copy to be heard and a copy that drives the compressor on music.
    if (busOutput.contains(dialogue) && busOutput.contains(music)) {
        lines << busOutput.value(dialogue) + QStringLiteral("asplit=2[dialogueOut][voiceKey]");
        lines << busOutput.value(music)
                     + QStringLiteral("[voiceKey]sidechaincompress=threshold=0.02:ratio=8:attack=20:release=400"
                                      "[musicDucked]");
        busOutput[dialogue] = QStringLiteral("[dialogueOut]");
        busOutput[music] = QStringLiteral("[musicDucked]");
    }

    // Checked after ducking is wired, so a music stem carries the same ducking as the full mix.
    if (!stem.isEmpty() && !busOutput.contains(stem))
        return fail(error, QStringLiteral("指定した分類に書き出す音声がありません：") + stem);
    QStringList master;
    for (const QString& bus : busNames()) {
        if (!busOutput.contains(bus))
            continue;
        if (stem.isEmpty() || bus == stem)
            master << busOutput.value(bus);
        else
            lines << busOutput.value(bus) + QStringLiteral("anullsink");
    }
    lines << busMixLine(master, QStringLiteral("[pre]"));
    QString chain;
    // loudnorm in its one-pass mode puts out 192 kHz audio, so the delivery rate is restored right
    // after it. A stem gets neither this step nor the limiter below and keeps its bus level.
    if (loudnorm && stem.isEmpty())
        chain += QStringLiteral("loudnorm=I=%1:TP=%2:LRA=%3,aresample=%4,")
                     .arg(twoDecimals(delivery.integrated), twoDecimals(delivery.truePeak),
                          twoDecimals(delivery.range), rate);
    if (stem.isEmpty())
        chain += QStringLiteral("alimiter=limit=0.98:level=0:latency=1,");
    lines << QStringLiteral("[pre]") + chain + QStringLiteral("apad,atrim=duration=") + filterNumber(programme)
                 + QStringLiteral("[mix]");

    const QString script = QDir(workFolder).filePath(QStringLiteral("audio-filter.txt"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, QStringLiteral("音声フィルターを保存できません"));
    const QByteArray text = lines.join(QLatin1Char(';')).toUtf8();
    // A short write or a failed flush, as on a full disk, is caught here, before ffmpeg could read
    // a truncated graph.
    if (file.write(text) != text.size() || !file.flush())
        return fail(error, QStringLiteral("音声フィルターを保存できません（空き容量を確認してください）"));
    file.close();

    const QString wav = QDir(workFolder).filePath(QStringLiteral("audio.wav"));
    list << QStringLiteral("-filter_complex_script") << script << QStringLiteral("-map") << QStringLiteral("[mix]")
         << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-ar") << rate << QStringLiteral("-rf64")
         << QStringLiteral("auto") << QStringLiteral("-c:a")
         << (floatOutput ? QStringLiteral("pcm_f32le") : delivery.pcmCodec()) << wav;
    *arguments = list;
    *wavPath = wav;
    return true;
}

} // namespace Studio
