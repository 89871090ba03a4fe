// The audio mix graph: its argument list and filter script for documents of
// known sound, its limits with their messages, and real ffmpeg runs of a few
// documents.

#include "soundfixtures.h"

#include "export/audiomix.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Studio;
using namespace soundfixtures;

namespace {

// Builds audio mix commands from small JSON documents and checks them as text: the segment lines,
// the bus and master lines that follow, and the arguments for input and output. The helpers make
// the documents, and build() clears the old filter script, calls buildAudioMixCommand() and splits
// the new script into lines for the tests to compare. Refused documents are checked for their
// message and for arguments left as they were. The last test makes real sound, runs the command
// through ffmpeg and measures the resulting file.
QJsonArray roleTracks()
{
    // 0 dialogue (no bus), 1 music by role, 2 effects by bus, 3 and 4 buses
    // of other names.
    QJsonArray list = tracks(6);
    list[1] = QJsonObject{{"role", "bgm"}};
    list[2] = QJsonObject{{"bus", "effects"}};
    list[3] = QJsonObject{{"bus", "ambience"}};
    // Bus names are matched with case: this one does not count as music and is summed into
    // dialogue, like the unknown name on track 3.
    list[4] = QJsonObject{{"bus", "Music"}};
    return list;
}

// The paths need not exist, because the tests that use these assets compare the command and never
// run it.
QJsonArray someAssets()
{
    return {asset("a", "/media/a.wav"), asset("b", "/media/b.wav")};
}

// The default 90 frames are 3 s at 30 frames a second, the 3.000000000 in the expected master
// lines. Members of extra land at the top level of the document, where audioStem and audioDelivery
// are read.
QJsonObject programme(const QJsonArray& clips, int duration = 90, const QJsonObject& extra = {})
{
    return mainDocument(composition(duration, clips, roleTracks()), someAssets(), extra);
}

// Source time runs from seconds down to 0 within 30 frames, so the clip uses that many seconds of
// reversed material whatever its length on the timeline.
QJsonObject reversedClip(const QString& id, int start, double seconds)
{
    return soundClip(id, "a", 0, start, 30,
                     {{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", seconds}},
                                               QJsonObject{{"frame", 30}, {"seconds", 0.0}}}}});
}

struct Mix {
    bool ok = false;
    // A marker that a successful build replaces. Finding it after a failure proves that the output
    // list was not touched.
    QStringList arguments{"untouched"};
    QString wav;
    QString error;
    QStringList lines;
};

Mix build(const QJsonObject& document, const QString& folder, bool loudnorm = false, bool floatOutput = false)
{
    Mix mix;
    // The folder is shared by the tests of the class. Without this, a build that writes no script
    // would be judged by the one an earlier test left behind.
    QFile::remove(QDir(folder).filePath("audio-filter.txt"));
    mix.ok = buildAudioMixCommand(document, folder, loudnorm, &mix.arguments, &mix.wav, &mix.error, floatOutput);
    const QByteArray script = fixtures::readAll(QDir(folder).filePath("audio-filter.txt"));
    // Splitting an empty text would give one empty line, so lines stays empty when there is no
    // script. The semicolon is what separates the chains of an ffmpeg filter graph.
    if (!script.isEmpty())
        mix.lines = QString::fromUtf8(script).split(QLatin1Char(';'));
    return mix;
}

// The mix graph's own count of its inputs' argument length.
qsizetype argumentCount(const QStringList& arguments)
{
    // Must follow the same rule as the mix code, or the length test below aims at the wrong path
    // length. An argument such as -y adds 2 + 3 = 5.
    qsizetype count = 512;
    for (const QString& argument : arguments) {
        // Only the inputs count; the script option and the output arguments after it are left out.
        if (argument == QLatin1String("-filter_complex_script"))
            break;
        count += argument.size() + 3;
    }
    return count;
}

// Finds the first exact match of the option. A missing option, or one at the very end, gives an
// empty string, which then fails the caller's comparison.
QString valueAfter(const QStringList& arguments, const QString& option)
{
    const qsizetype i = arguments.indexOf(option);
    return i >= 0 && i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
}

} // namespace

class TestAudioMix : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

