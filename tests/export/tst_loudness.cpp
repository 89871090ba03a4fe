// loudnorm as the loudness passes read and drive it: the reader over real
// ffmpeg output, the filter texts of both passes, the verdict's boundaries,
// and the measurement against ffmpeg's ebur128 meter on the EBU Tech 3341
// test signals.

#include "soundfixtures.h"

#include "export/loudness.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

// Lets a whole measurement travel as a test data column. The macro has to stand at global scope,
// hence the qualified name ahead of the using lines.
Q_DECLARE_METATYPE(Studio::LoudnessMeasurement)

using namespace Studio;
using namespace soundfixtures;

namespace {

// Stands for the "inf" and "-inf" that loudnorm prints for sound it cannot measure.
constexpr double kInf = std::numeric_limits<double>::infinity();

// What ffmpeg prints when loudnorm measures a lavfi source.
QByteArray loudnormOutput(const QString& source)
{
    QByteArray log;
    // loudnorm prints its report at the info log level, so a quieter level would leave nothing to
    // parse. The null output discards the audio, as only the log matters.
    ffmpeg({"-nostats", "-loglevel", "info", "-f", "lavfi", "-i", source, "-af",
            "loudnorm=I=-14.000000:TP=-1.500000:LRA=11.000000:linear=false:print_format=json", "-f", "null", "-"},
           &log);
    return log;
}

// Swaps the quoted value of the last "key" in the text, so "input_lra" : "0.00" can become
// "input_lra" : "inf" while the rest stays genuine ffmpeg output. Looking for the colon first
// skips the key's own closing quote. The key has to be present with a quoted value.
QByteArray replaced(QByteArray text, const QByteArray& key, const QByteArray& value)
{
    const qsizetype at = text.lastIndexOf("\"" + key + "\"");
    const qsizetype open = text.indexOf('"', text.indexOf(':', at));
    const qsizetype close = text.indexOf('"', open + 1);
    return text.replace(open + 1, close - open - 1, value);
}

bool same(double a, double b)
{
    // Infinity minus infinity is NaN, which fails any comparison, so equal infinities need their
    // own branch. Opposite signs still count as different.
    return (std::isinf(a) && a == b) || std::abs(a - b) < 1e-9;
}

// Takes the values in the order I, TP, LRA, threshold, offset, which the data rows below rely on.
// The raw object stays empty.
LoudnessMeasurement measured(double i, double tp, double lra, double thresh, double offset)
{
    LoudnessMeasurement m;
    m.inputI = i;
    m.inputTp = tp;
    m.inputLra = lra;
    m.inputThresh = thresh;
    m.targetOffset = offset;
    return m;
}

} // namespace

// The three logs are captured once in initTestCase, which QtTest runs before the data functions.
// parse_data can therefore build its rows from them, and ffmpeg does not run again for each row.
class TestLoudness : public QObject
{
    Q_OBJECT

    QByteArray tone;
    QByteArray silence;
    // Shorter than the 400 ms block that integrated loudness is built from, so it has a peak but
    // no loudness.
    QByteArray shortTone;

private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void numbers_data();
    void numbers();
    void filterTexts();
    void linearFit_data();
    void linearFit();
    void assessment_data();
    void assessment();
    void correction_data();
    void correction();
    void meterSummary();
    void ebuTech3341_data();
    void ebuTech3341();
    void reportWrites();
};

void TestLoudness::initTestCase()
{
    // ffmpeg's sine source has an amplitude of 1/8, and 20·log10(1/8) = -18.06, the true peak
    // expected in the rows below.
    tone = loudnormOutput("sine=f=1000:d=5");
    silence = loudnormOutput("anullsrc=d=5");
    shortTone = loudnormOutput("sine=f=1000:d=0.3");
    // If this fails, QtTest skips the remaining tests, so none of them runs on an empty log.
    QVERIFY(tone.contains("input_i") && silence.contains("input_i") && shortTone.contains("input_i"));
}

