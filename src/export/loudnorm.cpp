/*
 * Builds the ffmpeg filters and arguments for measuring, normalising and correcting loudness,
 * reads the figures back from ffmpeg's log and judges them against the targets; it starts no
 * process itself. Two parsers, one for loudnorm's JSON and one for the ebur128 summary, fill the
 * same LoudnessMeasurement, so the later steps take either. Negative infinity stands for sound too
 * quiet or short to measure, and the steps that compute with the figures test for it first. A
 * first measurement shapes the second-pass filter; a delivered file's measurement decides on a
 * correction, then gives the verdict and the sentence about what was missed.
 */
#include "export/loudnorm.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

// Both reports come at the end of the log, so only its tail is searched.
constexpr qsizetype kReportTail = 64000;
// Loudness may miss its target by this much in either direction; the peak and range tolerances
// below only extend an upper limit.
constexpr double kIntegratedTolerance = 0.5;
constexpr double kTruePeakTolerance = 0.1;
constexpr double kRangeTolerance = 0.5;
// Closer than the verdict's tolerance, so that a corrected file lands well inside it.
constexpr double kCorrectionThreshold = 0.3;

// Fixed notation with a point whatever the locale: an exponent or a decimal comma would break the
// filter string.
QString sixDecimals(double value)
{
    return QString::number(value, 'f', 6);
}

// NaN fails both comparisons and so counts as outside.
bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

// A measuring run: file's first audio stream through filter, its report on the log.
QStringList measureArguments(const QString& file, const QString& filter)
{
    // The info level is needed because both filters log their reports there, and -nostats keeps
    // progress lines out of that log. The null output decodes everything and writes nothing.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-nostdin"),
            QStringLiteral("-loglevel"),    QStringLiteral("info"),     QStringLiteral("-i"),
            file,                           QStringLiteral("-map"),     QStringLiteral("0:a:0"),
            QStringLiteral("-vn"),          QStringLiteral("-sn"),      QStringLiteral("-dn"),
            QStringLiteral("-af"),          filter,                     QStringLiteral("-f"),
            QStringLiteral("null"),         QStringLiteral("-")};
}

} // namespace

bool LoudnessMeasurement::fitsLinearPass() const
{
    return std::isfinite(inputI) && std::isfinite(inputTp) && within(inputI, -99, 0) && within(inputTp, -99, 99)
           && within(inputLra, 0, 99) && within(inputThresh, -99, 0) && std::isfinite(targetOffset)
           && std::abs(targetOffset) <= 99;
}

QString loudnormFilter(const AudioDeliverySettings& targets)
{
    return QStringLiteral("loudnorm=I=") + sixDecimals(targets.integrated) + QStringLiteral(":TP=")
           + sixDecimals(targets.truePeak) + QStringLiteral(":LRA=") + sixDecimals(targets.range);
}

QStringList loudnormMeasureArguments(const QString& file, const AudioDeliverySettings& targets)
{
    return measureArguments(file, loudnormFilter(targets) + QStringLiteral(":linear=false:print_format=json"));
}

QString loudnormSecondPassFilter(const AudioDeliverySettings& targets, const LoudnessMeasurement& first)
{
    // Silence has no finite gain to a target. The empty filter makes renderJobAudio leave out -af
    // and record the normalisation as skipped.
    if (!std::isfinite(first.inputI) || !std::isfinite(first.inputTp))
        return {};
    QString filter = loudnormFilter(targets);
    if (first.fitsLinearPass())
        filter += QStringLiteral(":linear=true:measured_I=") + sixDecimals(first.inputI)
                  + QStringLiteral(":measured_TP=") + sixDecimals(first.inputTp) + QStringLiteral(":measured_LRA=")
                  + sixDecimals(first.inputLra) + QStringLiteral(":measured_thresh=") + sixDecimals(first.inputThresh)
                  + QStringLiteral(":offset=") + sixDecimals(first.targetOffset);
    else
        filter += QStringLiteral(":linear=false");
    // loudnorm's dynamic mode puts out 192 kHz, so the chain resamples to the delivery rate at its
    // end.
    return filter + QStringLiteral(":print_format=json,aresample=") + QString::number(targets.sampleRate);
}

// Takes a JSON number or a numeric string, since loudnorm quotes its figures ("-23.50"). An
// infinity passes only as text and only with allowInfinity; on failure *out keeps its old value.
bool loudnormNumber(const QJsonValue& value, double* out, bool allowInfinity)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
        if (!std::isfinite(number))
            return false;
    } else if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        constexpr double infinity = std::numeric_limits<double>::infinity();
        if (allowInfinity && text == QLatin1String("-inf")) {
            number = -infinity;
        } else if (allowInfinity && (text == QLatin1String("inf") || text == QLatin1String("+inf"))) {
            number = infinity;
        } else {
            bool ok = false;
            number = text.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                return false;
        }
    } else {
        return false;
    }
    *out = number;
    return true;
}