private Q_SLOTS:
    void nothingAudible();
    void oneDialogueSegment();
    void busesDuckingAndMaster_data();
    void busesDuckingAndMaster();
    void segmentLines_data();
    void segmentLines();
    void codecsAndRates_data();
    void codecsAndRates();
    void limits_data();
    void limits();
    void argumentLengthLimit();
    void scriptThatCannotBeWritten();
    void realRuns_data();
    void realRuns();
};

void TestAudioMix::nothingAudible()
{
    const Mix mix = build(programme({soundClip("c", "a", 0, 0, 30, {{"muted", true}})}), folder.path());
    QVERIFY(mix.ok);
    // Silence is a success with an empty path, not an error, so a caller has to look at the path
    // as well as the result.
    QVERIFY(mix.wav.isEmpty());
    QVERIFY(!QFile::exists(folder.filePath("audio-filter.txt")));
}

void TestAudioMix::oneDialogueSegment()
{
    const Mix mix = build(programme({soundClip("c", "a", 0, 0, 30)}), folder.path());
    QVERIFY2(mix.ok, qPrintable(mix.error));
    QCOMPARE(mix.wav, folder.filePath("audio.wav"));
    // One segment, its bus, the sum of the buses and the master.
    QCOMPARE(mix.lines.size(), 4);
    // The clip's 30 frames make the 1 s here. After atempo the sound is padded and cut to that
    // length again, so rounding in the tempo filter can't shift what follows; the last apad and
    // atrim stretch the segment to the programme's 3 s.
    QCOMPARE(mix.lines.at(0),
             QStringLiteral("[0:a]atrim=duration=1.000000000,asetpts=PTS-STARTPTS,aresample=48000,"
                            "aformat=sample_fmts=fltp:channel_layouts=stereo,atempo=1.000000000,apad,"
                            "atrim=duration=1.000000000,asetpts=PTS-STARTPTS,volume='(1.000000000*1)':eval=frame,"
                            "adelay=0S:all=1,apad,atrim=duration=3.000000000[a0]"));
    // A single input is passed on with anull; amix appears only where there are two or more.
    QCOMPARE(mix.lines.at(1), QStringLiteral("[a0]anull[bus_dialogue]"));
    QCOMPARE(mix.lines.at(2), QStringLiteral("[bus_dialogue]anull[pre]"));
    QCOMPARE(mix.lines.at(3),
             QStringLiteral("[pre]alimiter=limit=0.98:level=0:latency=1,apad,atrim=duration=3.000000000[mix]"));
    // Compared as a whole because order matters to ffmpeg: -ss and -t stand before -i and so limit
    // what is read from the input, while the options after -map describe the output.
    const QStringList expected{"-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist", "file", "-ss",
                               "0.000000000", "-t", "1.000000000", "-i", "/media/a.wav", "-filter_complex_script",
                               folder.filePath("audio-filter.txt"), "-map", "[mix]", "-ac", "2", "-ar", "48000",
                               "-rf64", "auto", "-c:a", "pcm_s16le", folder.filePath("audio.wav")};
    QCOMPARE(mix.arguments, expected);
}