void TestLoudness::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("inputI");
    QTest::addColumn<double>("inputTp");
    QTest::addColumn<double>("targetOffset");

    QTest::newRow("tone") << tone << true << -21.05 << -18.06 << 0.03;
    // Infinite readings are a valid parse result. Judging them is left to the assessment.
    QTest::newRow("silence") << silence << true << -kInf << -kInf << kInf;
    QTest::newRow("0.3 s") << shortTone << true << -kInf << -18.06 << kInf;
    QTest::newRow("two blocks: the last") << tone + silence << true << -kInf << -kInf << kInf;
    // The reader wants the last block that contains input_i, not simply the last block.
    QTest::newRow("a later block without input_i")
        << tone + "\n{\n\t\"output_i\" : \"-14.00\"\n}\n" << true << -21.05 << -18.06 << 0.03;
    // Infinity is accepted for some fields only: a range of inf spoils the whole reading, while
    // the next row's input_i of -inf does not.
    QTest::newRow("input_lra inf") << replaced(tone, "input_lra", "inf") << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("input_i -INF with blanks") << replaced(tone, "input_i", " -INF ") << true << -kInf << -18.06 << 0.03;
    // Only minus infinity makes sense as a loudness, namely silence.
    QTest::newRow("input_i +inf") << replaced(tone, "input_i", "+inf") << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("threshold -120") << replaced(tone, "input_thresh", "-120.00") << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("input_lra 100") << replaced(tone, "input_lra", "100") << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("a word") << replaced(tone, "input_tp", "loud") << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("no block") << QByteArray("ffmpeg version 5.1\nno report\n") << false << 0.0 << 0.0 << 0.0;
    // Only the last 64000 bytes are searched, and the padding pushes the block just out of reach.
    // The same figure caps the output that tst_jobprocess.cpp expects runJobProcess to keep.
    QTest::newRow("the block before the last 64000 bytes") << tone + QByteArray(64000, 'x') << false << 0.0 << 0.0
                                                            << 0.0;
}

void TestLoudness::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, ok);
    QFETCH(double, inputI);
    QFETCH(double, inputTp);
    QFETCH(double, targetOffset);
    // Recognisable starting values, so that a refused parse which had already written its result
    // would show.
    LoudnessMeasurement measurement = measured(1, 2, 3, 4, 5);
    QString error;
    QCOMPARE(parseLoudnormJson(output, &measurement, &error), ok);
    if (!ok) {
        QCOMPARE(error, QStringLiteral("ラウドネスの測定結果を読み取れません"));
        QCOMPARE(measurement.inputI, 1.0); // untouched
        // The numbers in the refused rows are mere fillers and must not be compared.
        return;
    }
    QVERIFY2(same(measurement.inputI, inputI), qPrintable(QString::number(measurement.inputI)));
    QVERIFY2(same(measurement.inputTp, inputTp), qPrintable(QString::number(measurement.inputTp)));
    QVERIFY2(same(measurement.targetOffset, targetOffset), qPrintable(QString::number(measurement.targetOffset)));
    // The parsed block is kept beside the numbers.
    QVERIFY(measurement.raw.contains("normalization_type") || measurement.raw.contains("input_i"));
}

void TestLoudness::numbers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("allowInfinity");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("number");
    QTest::newRow("number") << QJsonValue(-23.5) << false << true << -23.5;
    QTest::newRow("text") << QJsonValue(" -23.50 ") << false << true << -23.5;
    QTest::newRow("-inf allowed") << QJsonValue("-inf") << true << true << -kInf;
    QTest::newRow("+INF allowed") << QJsonValue("+INF") << true << true << kInf;
    QTest::newRow("inf allowed") << QJsonValue("inf") << true << true << kInf;
    // The same text passes or fails by the allowInfinity flag alone.
    QTest::newRow("-inf refused") << QJsonValue("-inf") << false << false << 0.0;
    // NaN is refused even where infinity is allowed. It compares false with everything and would
    // slip through later range checks unpredictably.
    QTest::newRow("nan") << QJsonValue("nan") << true << false << 0.0;
    QTest::newRow("empty") << QJsonValue("") << true << false << 0.0;
    // Only numbers and text count: a JSON true is not read as 1.
    QTest::newRow("bool") << QJsonValue(true) << true << false << 0.0;
    QTest::newRow("null") << QJsonValue() << true << false << 0.0;
}

void TestLoudness::numbers()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, allowInfinity);
    QFETCH(bool, ok);
    QFETCH(double, number);
    // A value no row expects: on a refusal the output has to stay as it was.
    double out = 7;
    QCOMPARE(loudnormNumber(value, &out, allowInfinity), ok);
    QVERIFY(same(out, ok ? number : 7.0));
}