bool parseLoudnormJson(const QByteArray& output, LoudnessMeasurement* measurement, QString* error)
{
    // Matches braces with no braces inside, which suits loudnorm's flat object. Other braced text
    // in the log either fails to parse or lacks "input_i" and is passed over; the last matching
    // object wins.
    static const QRegularExpression block(QStringLiteral("\\{[^{}]*\\}"));
    const QString text = QString::fromUtf8(output.right(kReportTail));
    QJsonObject kept;
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QJsonObject object = QJsonDocument::fromJson(it.next().captured(0).toUtf8()).object();
        if (object.contains(QLatin1String("input_i")))
            kept = object;
    }

    LoudnessMeasurement read;
    read.raw = kept;
    // Silence reads as -inf for loudness and peak and is accepted, while +inf is refused for both.
    // The offset may be infinite either way, which fitsLinearPass later turns down. Everything
    // goes into a local first, so a failed parse leaves *measurement untouched.
    const bool ok = !kept.isEmpty() && loudnormNumber(kept.value("input_i"), &read.inputI, true)
                    && loudnormNumber(kept.value("input_tp"), &read.inputTp, true)
                    && loudnormNumber(kept.value("target_offset"), &read.targetOffset, true)
                    && loudnormNumber(kept.value("input_lra"), &read.inputLra, false)
                    && loudnormNumber(kept.value("input_thresh"), &read.inputThresh, false)
                    && !(std::isinf(read.inputI) && read.inputI > 0)
                    && !(std::isinf(read.inputTp) && read.inputTp > 0) && within(read.inputLra, 0, 99)
                    && within(read.inputThresh, -99, 0);
    if (!ok) {
        if (error)
            *error = QStringLiteral("ラウドネスの測定結果を読み取れません");
        return false;
    }
    *measurement = read;
    return true;
}

// With a target of -14 LUFS, a file at -14.4 passes (difference -0.4) and one at -14.6 does not.
// With a peak limit of -1 dBTP, -0.95 passes and -0.8 does not. Unmeasurable sound gets a state of
// its own and no flags. loudnessMissText reads the state and flags by these key names, so both
// must change together.
QJsonObject loudnessAssessment(const AudioDeliverySettings& targets, const LoudnessMeasurement& delivered)
{
    if (!std::isfinite(delivered.inputI) || !std::isfinite(delivered.inputTp))
        return {{"state", "unmeasurable"},
                {"message", "無音・短い音声・測定ゲート未満のため、Integrated LUFSを評価できません"}};
    const double difference = delivered.inputI - targets.integrated;
    const bool integrated = std::abs(difference) <= kIntegratedTolerance;
    const bool peak = delivered.inputTp <= targets.truePeak + kTruePeakTolerance;
    const bool range = delivered.inputLra <= targets.range + kRangeTolerance;
    const bool all = integrated && peak && range;
    return {
        {"state", all ? "withinTolerance" : "warning"},
        {"integratedDifference", difference},
        {"integratedWithinTolerance", integrated},
        {"truePeakWithinTolerance", peak},
        {"rangeWithinTolerance", range},
        {"integratedTolerance", kIntegratedTolerance},
        {"truePeakTolerance", kTruePeakTolerance},
        {"rangeTolerance", kRangeTolerance},
        {"message", all ? QStringLiteral("設定した目標の許容差内です（規格適合の認証ではありません）")
                        : QStringLiteral("目標との差があります。測定値を確認してください")},
    };
}

QStringList ebur128MeasureArguments(const QString& file)
{
    // framelog=verbose moves the per-frame lines below the info level, leaving the summary in the
    // log; peak=true adds the true peak the parser requires.
    return measureArguments(file, QStringLiteral("ebur128=peak=true:framelog=verbose"));
}

