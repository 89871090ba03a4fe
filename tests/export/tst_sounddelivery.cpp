// Sound through the real render worker: two-pass loudness delivery as WAV,
// M4A and MP4 judged by ffmpeg's ebur128 meter, the loudness report in each of
// its states, the programme's sound in a video, and the three stems queued
// from the project and rendered by the editor's own worker executable.

#include "exportfixtures.h"
#include "soundfixtures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using exportfixtures::renderDocumentOf;
using soundfixtures::ebur128Integrated;
using soundfixtures::ebur128TruePeak;
using soundfixtures::makeSound;
using soundfixtures::probe;
using soundfixtures::kDialogue;
using soundfixtures::kEffects;
using soundfixtures::kMusic;
using soundfixtures::rmsLevel;
using soundfixtures::soundDocument;

namespace {

// The worker's last message for the job in this folder, or an empty string when the status carries
// no message.
QString lastStatus(const QString& folder)
{
    return exportfixtures::readStatus(folder).value("message").toString();
}

} // namespace

// QtTest runs initTestCase once before the other slots, then the tests in the order declared here,
// each "_data" slot filling the rows of the test that shares its name. All of them write into one
// temporary folder, so job and output names have to differ between tests and between rows.
class TestSoundDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loudnessDelivery_data();
    void loudnessDelivery();
    void deliveriesLandOnTarget_data();
    void deliveriesLandOnTarget();
    void silenceIsSkippedAndDelivered();
    void stemWritesNoReport();
    void failureAfterTheFirstWriteLeavesPending();
    void videoCarriesTheProgrammeSound();
    void stemsFromTheQueue();

private:
    // Job folders sit under jobs/, apart from the sources and deliveries in the root. The checks
    // for leftover intermediate files look here, while those for deliveries look in out().
    QString job(const QString& name) const { return dir.filePath(QStringLiteral("jobs/") + name); }
    QString out(const QString& name) const { return dir.filePath(name); }
    // Gives back the worker's exit code, which the tests compare with 0 for a delivered job and 1
    // for a failed one.
    int runJob(const QString& name, const QJsonObject& request) { return exportfixtures::runWorker(job(name), request); }

    // Holds the sources, deliveries and job folders, and removes them when the test object goes.
    QTemporaryDir dir;
    QString noise;
    QString silence;
    QString voice;
    QString bed;
    QString clicks;
    QMap<QString, QString> programmes; // by name: the EBU cases and the quiet, peaky source
};