void TestLoudness::filterTexts()
{
    const AudioDeliverySettings defaults;
    QCOMPARE(loudnormFilter(defaults), QStringLiteral("loudnorm=I=-14.000000:TP=-1.500000:LRA=11.000000"));
    // The first audio stream alone is measured, with video, subtitles and data switched off.
    // -nostdin keeps ffmpeg from reading the terminal. The filter is the same text that
    // loudnormOutput uses above.
    QCOMPARE(loudnormMeasureArguments("/in.wav", defaults),
             (QStringList{"-hide_banner", "-nostats", "-nostdin", "-loglevel", "info", "-i", "/in.wav", "-map", "0:a:0",
                          "-vn", "-sn", "-dn", "-af",
                          "loudnorm=I=-14.000000:TP=-1.500000:LRA=11.000000:linear=false:print_format=json", "-f",
                          "null", "-"}));

    AudioDeliverySettings broadcast;
    broadcast.integrated = -23;
    broadcast.truePeak = -1;
    broadcast.sampleRate = 44100;
    // The measurement from the first pass goes back in as the measured_ values, each with six
    // decimals, and linear=true asks for one constant gain. The resampling at the end sets the
    // delivery rate, since loudnorm can hand on audio at 192 kHz.
    QCOMPARE(loudnormSecondPassFilter(broadcast, measured(-25.5, -4.25, 6.5, -36, 0.25)),
             QStringLiteral("loudnorm=I=-23.000000:TP=-1.000000:LRA=11.000000:linear=true:measured_I=-25.500000:"
                            "measured_TP=-4.250000:measured_LRA=6.500000:measured_thresh=-36.000000:offset=0.250000:"
                            "print_format=json,aresample=44100"));
    // A loudness of -120 lies outside what the linear pass takes, so the measured values are left
    // out and loudnorm works dynamically. The rate is still set.
    QCOMPARE(loudnormSecondPassFilter(defaults, measured(-120, -100, 0, -99, 0)),
             QStringLiteral("loudnorm=I=-14.000000:TP=-1.500000:LRA=11.000000:linear=false:print_format=json,"
                            "aresample=48000"));
    // An empty text means that no second pass is possible. One infinite value is enough, be it the
    // loudness here or the peak in the next line.
    QCOMPARE(loudnormSecondPassFilter(defaults, measured(-kInf, -3, 0, -70, kInf)), QString());
    QCOMPARE(loudnormSecondPassFilter(defaults, measured(-20, -kInf, 0, -70, 0)), QString());
}

// Which measurements may be written into the second pass. loudnorm rejects options outside its
// ranges, so a value let through wrongly would make the whole ffmpeg run fail.
void TestLoudness::linearFit_data()
{
    QTest::addColumn<LoudnessMeasurement>("measurement");
    QTest::addColumn<bool>("fits");
    QTest::newRow("typical") << measured(-25, -4, 6, -36, 0.5) << true;
    // The limits themselves still fit: -99 for loudness and threshold, 99 for peak, range and
    // offset.
    QTest::newRow("bounds") << measured(-99, 99, 99, -99, 99) << true;
    QTest::newRow("input_i -120") << measured(-120, -4, 6, -36, 0.5) << false;
    QTest::newRow("input_i above 0") << measured(0.5, -4, 6, -36, 0.5) << false;
    QTest::newRow("input_tp 100") << measured(-25, 100, 6, -36, 0.5) << false;
    QTest::newRow("offset 100") << measured(-25, -4, 6, -36, 100) << false;
    // The offset is infinite when loudnorm found no loudness to aim from.
    QTest::newRow("offset inf") << measured(-25, -4, 6, -36, kInf) << false;
    QTest::newRow("input_i -inf") << measured(-kInf, -4, 6, -36, 0) << false;
}

void TestLoudness::linearFit()
{
    QFETCH(LoudnessMeasurement, measurement);
    QFETCH(bool, fits);
    QCOMPARE(measurement.fitsLinearPass(), fits);
}