void TestAudioMix::busesDuckingAndMaster_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<bool>("loudnorm");
    QTest::addColumn<QStringList>("tail"); // the graph's lines after the segments'

    const QJsonObject dialogue = soundClip("d", "a", 0, 0, 30);
    const QJsonObject music = soundClip("m", "b", 1, 0, 30);
    const QJsonObject effects = soundClip("e", "b", 2, 0, 30);
    const QString master = QStringLiteral("[pre]alimiter=limit=0.98:level=0:latency=1,apad,atrim=duration=3.000000000[mix]");
    // The voice is the side chain: the music is turned down while the dialogue is above the
    // threshold.
    const QString ducking = QStringLiteral("[bus_music][voiceKey]sidechaincompress=threshold=0.02:ratio=8:attack=20:"
                                           "release=400[musicDucked]");

    // Segments are numbered in clip order, so music is a0 and dialogue a2, while the buses are
    // written as dialogue, effects, music. The dialogue is split because a filter label can be
    // consumed only once, and it is needed both in the mix and as the key.
    QTest::newRow("all three") << programme({music, effects, dialogue}) << false
                               << QStringList{"[a2]anull[bus_dialogue]", "[a1]anull[bus_effects]",
                                              "[a0]anull[bus_music]", "[bus_dialogue]asplit=2[dialogueOut][voiceKey]",
                                              ducking,
                                              "[dialogueOut][bus_effects][musicDucked]amix=inputs=3:normalize=0:"
                                              "duration=longest[pre]",
                                              master};
    // Without dialogue there is no key, so the music goes into the mix unducked.
    QTest::newRow("music and effects, no ducking")
        << programme({music, effects}) << false
        << QStringList{"[a1]anull[bus_effects]", "[a0]anull[bus_music]",
                       "[bus_effects][bus_music]amix=inputs=2:normalize=0:duration=longest[pre]", master};
    QTest::newRow("another bus name and a capital M sum into dialogue")
        << programme({soundClip("x", "a", 3, 0, 30), soundClip("y", "a", 4, 0, 30), dialogue}) << false
        << QStringList{"[a0][a1][a2]amix=inputs=3:normalize=0:duration=longest[bus_dialogue]",
                       "[bus_dialogue]anull[pre]", master};
    // The dialogue is still built, because the stem must be ducked as in the full mix. Its other
    // copy and the effects end in anullsink, since ffmpeg does not accept an unused output. The
    // stem has neither loudnorm nor limiter, even though loudnorm is asked for.
    QTest::newRow("music stem") << programme({music, effects, dialogue}, 90, {{"audioStem", "music"}}) << true
                                << QStringList{"[a2]anull[bus_dialogue]", "[a1]anull[bus_effects]",
                                               "[a0]anull[bus_music]", "[bus_dialogue]asplit=2[dialogueOut][voiceKey]",
                                               ducking, "[dialogueOut]anullsink", "[bus_effects]anullsink",
                                               "[musicDucked]anull[pre]", "[pre]apad,atrim=duration=3.000000000[mix]"};
    // In one pass loudnorm may put out 192 kHz, so the rate is set back before the limiter.
    QTest::newRow("one-pass loudnorm")
        << programme({dialogue}, 90, {{"audioDelivery", QJsonObject{{"integrated", -23}, {"truePeak", -1}}}}) << true
        << QStringList{"[a0]anull[bus_dialogue]", "[bus_dialogue]anull[pre]",
                       "[pre]loudnorm=I=-23.00:TP=-1.00:LRA=11.00,aresample=48000,alimiter=limit=0.98:level=0:"
                       "latency=1,apad,atrim=duration=3.000000000[mix]"};
}

void TestAudioMix::busesDuckingAndMaster()
{
    QFETCH(QJsonObject, document);
    QFETCH(bool, loudnorm);
    QFETCH(QStringList, tail);
    const Mix mix = build(document, folder.path(), loudnorm);
    QVERIFY2(mix.ok, qPrintable(mix.error));
    // Compares only the end of the script, so the segment lines are left to segmentLines().
    QCOMPARE(mix.lines.mid(mix.lines.size() - tail.size()), tail);
}