// A failed check in here keeps QtTest from running the tests, so none of them has to look again at
// whether its source was made or has the level it relies on.
void TestSoundDelivery::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    // Pink noise near -25 LUFS that swells and fades (a loudness range the
    // linear pass accepts), silence, and the three buses' material.
    noise = makeSound(out("noise.wav"),
                      QStringLiteral("anoisesrc=a=0.42:c=pink:r=48000:s=7,volume='0.55+0.45*sin(2*PI*t/4)':eval=frame"),
                      8);
    // The documents run at 30 frames a second, and each source is at least as long as the longest
    // clip cut from it: 90 frames (3 s) of this silence, 60 (2 s) of the voice, 90 (3 s) of the
    // bed and 15 (0.5 s) of the clicks.
    silence = makeSound(out("silence.wav"), QStringLiteral("anullsrc=r=48000:cl=stereo"), 4);
    voice = makeSound(out("voice.wav"), soundfixtures::tone(0.4, 440), 2);
    bed = makeSound(out("bed.wav"), QStringLiteral("anoisesrc=a=0.1:c=brown:r=48000:s=3"), 6);
    clicks = makeSound(out("clicks.wav"), soundfixtures::tone(0.3, 2500), 1);
    QVERIFY(!noise.isEmpty() && !silence.isEmpty() && !voice.isEmpty() && !bed.isEmpty() && !clicks.isEmpty());
    // EBU Tech 3341's five integrated-loudness cases, each stretch a fifth
    // of its length there, and pink noise at -36 LUFS with 20 ms 1 kHz
    // bursts every two seconds reaching -20 dBTP.
    const QList<QPair<QList<double>, QList<double>>> cases{
        {{-23}, {4}},
        {{-33}, {4}},
        {{-36, -23, -36}, {2, 12, 2}},
        {{-72, -36, -23, -36, -72}, {2, 2, 12, 2, 2}},
        {{-26, -20, -26}, {4, 4.02, 4}},
    };
    // The names count from 1 and must match the strings in deliveriesLandOnTarget_data(), which
    // finds the files by name.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // makeSound takes the whole length, so the stretches are added up: case 4 gives 2 + 2 + 12
        // + 2 + 2 = 20 s.
        double seconds = 0;
        for (double s : cases.at(i).second)
            seconds += s;
        const QString name = QStringLiteral("case %1").arg(i + 1);
        programmes[name] = makeSound(out(QStringLiteral("ebu%1.wav").arg(i + 1)),
                                     soundfixtures::sineSteps(cases.at(i).first, cases.at(i).second), seconds);
        QVERIFY(!programmes[name].isEmpty());
    }
    programmes["quiet, peaky"] = makeSound(
        out("peaky.wav"),
        QStringLiteral("anoisesrc=a=0.06:c=pink:r=48000:s=5[n];"
                       "aevalsrc='0.08*sin(2*PI*1000*t)*lt(mod(t,2),0.02)':s=48000[b];"
                       "[n][b]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0"),
        10);
    QVERIFY(!programmes["quiet, peaky"].isEmpty());
    // The two checks on this source keep the hard case hard. From -35.5 LUFS a target of -14 needs
    // 21.5 dB of gain, which would carry a -20 dBTP burst to +1.5 dBTP, over the -1 limit, so
    // plain gain can't reach it. At a target of -23 the same burst ends near -7.5 dBTP and plain
    // gain is enough.
    const double peaky = ebur128Integrated(programmes["quiet, peaky"]);
    QVERIFY2(peaky > -36.5 && peaky < -34.5, qPrintable(QString::number(peaky)));
    QVERIFY2(std::abs(ebur128TruePeak(programmes["quiet, peaky"]) + 20) < 1.5,
             qPrintable(QString::number(ebur128TruePeak(programmes["quiet, peaky"]))));

    // The noise has to start between 0.5 and 3.5 LU below the -23 target of loudnessDelivery(), so
    // that an untouched mix would not pass there by standing on the target already.
    const double level = ebur128Integrated(noise);
    QVERIFY2(level > -26.5 && level < -23.5, qPrintable(QString::number(level)));
}

void TestSoundDelivery::loudnessDelivery_data()
{
    // The one column serves as the requested format and as the suffix of the output file.
    QTest::addColumn<QString>("format");
    QTest::newRow("wav") << "wav";
    QTest::newRow("m4a") << "m4a";
    QTest::newRow("mp4") << "mp4";
}