void TestLoudness::assessment_data()
{
    QTest::addColumn<LoudnessMeasurement>("delivered");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QVariantList>("checks"); // integrated, true peak, range

    // Every value is off its target but inside the tolerance: 0.4 LU too quiet, 0.05 dB over the
    // peak limit and 0.4 LU too wide.
    QTest::newRow("within") << measured(-14.4, -1.45, 11.4, -24, 0) << "withinTolerance"
                            << QVariantList{true, true, true};
    QTest::newRow("loud by 0.6") << measured(-13.4, -1.45, 11.4, -24, 0) << "warning" << QVariantList{false, true, true};
    // A difference equal to the tolerance still passes.
    QTest::newRow("0.5 LU exactly") << measured(-13.5, -1.5, 11, -24, 0) << "withinTolerance"
                                    << QVariantList{true, true, true};
    // The peak is 0.15 dB over the limit of -1.5, more than the 0.1 allowed. One failed check is
    // enough for a warning.
    QTest::newRow("peak over") << measured(-14, -1.35, 11, -24, 0) << "warning" << QVariantList{true, false, true};
    QTest::newRow("range over") << measured(-14, -2, 11.6, -24, 0) << "warning" << QVariantList{true, true, false};
    // An empty list of checks marks the rows where no comparison can be made.
    QTest::newRow("infinite") << measured(-kInf, -kInf, 0, -70, kInf) << "unmeasurable" << QVariantList{};
    QTest::newRow("infinite peak only") << measured(-20, -kInf, 0, -70, 0) << "unmeasurable" << QVariantList{};
}

void TestLoudness::assessment()
{
    QFETCH(LoudnessMeasurement, delivered);
    QFETCH(QString, state);
    QFETCH(QVariantList, checks);
    const QJsonObject verdict = loudnessAssessment(AudioDeliverySettings(), delivered);
    QCOMPARE(verdict.value("state").toString(), state);
    if (checks.isEmpty()) {
        QCOMPARE(verdict.value("message").toString(),
                 QStringLiteral("無音・短い音声・測定ゲート未満のため、Integrated LUFSを評価できません"));
        // Just the state and the message: an unmeasurable verdict carries no differences or
        // tolerances that could be mistaken for results.
        QCOMPARE(verdict.size(), 2);
        return;
    }
    QCOMPARE(verdict.value("integratedWithinTolerance").toBool(), checks.at(0).toBool());
    QCOMPARE(verdict.value("truePeakWithinTolerance").toBool(), checks.at(1).toBool());
    QCOMPARE(verdict.value("rangeWithinTolerance").toBool(), checks.at(2).toBool());
    // Signed, delivered minus target: -13.4 against -14 gives +0.6, so positive means too loud.
    QVERIFY(same(verdict.value("integratedDifference").toDouble(), delivered.inputI + 14));
    QCOMPARE(verdict.value("integratedTolerance").toDouble(), 0.5);
    QCOMPARE(verdict.value("truePeakTolerance").toDouble(), 0.1);
    QCOMPARE(verdict.value("rangeTolerance").toDouble(), 0.5);
    QCOMPARE(verdict.value("message").toString(), state == QLatin1String("withinTolerance")
                                                      ? QStringLiteral("設定した目標の許容差内です（規格適合の認証ではありません）")
                                                      : QStringLiteral("目標との差があります。測定値を確認してください"));
}

void TestLoudness::correction_data()
{
    // Against the defaults: -14 LUFS, -1.5 dBTP, 11 LU.
    QTest::addColumn<LoudnessMeasurement>("delivered");
    QTest::addColumn<bool>("corrects");
    QTest::addColumn<QString>("miss");
    QTest::newRow("on target") << measured(-14, -2, 8, -24, 0) << false << "";
    // Correction is stricter than the verdict: it starts beyond 0.3 LU, not 0.5, and already when
    // the peak reads at the limit, as the next rows show.
    QTest::newRow("0.3 LU off, peak a tenth below the limit") << measured(-14.3, -1.6, 8, -24, 0) << false << "";
    QTest::newRow("peak read at the limit") << measured(-14, -1.5, 8, -24, 0) << true << "";
    QTest::newRow("0.31 LU under") << measured(-14.31, -2, 8, -24, 0) << true << "";
    // Worth correcting, yet no miss to report: -1.42 is over the limit by 0.08 dB, within the
    // tolerance of 0.1. The miss text follows the verdict, not the decision to correct.
    QTest::newRow("peak above the limit, within the tolerance") << measured(-14, -1.42, 8, -24, 0) << true << "";
    // Only the values that miss are named.
    QTest::newRow("loud by 0.6") << measured(-13.4, -2, 8, -24, 0) << true
                                 << "目標を外れています: ラウドネス -13.4 LUFS（目標 -14.0）";
    QTest::newRow("everything misses")
        << measured(-15.25, -0.75, 12.5, -24, 0) << true
        << "目標を外れています: ラウドネス -15.3 LUFS（目標 -14.0）、True Peak -0.8 dBTP（上限 -1.5）、"
           "ラウドネスレンジ 12.5 LU（目標 11.0）";
    // Silence offers no finite gain to apply, so it is neither corrected nor reported as a miss.
    QTest::newRow("silence") << measured(-kInf, -kInf, 0, -70, kInf) << false << "";
}