void TestAudioMix::segmentLines_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<QString>("part"); // must appear in the segment's line
    QTest::addColumn<QStringList>("input");

    // Stops at -t, because the value after it depends on how much source the row's clip reads.
    const QStringList file{"-protocol_whitelist", "file", "-ss", "0.000000000", "-t"};
    // One atempo step goes no further than a factor of 2, so 5 becomes 2 * 2 * 1.25. In the next
    // row 0.2 becomes 0.5 * 0.5 * 0.8.
    QTest::newRow("speed 5") << QJsonObject{{"speed", 5.0}} << ",atempo=2,atempo=2,atempo=1.250000000,apad" << file;
    QTest::newRow("speed 0.2") << QJsonObject{{"speed", 0.2}} << ",atempo=0.5,atempo=0.5,atempo=0.800000000,apad"
                               << file;
    // 45 frames are 1.5 s, and 1.5 * 48000 gives 72000 samples.
    QTest::newRow("start 1.5 s") << QJsonObject{{"start", 45}} << ",adelay=72000S:all=1," << file;
    QTest::newRow("denoise 0.5") << QJsonObject{{"denoise", 0.5}}
                                 << ",atempo=1.000000000,afftdn=nr=18.000000000:nf=-35,apad" << file;
    // The threshold is converted from decibels to amplitude: 10^(-40/20) = 0.01.
    QTest::newRow("clip filters") << QJsonObject{{"gateThreshold", -40}}
                                  << ",atempo=1.000000000,agate=threshold=0.010000000:ratio=8:attack=5:release=180,apad"
                                  << file;
    // Source time falls from 2 s to 1 s, so reading starts at the lower end, 1.0, and areverse
    // turns the piece around before the tempo is set.
    QTest::newRow("reversed")
        << QJsonObject{{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 2.0}},
                                                QJsonObject{{"frame", 30}, {"seconds", 1.0}}}}}
        << "aformat=sample_fmts=fltp:channel_layouts=stereo,areverse,asetpts=PTS-STARTPTS,atempo=1.000000000"
        << QStringList{"-protocol_whitelist", "file", "-ss", "1.000000000", "-t"};
    // Both ends of the curve are 2.0, which leaves no source to play. A silent generator takes the
    // file's place as input, so the segment keeps its 1 s.
    QTest::newRow("frozen is silence")
        << QJsonObject{{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 2.0}},
                                                QJsonObject{{"frame", 30}, {"seconds", 2.0}}}}}
        << "[0:a]atrim=duration=1.000000000," << QStringList{"-f", "lavfi", "-t", "1.000000000", "-i", "anullsrc=r=48000:cl=stereo"};
}

void TestAudioMix::segmentLines()
{
    QFETCH(QJsonObject, clip);
    QFETCH(QString, part);
    QFETCH(QStringList, input);
    QJsonObject record = soundClip("c", "a", 0, 0, 30);
    // The row's members replace those of the plain clip, so start or speed can be changed as well
    // as added.
    for (auto it = clip.begin(); it != clip.end(); ++it)
        record[it.key()] = it.value();
    const Mix mix = build(programme({record}), folder.path());
    QVERIFY2(mix.ok, qPrintable(mix.error));
    QVERIFY2(mix.lines.constFirst().contains(part), qPrintable(mix.lines.constFirst()));
    // Skips the four general arguments, -hide_banner, -loglevel, error and -y, to reach those of
    // the first input.
    QCOMPARE(mix.arguments.mid(4, input.size()), input);
}

void TestAudioMix::codecsAndRates_data()
{
    QTest::addColumn<QJsonObject>("delivery");
    QTest::addColumn<bool>("floatOutput");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("rate");
    QTest::newRow("defaults") << QJsonObject{} << false << "pcm_s16le" << "48000";
    QTest::newRow("24 bits") << QJsonObject{{"bits", 24}} << false << "pcm_s24le" << "48000";
    // The float request wins over the bit depth of the delivery.
    QTest::newRow("24 bits as float") << QJsonObject{{"bits", 24}} << true << "pcm_f32le" << "48000";
    QTest::newRow("32 bits at 96 kHz") << QJsonObject{{"bits", 32}, {"sampleRate", 96000}} << false << "pcm_f32le"
                                       << "96000";
    QTest::newRow("44.1 kHz") << QJsonObject{{"sampleRate", 44100}} << false << "pcm_s16le" << "44100";
}

void TestAudioMix::codecsAndRates()
{
    QFETCH(QJsonObject, delivery);
    QFETCH(bool, floatOutput);
    QFETCH(QString, codec);
    QFETCH(QString, rate);
    // Starts at frame 15, half a second in, so that the delay in samples shows the rate: 24000 at
    // 48 kHz, 22050 at 44.1 kHz.
    const Mix mix = build(programme({soundClip("c", "a", 0, 15, 30)}, 90, {{"audioDelivery", delivery}}),
                          folder.path(), false, floatOutput);
    QVERIFY2(mix.ok, qPrintable(mix.error));
    QCOMPARE(valueAfter(mix.arguments, "-c:a"), codec);
    QCOMPARE(valueAfter(mix.arguments, "-ar"), rate);
    QCOMPARE(valueAfter(mix.arguments, "-ac"), QStringLiteral("2"));
    QVERIFY(mix.lines.constFirst().contains(QStringLiteral(",aresample=") + rate + ","));
    QVERIFY(mix.lines.constFirst().contains(QStringLiteral(",adelay=%1S:").arg(rate.toInt() / 2)));
}