// Checks the whole report for one programme that plain gain can bring to its target;
// deliveriesLandOnTarget() takes the harder programmes and looks at fewer fields.
void TestSoundDelivery::loudnessDelivery()
{
    QFETCH(QString, format);
    const QJsonObject document = renderDocumentOf(
        soundDocument({{noise, kDialogue, 0, 240}}, 240, {{"integrated", -23}, {"truePeak", -1}}));
    // An empty document ends the test here, before a worker is started on it.
    QVERIFY(!document.isEmpty());
    const QString output = out("delivery." + format);
    QCOMPARE(runJob("delivery-" + format,
                    {{"format", format}, {"project", document}, {"output", output}, {"loudnorm", true}}),
             0);
    // The level is measured from the finished file, so a report that merely repeats the target
    // can't make the test pass.
    const double integrated = ebur128Integrated(output);
    const QJsonObject loudness = exportfixtures::loudnessReport(job("delivery-" + format));
    QVERIFY2(std::abs(integrated + 23) <= 0.5, qPrintable(QString::number(integrated)));

    QCOMPARE(loudness.value("schema").toString(), QStringLiteral("tavimor-loudness/1"));
    // The scope tells a finished delivery from a broken-off one:
    // failureAfterTheFirstWriteLeavesPending() expects "pending-delivery" in the same field.
    QCOMPARE(loudness.value("scope").toString(), QStringLiteral("encoded-delivery"));
    QCOMPARE(loudness.value("inputScope").toString(), QStringLiteral("stereo-master-after-mix-duck-limiter"));
    // The objects are compared whole, so an added or missing key fails as well. This test passes
    // in just the first two values; the range, sample rate and bit depth have to be in the report
    // all the same.
    QCOMPARE(loudness.value("target").toObject(),
             (QJsonObject{{"integrated", -23}, {"truePeak", -1}, {"range", 11}, {"sampleRate", 48000}, {"bits", 16}}));
    const QJsonObject normalization = loudness.value("normalization").toObject();
    // "linear" stands for one constant gain worked out from the first pass's measurement, which is
    // why measuredValuesUsed has to be true along with it.
    QCOMPARE(normalization.value("mode").toString(), QStringLiteral("linear"));
    QVERIFY(normalization.value("measuredValuesUsed").toBool());
    QVERIFY(normalization.value("statistics").toObject().contains("input_i"));
    QVERIFY(loudness.value("input").toObject().contains("input_i"));
    QVERIFY(loudness.value("output").toObject().contains("input_i"));
    // The state is logged before the checks that depend on the format, so a row that fails them
    // still shows its figures.
    const QString state = loudness.value("assessment").toObject().value("state").toString();
    qInfo().noquote() << format << "ebur128" << integrated << "LUFS, true peak" << ebur128TruePeak(output)
                      << "dBTP, assessment" << state;
    // PCM keeps the samples as the second pass left them, so the WAV has to earn the clean
    // verdict, with 0.1 dB of slack on the peak.
    if (format == QLatin1String("wav")) {
        QVERIFY2(ebur128TruePeak(output) <= -1 + 0.1, qPrintable(QString::number(ebur128TruePeak(output))));
        QCOMPARE(state, QStringLiteral("withinTolerance"));
        QCOMPARE(probe(output, "stream=codec_name,sample_rate"), QStringLiteral("pcm_s16le\n48000"));
    } else {
        // AAC may move the values by a few tenths; the verdict says what it found.
        QVERIFY(state == QLatin1String("withinTolerance") || state == QLatin1String("warning"));
        QCOMPARE(probe(output, "stream=codec_name"), QStringLiteral("aac"));
    }
    // A successful job clears its intermediate files out of the job folder.
    for (const char* name : {"audio.wav", "audio-source.wav", "audio-filter.txt"})
        QVERIFY(!QFileInfo::exists(job("delivery-" + format) + "/" + name));
}

void TestSoundDelivery::deliveriesLandOnTarget_data()
{
    // Six programmes, two targets and two formats make 24 rows, with tags such as "case 1 at -23,
    // wav". The rows carry the programme's name, which the test turns into a path.
    QTest::addColumn<QString>("programme");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("format");
    for (const char* programme : {"case 1", "case 2", "case 3", "case 4", "case 5", "quiet, peaky"}) {
        for (double target : {-23.0, -14.0}) {
            for (const char* format : {"wav", "mp4"})
                QTest::addRow("%s at %g, %s", programme, target, format)
                    << QString(programme) << target << QString(format);
        }
    }
}

