// Reading an SRT file as a transcript, side by side with ffmpeg's own reader
// on the same 8 MiB file made here, and the transcript view over 20000
// sentences against 2000, each shown by one of four clips.
//
//   build/bench/bench_transcript
//
// Goals: parseSrt at least as fast as "ffmpeg -i F -f srt -y /dev/null"; the
// view over 20000 sentences at most 12 times the time over 2000.

#include "benchmain.h"
#include "ffmpegrun.h"
#include "project/editsession.h"
#include "speech/srtfile.h"
#include "speech/transcriptediting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

QString srtPath;

QString timestamp(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Numbered two-line Japanese cues up to just under 8 MiB.
void writeSrt(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(Studio::kMaxSrtBytes);
    for (qint64 i = 0;; ++i) {
        const QByteArray cue = QStringLiteral("%1\n%2 --> %3\n今日は%1番目の文を話しています。\n字幕の二行目です。\n\n")
                                   .arg(i + 1)
                                   .arg(timestamp(i * 1500))
                                   .arg(timestamp(i * 1500 + 1200))
                                   .toUtf8();
        if (bytes.size() + cue.size() > Studio::kMaxSrtBytes)
            break;
        bytes += cue;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void srtFfmpeg(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(bench::runCli({"-loglevel", "error", "-i", srtPath, "-f", "srt", "-y", "/dev/null"}));
}

void srtParse(benchmark::State& state)
{
    qsizetype cues = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        cues = Studio::parseSrt(srtPath, nullptr).size();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    if (cues == 0)
        qFatal("no cue read");
    state.counters["cues"] = double(cues);
}

// A session whose video asset has sentences every 1.5 s, shown by four clips
// that each show a quarter of the source.
struct ViewDesk {
    Studio::EditSession session;
    Studio::TranscriptEditing editing{session};

    explicit ViewDesk(int sentences)
    {
        const double seconds = sentences * 1.5;
        QVariantList segments;
        for (int i = 0; i < sentences; ++i)
            segments << QVariantMap{{"start", i * 1.5}, {"end", i * 1.5 + 1.2},
                                    {"text", QStringLiteral("今日は%1番目の文を話しています。").arg(i)}};
        session.change([&] {
            session.editDocument().insert("assets", QJsonArray{QJsonObject{{"id", "av"}, {"type", "video"},
                                                                           {"name", "talk.mp4"}, {"path", "/m/talk.mp4"},
                                                                           {"duration", seconds}}});
            QJsonObject composition = session.composition();
            QJsonArray clips;
            const int quarter = int(seconds * 30 / 4);
            for (int i = 0; i < 4; ++i)
                clips.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"type", "video"}, {"assetId", "av"},
                                         {"track", 0}, {"start", i * quarter}, {"duration", quarter},
                                         {"sourceIn", i * quarter / 30.0}});
            composition["clips"] = clips;
            session.storeComposition(composition);
        }, Studio::EditSession::Check::Trusted);
        if (!editing.setTranscript("av", segments))
            qFatal("the transcript was refused");
    }
};

void transcriptView(benchmark::State& state)
{
    ViewDesk desk(int(state.range(0)));
    qsizetype rows = 0;
    for (auto _ : state)
        rows = desk.editing.transcriptView().value("rows").toList().size();
    if (rows < state.range(0) * 9 / 10)
        qFatal("too few rows: %lld", qint64(rows));
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(srtFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(srtParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(transcriptView)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runProjectBenchmarks(argc, argv, [](QTemporaryDir& work) {
        srtPath = work.filePath(QStringLiteral("talk.srt"));
        writeSrt(srtPath);
    });
}