bool parseEbur128Summary(const QByteArray& output, LoudnessMeasurement* measurement, QString* error)
{
    const QString text = QString::fromUtf8(output.right(kReportTail));
    const qsizetype summary = text.lastIndexOf(QLatin1String("Summary:"));
    // Finds the first number after label, searching from the summary onwards. Case and colon
    // matter: "Peak:" skips the "True peak:" heading, and "LRA:" skips "LRA low:".
    const auto value = [&](const char* label, double* out) {
        static const QString number = QStringLiteral("\\s*(-?inf|[-+]?[0-9]+(?:\\.[0-9]+)?)");
        const QRegularExpression pattern(QLatin1String(label) + number);
        const QRegularExpressionMatch match = pattern.match(text, summary);
        if (!match.hasMatch())
            return false;
        const QString read = match.captured(1);
        *out = read.endsWith(QLatin1String("inf")) ? -std::numeric_limits<double>::infinity() : read.toDouble();
        return true;
    };
    LoudnessMeasurement read;
    // The summary's position is tested first, so no search starts from a missing one. All three
    // figures must be found.
    if (summary < 0 || !value("I:", &read.inputI) || !value("LRA:", &read.inputLra)
        || !value("Peak:", &read.inputTp)) {
        if (error)
            *error = QStringLiteral("ラウドネスの測定結果を読み取れません");
        return false;
    }
    // The meter's floor: nothing was loud enough to be gated in.
    if (read.inputI <= -70)
        read.inputI = -std::numeric_limits<double>::infinity();
    // Written as loudnorm writes its figures, so that a report reads the same either way.
    const auto figure = [](double x) { return std::isfinite(x) ? QString::number(x, 'f', 2) : QStringLiteral("-inf"); };
    // The threshold and offset keep their defaults here, as the summary is not read for them;
    // these figures serve the verdict and the correction, not a second loudnorm pass.
    read.raw = {{"meter", "ebur128"},
                {"input_i", figure(read.inputI)},
                {"input_tp", figure(read.inputTp)},
                {"input_lra", figure(read.inputLra)}};
    *measurement = read;
    return true;
}

// For a target of -14 LUFS, a reading of -14.3 stays and -14.4 is corrected; for a limit of -1
// dBTP, -1.1 stays and -1.0 is corrected. Silence is left alone, as its gain would be infinite.
// The loudness range is not tested, so a wide range alone starts no correction.
bool loudnessNeedsCorrection(const AudioDeliverySettings& targets, const LoudnessMeasurement& delivered)
{
    if (!std::isfinite(delivered.inputI) || !std::isfinite(delivered.inputTp))
        return false;
    // The meter reads tenths: a loudness read exactly 0.3 off stays, a peak
    // read at the limit may lie up to 0.05 above it.
    constexpr double rounding = 1e-6;
    return std::abs(delivered.inputI - targets.integrated) > kCorrectionThreshold + rounding
           || delivered.inputTp > targets.truePeak - 0.05 - rounding;
}

QString loudnessCorrectionFilter(const AudioDeliverySettings& targets, double gainDb, double ceiling)
{
    // alimiter takes its limit as an amplitude within 1/16..1.
    const double limit = std::clamp(std::pow(10.0, ceiling / 20), 0.0625, 1.0);
    // The gain comes before the limiter, so the peaks it raises are caught. At 192 kHz the sample
    // peaks lie close to the true peaks. level=disabled stops alimiter from raising its output
    // again, and latency=1 makes up for its look-ahead delay so the sound stays in step with the
    // picture. A ceiling of -1.3 dB gives a limit of about 0.861.
    return QStringLiteral("aresample=192000,volume=") + sixDecimals(gainDb) + QStringLiteral("dB,alimiter=limit=")
           + sixDecimals(limit) + QStringLiteral(":attack=1:release=50:level=disabled:latency=1,aresample=")
           + QString::number(targets.sampleRate);
}

// Goes by the assessment's flags instead of comparing again, so the sentence cannot contradict the
// report. Empty for unmeasurable sound as well as for a file within tolerance.
QString loudnessMissText(const AudioDeliverySettings& targets, const LoudnessMeasurement& delivered,
                         const QJsonObject& assessment)
{
    if (assessment.value("state").toString() != QLatin1String("warning"))
        return {};
    const auto figure = [](double value) { return QString::number(value, 'f', 1); };
    QStringList misses;
    if (!assessment.value("integratedWithinTolerance").toBool())
        misses << QStringLiteral("ラウドネス %1 LUFS（目標 %2）").arg(figure(delivered.inputI), figure(targets.integrated));
    if (!assessment.value("truePeakWithinTolerance").toBool())
        misses << QStringLiteral("True Peak %1 dBTP（上限 %2）").arg(figure(delivered.inputTp), figure(targets.truePeak));
    if (!assessment.value("rangeWithinTolerance").toBool())
        misses << QStringLiteral("ラウドネスレンジ %1 LU（目標 %2）").arg(figure(delivered.inputLra), figure(targets.range));
    return QStringLiteral("目標を外れています: ") + misses.join(QStringLiteral("、"));
}

} // namespace Studio