// Each delivery lands within 0.5 LU of its target by ffmpeg's ebur128 meter,
// its true peak at or below the limit, also where loudnorm's dynamic mode
// undershoots and where AAC lifts the peaks; the report and the job's last
// status say what the correcting pass did and found.
void TestSoundDelivery::deliveriesLandOnTarget()
{
    QFETCH(QString, programme);
    QFETCH(double, target);
    QFETCH(QString, format);
    // A name that isn't in the map gives an empty path, so the rows and initTestCase() have to
    // agree on the spelling.
    const QString file = programmes.value(programme);
    // The clip and the programme both take the file's length at 30 frames a second, rounded: 12.02
    // s gives 360.6 and so 361 frames.
    const int frames = int(std::round(probe(file, "format=duration").toDouble() * 30));
    const QJsonObject document = renderDocumentOf(
        soundDocument({{file, kDialogue, 0, frames}}, frames, {{"integrated", target}, {"truePeak", -1}}));
    QVERIFY(!document.isEmpty());
    // The tag becomes a file name by turning each run of non-word characters into one hyphen:
    // "case 1 at -23, wav" becomes "land-case-1-at-23-wav". The minus sign is lost, so targets of
    // 23 and -23 would share a name.
    const QString name = QStringLiteral("land-%1").arg(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    const QString output = out(name + "." + format);
    QCOMPARE(runJob(name, {{"format", format}, {"project", document}, {"output", output}, {"loudnorm", true}}), 0);

    const double integrated = ebur128Integrated(output);
    const double peak = ebur128TruePeak(output);
    const QJsonObject loudness = exportfixtures::loudnessReport(job(name));
    // Logged ahead of the checks, so that a failing row shows its mode and correction; without a
    // correction the last part prints as {}.
    qInfo().noquote() << QStringLiteral("%1: %2 LUFS, %3 dBTP, %4, correction: %5")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(integrated, 0, 'f', 2)
                             .arg(peak, 0, 'f', 2)
                             .arg(loudness.value("normalization").toObject().value("mode").toString())
                             .arg(QString::fromUtf8(
                                 QJsonDocument(loudness.value("correction").toObject()).toJson(QJsonDocument::Compact)));
    QVERIFY2(std::abs(integrated - target) <= 0.5, qPrintable(QString::number(integrated)));
    // The limit has no slack here, for AAC as well as for PCM.
    QVERIFY2(peak <= -1, qPrintable(QString::number(peak)));
    QCOMPARE(probe(output, "stream=codec_name"), format == QLatin1String("wav") ? "pcm_s16le" : "aac");

    // The final figures and the verdict are the meter's, and the last status names any miss.
    const QJsonObject figures = loudness.value("output").toObject();
    // The report's closing figures must come from the same kind of meter as the test's own.
    QCOMPARE(figures.value("meter").toString(), QStringLiteral("ebur128"));
    QVERIFY2(std::abs(figures.value("input_i").toString().toDouble() - integrated) <= 0.06,
             qPrintable(figures.value("input_i").toString()));
    const QJsonObject assessment = loudness.value("assessment").toObject();
    // Level and peak must be in tolerance in every row, even where the overall state is not
    // "withinTolerance".
    QVERIFY(assessment.value("integratedWithinTolerance").toBool());
    QVERIFY(assessment.value("truePeakWithinTolerance").toBool());
    const QString status = lastStatus(job(name));
    // The loudness range is the one miss let through. The phrase is matched with the range
    // straight after its colon, so a status that names the level or the peak first fails.
    if (assessment.value("state").toString() == QLatin1String("withinTolerance"))
        QVERIFY2(!status.contains(QStringLiteral("目標を外れています")), qPrintable(status));
    else
        QVERIFY2(status.contains(QStringLiteral("目標を外れています: ラウドネスレンジ")), qPrintable(status));
    // A correcting pass is optional, and its block is present only when it ran. Its ceiling must
    // then lie at least 0.3 dB under the -1 dBTP limit.
    if (loudness.contains("correction")) {
        const QJsonObject correction = loudness.value("correction").toObject();
        QVERIFY(correction.value("before").toObject().contains("input_i"));
        QVERIFY(correction.value("ceiling").toDouble() <= -1.3);
    }
    for (const char* leftover : {"audio.wav", "audio-source.wav", "audio-corrected.wav"})
        QVERIFY(!QFileInfo::exists(job(name) + "/" + leftover));
    // No loudness report may land beside the deliveries. The listing covers the root folder alone,
    // without jobs/, but takes in what earlier tests left there.
    QVERIFY(QDir(dir.path()).entryList({"*.loudness.*"}, QDir::Files).isEmpty());
}

// Silence has no loudness to correct, yet the job has to succeed and hand over its file, with a
// report saying that the correction was skipped and the result can't be judged.
void TestSoundDelivery::silenceIsSkippedAndDelivered()
{
    const QJsonObject document = renderDocumentOf(soundDocument({{silence, kDialogue, 0, 90}}, 90));
    QCOMPARE(runJob("silence", {{"format", "wav"}, {"project", document}, {"output", out("silence-out.wav")},
                                {"loudnorm", true}}),
             0);
    QVERIFY(QFileInfo::exists(out("silence-out.wav")));
    const QJsonObject loudness = exportfixtures::loudnessReport(job("silence"));
    // Compared whole, so a skipped correction carries its mode and reason and no statistics.
    QCOMPARE(loudness.value("normalization").toObject(),
             (QJsonObject{{"mode", "skipped"}, {"reason", "無音・短い音声・測定ゲート未満のため補正を省略しました"}}));
    QCOMPARE(loudness.value("assessment").toObject().value("state").toString(), QStringLiteral("unmeasurable"));
    QCOMPARE(loudness.value("scope").toString(), QStringLiteral("encoded-delivery"));
}

void TestSoundDelivery::stemWritesNoReport()
{
    QJsonObject document = renderDocumentOf(soundDocument({{noise, kDialogue, 0, 60}}, 60));
    // The stem is chosen in the finished render document, and loudnorm stays requested, so the
    // missing report is due to the stem and not to the request.
    document["audioStem"] = "dialogue";
    QCOMPARE(runJob("stem", {{"format", "wav"}, {"project", document}, {"output", out("stem-out.wav")},
                             {"loudnorm", true}}),
             0);
    QVERIFY(QFileInfo::exists(out("stem-out.wav")));
    QVERIFY(!QFileInfo::exists(job("stem") + "/loudness.json"));
}

void TestSoundDelivery::failureAfterTheFirstWriteLeavesPending()
{
    // Something in the way of the moved-aside mix stops the second pass.
    QVERIFY(QDir().mkpath(job("pending") + "/audio-source.wav"));
    // The directory made above bears the name the worker needs for a file. It also means that the
    // job folder exists before the worker starts.
    const QJsonObject document = renderDocumentOf(soundDocument({{noise, kDialogue, 0, 60}}, 60));
    QCOMPARE(runJob("pending", {{"format", "wav"}, {"project", document}, {"output", out("pending-out.wav")},
                                {"loudnorm", true}}),
             1);
    // The message shows that the job failed at the blocked file and not somewhere earlier.
    QCOMPARE(lastStatus(job("pending")), QStringLiteral("音声の中間ファイルを準備できません"));
    const QJsonObject loudness = exportfixtures::loudnessReport(job("pending"));
    // What the first write put down has to survive the failure: a pending scope and mode, with no
    // output figures or verdict that could pass for a finished delivery.
    QCOMPARE(loudness.value("scope").toString(), QStringLiteral("pending-delivery"));
    QCOMPARE(loudness.value("normalization").toObject(), (QJsonObject{{"mode", "pending"}}));
    QVERIFY(!loudness.contains("output") && !loudness.contains("assessment"));
    // A failed job leaves nothing at the output path.
    QVERIFY(!QFileInfo::exists(out("pending-out.wav")));
}

void TestSoundDelivery::videoCarriesTheProgrammeSound()
{
    // The clip starts at frame 15, which is 0.5 s, and the programme is 75 frames or 2.5 s long.
    // No loudness delivery is requested, so the levels below are those of the mix itself.
    const QJsonObject document = renderDocumentOf(soundDocument({{voice, kDialogue, 15, 60}}, 75));
    QCOMPARE(runJob("video", {{"format", "mp4"}, {"project", document}, {"output", out("video.mp4")}}), 0);
    // Asks ffprobe directly to see both streams, since probe() answers for the sound alone, as the
    // next check shows.
    QCOMPARE(exportfixtures::ffprobe({"-show_entries", "stream=codec_type", "-of", "csv=p=0", out("video.mp4")}),
             QStringLiteral("video\naudio"));
    QCOMPARE(probe(out("video.mp4"), "stream=codec_name,channels"), QStringLiteral("aac\n2"));
    const double seconds = probe(out("video.mp4"), "stream=duration").toDouble();
    // AAC is cut into blocks of 1024 samples, about 21 ms at 48 kHz, so the sound's length may
    // differ slightly from the programme's.
    QVERIFY2(std::abs(seconds - 2.5) < 0.05, qPrintable(QString::number(seconds)));
    // The voice starts at 0.5 s and ends at 2 s.
    QVERIFY(rmsLevel(out("video.mp4"), 0.0, 0.4) < -60);
    // The window lies well inside the voice, as the one before it ends 0.1 s ahead of the start,
    // so that encoder smear at the edge doesn't count.
    QVERIFY(rmsLevel(out("video.mp4"), 0.7, 1.8) > -20);
}

void TestSoundDelivery::stemsFromTheQueue()
{
    auto project = fixtures::newProject();
    // Set before anything is queued, so that the stems are rendered by the editor's executable.
    project->exportJobs().setWorkerProgram(QStringLiteral(STUDIO_EXECUTABLE));
    QString error;
    // Music under the whole programme, the voice from 1 s to 2 s, clicks at the end.
    QVERIFY2(project->projectFiles().adoptDocument(
                 soundDocument({{bed, kMusic, 0, 90}, {voice, kDialogue, 30, 30}, {clicks, kEffects, 60, 15}}, 90),
                 QString(), &error),
             qPrintable(error));
    const QString folder = out("stems");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(project->queueStems(QUrl::fromLocalFile(folder)));
    // One entry for each of the three buses.
    QCOMPARE(project->exportQueue().size(), 3);

    QElapsedTimer timer;
    timer.start();
    // Reads the queue afresh at each call, as the entries change while the workers run.
    auto states = [&] {
        QStringList list;
        for (const QVariant& entry : project->exportQueue())
            list << entry.toMap().value("state").toString();
        return list;
    };
    // qWaitFor keeps the event loop turning, which the queue needs to hear from its workers. One
    // failed entry ends the wait at once instead of using up the three minutes, and the comparison
    // after it then prints the states.
    QVERIFY(QTest::qWaitFor([&] { return states() == QStringList{"done", "done", "done"} || states().contains("failed"); },
                            180000));
    QCOMPARE(states(), (QStringList{"done", "done", "done"}));

    const QString dialogue = folder + "/dialogue.wav";
    const QString music = folder + "/music.wav";
    const QString effects = folder + "/effects.wav";
    // Every stem is as long as the programme, 90 frames or 3 s, even the effects with their half
    // second of clicks, so the three line up when laid over each other.
    for (const QString& file : {dialogue, music, effects}) {
        QCOMPARE(probe(file, "stream=codec_name,channels"), QStringLiteral("pcm_s16le\n2"));
        QVERIFY(std::abs(probe(file, "stream=duration").toDouble() - 3.0) < 0.01);
    }
    // Each stem holds its bus alone.
    QVERIFY(rmsLevel(dialogue, 1.1, 1.9) > -20);
    // The windows keep 0.1 s away from the voice's edges at 1 s and 2 s. Bed or clicks leaking
    // into this stem would lift them above -80.
    QVERIFY(rmsLevel(dialogue, 0.1, 0.9) < -80 && rmsLevel(dialogue, 2.1, 2.9) < -80);
    // The clicks fill frames 60 to 75, which is 2.0 to 2.5 s.
    QVERIFY(rmsLevel(effects, 2.1, 2.4) > -20);
    QVERIFY(rmsLevel(effects, 0.1, 1.9) < -80);
    // Music is ducked under the voice.
    QVERIFY2(rmsLevel(music, 1.3, 1.9) < rmsLevel(music, 0.2, 0.9) - 3,
             qPrintable(QStringLiteral("%1 %2").arg(rmsLevel(music, 1.3, 1.9)).arg(rmsLevel(music, 0.2, 0.9))));
    // A stem has no loudness report.
    for (const QVariant& entry : project->exportQueue())
        QVERIFY(entry.toMap().value("loudnessReport").toMap().isEmpty());
}

// The class is declared in a .cpp with Q_OBJECT, so the moc output has to be included after it for
// the meta-object code to be compiled.
QTEST_MAIN(TestSoundDelivery)
#include "tst_sounddelivery.moc"