void TestLoudness::correction()
{
    QFETCH(LoudnessMeasurement, delivered);
    QFETCH(bool, corrects);
    QFETCH(QString, miss);
    const AudioDeliverySettings defaults;
    QCOMPARE(loudnessNeedsCorrection(defaults, delivered), corrects);
    QCOMPARE(loudnessMissText(defaults, delivered, loudnessAssessment(defaults, delivered)), miss);
    // The remaining gain, then the limiter at four times 48 kHz, back at the delivery rate.
    AudioDeliverySettings broadcast;
    broadcast.sampleRate = 44100;
    // The limiter takes a linear level, so the ceiling in dB is converted: 10^(-6.0206 / 20) =
    // 0.5. level=disabled turns off alimiter's automatic levelling, which would otherwise raise
    // the sound again after limiting.
    QCOMPARE(loudnessCorrectionFilter(broadcast, 0.75, -6.0206),
             QStringLiteral("aresample=192000,volume=0.750000dB,alimiter=limit=0.500000:attack=1:release=50:"
                            "level=disabled:latency=1,aresample=44100"));
    // -40 dB would be 0.01, below the lowest limit alimiter accepts, so the value stops at 0.0625.
    QVERIFY(loudnessCorrectionFilter(broadcast, 0, -40).contains("limit=0.062500:"));
}

void TestLoudness::meterSummary()
{
    QTemporaryDir folder;
    // A sine's RMS lies 3 dB below its peak, and summing two equal channels adds 3 dB back. A
    // stereo 1 kHz tone at -23 dBFS therefore reads about -23 for loudness and peak alike.
    const QString tone = makeSound(folder.filePath("tone.wav"), sineSteps({-23}, {3}), 3);
    const QString quiet = makeSound(folder.filePath("quiet.wav"), QStringLiteral("anullsrc=r=48000:cl=stereo"), 3);
    QVERIFY(!tone.isEmpty() && !quiet.isEmpty());
    // Takes the arguments from the code under test, less the first one, so the log has the form
    // that the reader will meet.
    const auto meterLog = [](const QString& file) {
        QByteArray log;
        ffmpeg(ebur128MeasureArguments(file).mid(1), &log);
        return log;
    };
    LoudnessMeasurement read;
    QString error;
    QVERIFY2(parseEbur128Summary(meterLog(tone), &read, &error), qPrintable(error));
    QVERIFY2(std::abs(read.inputI + 23) <= 0.1, qPrintable(QString::number(read.inputI)));
    QVERIFY2(std::abs(read.inputTp + 23) <= 0.1, qPrintable(QString::number(read.inputTp)));
    QVERIFY(read.inputLra >= 0);
    QCOMPARE(read.raw.value("meter").toString(), QStringLiteral("ebur128"));
    // The meter's readings are stored under loudnorm's key names with two decimals, so a report
    // can treat both sources alike. The "meter" entry tells them apart.
    QCOMPARE(read.raw.value("input_i").toString(), QString::number(read.inputI, 'f', 2));

    // Silence reads as infinitely quiet, so that the verdict calls it unmeasurable.
    QVERIFY2(parseEbur128Summary(meterLog(quiet), &read, &error), qPrintable(error));
    QVERIFY(std::isinf(read.inputI) && read.inputI < 0);
    QVERIFY(std::isinf(read.inputTp) && read.inputTp < 0);
    QCOMPARE(read.raw.value("input_i").toString(), QStringLiteral("-inf"));
    QCOMPARE(loudnessAssessment(AudioDeliverySettings(), read).value("state").toString(),
             QStringLiteral("unmeasurable"));

    // Without a summary the error is the same as the one from the loudnorm reader.
    QVERIFY(!parseEbur128Summary("no summary here", &read, &error));
    QCOMPARE(error, QStringLiteral("ラウドネスの測定結果を読み取れません"));
}