void TestAudioMix::limits_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("error"); // empty: accepted

    QJsonArray plain;
    for (int i = 0; i < 257; ++i)
        plain.append(soundClip(QString::number(i), "a", 0, i, 1));
    QJsonArray remapped = plain;
    // Swaps the last of the 257 one-frame clips for a remapped one, so the two documents have the
    // same number of segments and differ only in the curve.
    remapped[256] = soundClip("r", "a", 0, 256, 1,
                              {{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 0.0}},
                                                        QJsonObject{{"frame", 1}, {"seconds", 0.5}}}}});
    const QString tooMany = QStringLiteral("音声の区間が多すぎます。タイムリマップを含む書き出しは256区間までに分けてください。");
    QTest::newRow("257 plain segments") << programme(plain, 300) << "";
    // The limit of 256 applies as soon as one segment is remapped; the plain 257 above pass.
    QTest::newRow("257 segments, one remapped") << programme(remapped, 300) << tooMany;
    // Exactly 120 s of reversed source is still accepted; the next row goes over by half a second.
    QTest::newRow("reversed 60 + 60 s") << programme({reversedClip("r1", 0, 60), reversedClip("r2", 30, 60)}) << "";
    QTest::newRow("reversed 60 + 60.5 s")
        << programme({reversedClip("r1", 0, 60), reversedClip("r2", 30, 60.5)})
        << QStringLiteral("逆方向の音声は1回の処理で素材の合計120秒までです。書き出し範囲を分けてください。");
    // An error, unlike a programme in which nothing is audible: a stem was asked for by name and
    // only dialogue exists.
    QTest::newRow("a stem with no audio") << programme({soundClip("d", "a", 0, 0, 30)}, 90, {{"audioStem", "effects"}})
                                          << QStringLiteral("指定した分類に書き出す音声がありません：effects");
}

void TestAudioMix::limits()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, error);
    const Mix mix = build(document, folder.path());
    QCOMPARE(mix.ok, error.isEmpty());
    QCOMPARE(mix.error, error);
    if (!mix.ok)
        QCOMPARE(mix.arguments, QStringList{"untouched"});
}

// The count is 512 plus each input argument's length and 3; 28000 is allowed.
void TestAudioMix::argumentLengthLimit()
{
    // The slash counts too, so the path has exactly this length.
    auto withPath = [](qsizetype length) {
        const QString path = QStringLiteral("/") + QString(length - 1, QLatin1Char('p'));
        return mainDocument(composition(30, {soundClip("c", "a", 0, 0, 30)}), {asset("a", path)});
    };
    const Mix probe = build(withPath(100), folder.path());
    QVERIFY(probe.ok);
    // Each further character of the path adds one to the count. The trial with 100 characters
    // counts 728, which leaves room for a path of 27372.
    const qsizetype fits = 100 + 28000 - argumentCount(probe.arguments);
    const Mix exact = build(withPath(fits), folder.path());
    QVERIFY2(exact.ok, qPrintable(exact.error));
    QCOMPARE(argumentCount(exact.arguments), 28000);
    // One character more must tip it over, which pins the limit to the exact number.
    const Mix over = build(withPath(fits + 1), folder.path());
    QVERIFY(!over.ok);
    QCOMPARE(over.error, QStringLiteral("音声処理の入力指定が長すぎます。書き出し範囲を分けてください。"));
}

void TestAudioMix::scriptThatCannotBeWritten()
{
    const QJsonObject document = programme({soundClip("c", "a", 0, 0, 30)});
    // The script can't be opened at all here, which has a message of its own, apart from that of a
    // write that falls short.
    const Mix missing = build(document, folder.filePath("no-such-folder"));
    QVERIFY(!missing.ok);
    QCOMPARE(missing.error, QStringLiteral("音声フィルターを保存できません"));

    // A file size limit below the script's length makes the write fall short.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the test
    // process.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Copied from the saved limits so that the hard limit stays as it is; only then can the soft
    // one be raised again.
    rlimit small = saved;
    small.rlim_cur = 100;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    Mix mix;
    mix.ok = buildAudioMixCommand(document, folder.path(), false, &mix.arguments, &mix.wav, &mix.error);
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // limit in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(!mix.ok);
    QCOMPARE(mix.error, QStringLiteral("音声フィルターを保存できません（空き容量を確認してください）"));
    QCOMPARE(mix.arguments, QStringList{"untouched"});
}