void TestLoudness::ebuTech3341_data()
{
    // The five integrated-loudness cases: stereo 1 kHz sines at these levels
    // (dBFS) for these seconds, each expected to read -23 LUFS (-33 for case 2).
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<QList<double>>("seconds");
    QTest::addColumn<double>("expected");
    QTest::newRow("case 1") << QList<double>{-23} << QList<double>{20} << -23.0;
    QTest::newRow("case 2") << QList<double>{-33} << QList<double>{20} << -33.0;
    // The relative gate at work: the average over all 80 s is about -24.2, which puts the gate
    // near -34.2. The parts at -36 fall below it and only the 60 s at -23 count.
    QTest::newRow("case 3") << QList<double>{-36, -23, -36} << QList<double>{10, 60, 10} << -23.0;
    // The parts at -72 fall to the absolute gate at -70 LUFS. What remains is case 3 again.
    QTest::newRow("case 4") << QList<double>{-72, -36, -23, -36, -72} << QList<double>{10, 10, 60, 10, 10} << -23.0;
    // Nothing is gated out here. The louder middle makes up for the quieter ends: relative to -23,
    // (40 × 0.50 + 20.1 × 2.00) / 60.1 is about 1, hence -23.
    QTest::newRow("case 5") << QList<double>{-26, -20, -26} << QList<double>{20, 20.1, 20} << -23.0;
}

void TestLoudness::ebuTech3341()
{
    QFETCH(QList<double>, levels);
    QFETCH(QList<double>, seconds);
    QFETCH(double, expected);
    double end = 0;
    // The length of the file is the sum of its steps, 80 s in case 3.
    for (double s : seconds)
        end += s;
    QTemporaryDir folder;
    const QString file = makeSound(folder.filePath("case.wav"), sineSteps(levels, seconds), end);
    QVERIFY(!file.isEmpty());

    LoudnessMeasurement measurement;
    QString error;
    // The temporary folder also serves as the job folder, which holds no cancel marker.
    QVERIFY2(measureLoudness(file, AudioDeliverySettings(), folder.path(), &measurement, &error), qPrintable(error));
    const double meter = ebur128Integrated(file);
    // Logged on success too, so that a slow drift between the two meters can be seen before it
    // reaches the tolerance.
    qInfo().noquote() << QStringLiteral("%1: loudnorm %2 LUFS, ebur128 %3 LUFS, difference %4 LU")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(measurement.inputI, 0, 'f', 3)
                             .arg(meter, 0, 'f', 3)
                             .arg(measurement.inputI - meter, 0, 'f', 3);
    // loudnorm is compared with the meter, and the meter with the expected value. Together they
    // keep loudnorm within 0.3 LU of the test signal's nominal loudness.
    QVERIFY2(std::abs(measurement.inputI - meter) <= 0.2, qPrintable(QString::number(measurement.inputI - meter)));
    QVERIFY(std::abs(meter - expected) <= 0.1);
}

void TestLoudness::reportWrites()
{
    QTemporaryDir folder;
    QString error;
    QVERIFY(writeLoudnessReport(folder.path(), {{"schema", "tavimor-loudness/1"}}, &error));
    QCOMPARE(QJsonDocument::fromJson(fixtures::readAll(folder.filePath("loudness.json"))).object().value("schema"),
             QJsonValue("tavimor-loudness/1"));
    QVERIFY(fixtures::readAll(folder.filePath("loudness.json")).contains("\n    \"schema\"")); // indented
    // The folder is not created, and unlike writeJobStatus this failure is reported.
    QVERIFY(!writeLoudnessReport(folder.filePath("missing"), {}, &error));
    QCOMPARE(error, QStringLiteral("ラウドネス測定レポートを保存できません"));

    // The re-measurement needs a report of its own schema.
    QVERIFY(remeasureLoudnessReport("/nowhere.wav", folder.filePath("missing"), &error));
    // The call above succeeded because a folder without a report leaves nothing to update. A
    // report that exists with a foreign schema is an error instead.
    QVERIFY(fixtures::writeAll(folder.filePath("loudness.json"), R"({"schema": "other"})"));
    QVERIFY(!remeasureLoudnessReport("/nowhere.wav", folder.path(), &error));
    // The sound file does not exist either, so this message shows that the report is what gets
    // rejected.
    QCOMPARE(error, QStringLiteral("ラウドネス測定レポートが不正です"));
}

QTEST_GUILESS_MAIN(TestLoudness)
#include "tst_loudness.moc"