void TestAudioMix::realRuns_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("dialogue over ducked music with effects") << "buses";
    QTest::newRow("reversed, retimed and held") << "time";
    QTest::newRow("music stem at 44.1 kHz, 24 bits") << "stem";
}

void TestAudioMix::realRuns()
{
    QFETCH(QString, shape);
    QTemporaryDir work;
    const QString voice = makeSound(work.filePath("voice.wav"), tone(0.3, 440), 5);
    // Noise of 10 s, so the clip at speed 2 still has source enough: its 45 frames use 3 s.
    const QString music = makeSound(work.filePath("music.wav"), QStringLiteral("anoisesrc=a=0.2:c=pink:r=48000"), 10);
    QVERIFY(!voice.isEmpty() && !music.isEmpty());
    const QJsonArray assets{asset("voice", voice), asset("music", music)};
    // In "time" the voice runs backwards from 4 s to 2 s during the first 30 frames, at double
    // speed, and is then held at 2 s, which is silent. In "buses" the voice covers seconds 1 to 3
    // of the music, and in "stem" all of it, so the whole stem should be ducked.
    QJsonObject document;
    if (shape == QLatin1String("buses"))
        document = mainDocument(composition(150, {soundClip("m", "music", 1, 0, 150), soundClip("v", "voice", 0, 30, 60),
                                                  soundClip("e", "voice", 2, 100, 20, {{"speed", 1.5}})},
                                            roleTracks()),
                                assets);
    else if (shape == QLatin1String("time"))
        document = mainDocument(
            composition(120, {soundClip("r", "voice", 0, 0, 60,
                                        {{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 4.0}},
                                                                  QJsonObject{{"frame", 30}, {"seconds", 2.0}},
                                                                  QJsonObject{{"frame", 60}, {"seconds", 2.0}}}}}),
                              soundClip("f", "music", 1, 60, 45, {{"speed", 2.0}})},
                        roleTracks()),
            assets);
    else
        document = mainDocument(composition(90, {soundClip("m", "music", 1, 0, 90), soundClip("v", "voice", 0, 0, 90)},
                                            roleTracks()),
                                assets,
                                {{"audioStem", "music"},
                                 {"audioDelivery", QJsonObject{{"sampleRate", 44100}, {"bits", 24}}}});
    const double seconds =
        document.value("compositions").toObject().value("main").toObject().value("duration").toInt() / 30.0;

    const Mix mix = build(document, work.path());
    QVERIFY2(mix.ok, qPrintable(mix.error));
    QByteArray log;
    QVERIFY2(ffmpeg(mix.arguments, &log), log.constData());
    QCOMPARE(probe(mix.wav, "stream=channels"), QStringLiteral("2"));
    // The master pads and cuts to the programme's length, so the file has to match it to within a
    // millisecond even where the last clip ends earlier.
    QVERIFY2(std::abs(probe(mix.wav, "stream=duration").toDouble() - seconds) < 0.001,
             qPrintable(probe(mix.wav, "stream=duration")));
    if (shape == QLatin1String("stem")) {
        // ffprobe prints fields in its own order, not in that of the request, so the codec comes
        // first.
        QCOMPARE(probe(mix.wav, "stream=sample_rate,codec_name"), QStringLiteral("pcm_s24le\n44100"));
        // The stem is the music alone, ducked under the voice.
        QVERIFY(rmsLevel(mix.wav, 0.5, 2.5) < rmsLevel(music, 0.5, 2.5) - 3);
    } else {
        // Shows that the mix is not silent. When nothing can be measured the level is NaN, and the
        // comparison fails as it should.
        QVERIFY(rmsLevel(mix.wav, 0.5, seconds - 0.5) > -40);
    }
}

QTEST_GUILESS_MAIN(TestAudioMix)
#include "tst_audiomix.moc"
