#include "export/loudness.h"

#include "document/documentview.h"
#include "document/jsonread.h"
#include "export/audiomix.h"
#include "export/jobfolder.h"
#include "export/jobprocess.h"
#include "media/tools.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

constexpr int kPassLimitMs = 1800000;
// How far below the true-peak limit the correcting limiter works, for the
// resampling back to the delivery rate.
constexpr double kCeilingMargin = 0.3;
// A second correcting pass only when the first one's codec lifted the peaks past the limit again.
constexpr int kCorrectionPasses = 2;
constexpr char16_t kSchema[] = u"tavimor-loudness/1";

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString reportPath(const QString& jobFolder)
{
    return jobFolder + QStringLiteral("/loudness.json");
}

// The normalisation record of the second pass, from its own report.
bool normalisationRecord(const QByteArray& output, const LoudnessMeasurement& first, QJsonObject* record,
                         QString* error)
{
    LoudnessMeasurement second;
    if (!parseLoudnormJson(output, &second, error))
        return false;
    const QString mode = second.raw.value("normalization_type").toVariant().toString().toLower();
    if (mode != QLatin1String("linear") && mode != QLatin1String("dynamic"))
        return fail(error, QStringLiteral("音量補正の処理方式を確認できません"));
    *record = {{"mode", mode}, {"measuredValuesUsed", first.fitsLinearPass()}, {"statistics", second.raw}};
    if (!first.fitsLinearPass())
        (*record)["reason"] = QStringLiteral("実測値が2パス用パラメーターの範囲外のため動的補正を使用しました");
    return true;
}

} // namespace

bool measureLoudness(const QString& file, const AudioDeliverySettings& targets, const QString& jobFolder,
                     LoudnessMeasurement* measurement, QString* error)
{
    QByteArray output;
    return runJobProcess(ffmpegPath(), loudnormMeasureArguments(file, targets), jobFolder, error, kPassLimitMs,
                         &output)
           && parseLoudnormJson(output, measurement, error);
}

bool writeLoudnessReport(const QString& jobFolder, const QJsonObject& report, QString* error)
{
    QSaveFile file(reportPath(jobFolder));
    file.setDirectWriteFallback(false);
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return fail(error, QStringLiteral("ラウドネス測定レポートを保存できません"));
    return true;
}

bool renderJobAudio(const QJsonObject& document, const QString& jobFolder, QString* mixPath, QString* error,
                    bool loudnorm)
{
    mixPath->clear();
    const bool twoPass = loudnorm && DocumentView(document).audioStem().isEmpty();
    QStringList arguments;
    QString wav;
    if (!buildAudioMixCommand(document, jobFolder, false, &arguments, &wav, error, twoPass))
        return false;
    if (wav.isEmpty())
        return true;
    if (!runJobProcess(ffmpegPath(), arguments, jobFolder, error, kPassLimitMs))
        return false;
    if (!twoPass) {
        *mixPath = wav;
        return true;
    }

    const AudioDeliverySettings targets =
        AudioDeliverySettings::fromJson(DocumentView(document).audioDelivery());
    writeJobStatus(jobFolder, 0.02, QStringLiteral("音声全体のラウドネスを測定しています（1/2）"), false, false);
    LoudnessMeasurement first;
    if (!measureLoudness(wav, targets, jobFolder, &first, error))
        return false;
    QJsonObject report{
        {"schema", QString::fromUtf16(kSchema)},
        {"target", targets.toJson()},
        {"input", first.raw},
        {"inputScope", "stereo-master-after-mix-duck-limiter"},
        {"scope", "pending-delivery"},
        {"normalization", QJsonObject{{"mode", "pending"}}},
    };
    if (!writeLoudnessReport(jobFolder, report, error))
        return false;
    const QString source = jobFolder + QStringLiteral("/audio-source.wav");
    if (!QFile::rename(wav, source))
        return fail(error, QStringLiteral("音声の中間ファイルを準備できません"));

    writeJobStatus(jobFolder, 0.025, QStringLiteral("実測値を使って音量を補正しています（2/2）"), false, false);
    const QString filter = loudnormSecondPassFilter(targets, first);
    QStringList second{"-hide_banner", "-nostats", "-nostdin", "-loglevel", "info", "-n",
                       "-i",           source,     "-map",     "0:a:0"};
    if (!filter.isEmpty())
        second << QStringLiteral("-af") << filter;
    second << "-ac" << "2" << "-ar" << QString::number(targets.sampleRate) << "-c:a" << targets.pcmCodec() << "-rf64"
           << "auto" << wav;
    QByteArray output;
    if (!runJobProcess(ffmpegPath(), second, jobFolder, error, kPassLimitMs, &output))
        return false;

    QJsonObject record{{"mode", "skipped"}, {"reason", "無音・短い音声・測定ゲート未満のため補正を省略しました"}};
    if (!filter.isEmpty() && !normalisationRecord(output, first, &record, error))
        return false;
    report["normalization"] = record;
    QFile::remove(source);
    if (!writeLoudnessReport(jobFolder, report, error))
        return false;
    *mixPath = wav;
    return true;
}

namespace {

// The delivery written again with the corrected sound, next to it under a
// name of its own; true when it took the delivered file's place.
bool rewriteDelivery(const QString& deliveredFile, const QString& corrected, const DeliverySound& sound,
                     const QString& jobFolder, QString* error)
{
    const QFileInfo info(deliveredFile);
    const QString rewritten =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".loudness.") + info.suffix();
    QFile::remove(rewritten);
    QStringList arguments{"-hide_banner", "-nostats", "-nostdin", "-loglevel", "error", "-n",
                          "-i",           deliveredFile, "-i",     corrected};
    if (sound.picture)
        arguments << "-map" << "0" << "-map" << "-0:a";
    // AAC's noise substitution leaves noisy bands for the decoder to make up,
    // with peaks no limiter ahead of the encoder can hold: the corrected
    // sound is coded without it.
    QStringList codec = sound.codec;
    if (codec.contains(QLatin1String("aac")))
        codec << "-aac_pns" << "0";
    arguments << "-map" << "1:a:0" << "-c" << "copy" << codec << "-map_metadata" << "0" << sound.container
              << rewritten;
    if (!runJobProcess(ffmpegPath(), arguments, jobFolder, error, kPassLimitMs)) {
        QFile::remove(rewritten);
        return false;
    }
    if (!QFile::remove(deliveredFile) || !QFile::rename(rewritten, deliveredFile)) {
        QFile::remove(rewritten);
        return fail(error, QStringLiteral("音量を補正した音声を保存できません"));
    }
    return true;
}

// The file measured by ffmpeg's ebur128 meter.
bool meterLoudness(const QString& file, const QString& jobFolder, LoudnessMeasurement* measurement, QString* error)
{
    QByteArray output;
    return runJobProcess(ffmpegPath(), ebur128MeasureArguments(file), jobFolder, error, kPassLimitMs, &output)
           && parseEbur128Summary(output, measurement, error);
}

// The correcting pass on a delivery that missed by the meter: the remaining
// gain and a limiter below the limit by what encoding added to the peaks,
// then the delivery written again and metered. A lossy codec may lift the
// limited peaks by more than it lifted the mix's: then one more try, the
// ceiling lowered by the excess. *metered becomes the new figures; *record
// says what was done.
bool correctDelivery(const QString& deliveredFile, const QString& jobFolder, const AudioDeliverySettings& targets,
                     const DeliverySound& sound, LoudnessMeasurement* metered, QJsonObject* record, QString* error)
{
    LoudnessMeasurement mix;
    if (!meterLoudness(sound.mixPath, jobFolder, &mix, error))
        return false;
    // The peaks the delivery's codec adds on top of the mix's own.
    const double lift = std::isfinite(mix.inputTp) ? std::max(0.0, metered->inputTp - mix.inputTp) : 0.0;
    *record = {{"before", metered->raw}, {"codecPeakLift", lift}};
    double gain = 0;
    double ceiling = targets.truePeak - kCeilingMargin - lift;
    const QString corrected = jobFolder + QStringLiteral("/audio-corrected.wav");
    for (int pass = 1; pass <= kCorrectionPasses; ++pass) {
        if (pass > 1) {
            if (!loudnessNeedsCorrection(targets, *metered))
                break;
            ceiling -= std::max(0.0, metered->inputTp - targets.truePeak);
        }
        gain += targets.integrated - metered->inputI;
        const QString filter = loudnessCorrectionFilter(targets, gain, ceiling);
        QFile::remove(corrected);
        const QStringList arguments{"-hide_banner", "-nostats", "-nostdin", "-loglevel", "error", "-n", "-i",
                                    sound.mixPath, "-map", "0:a:0", "-af", filter, "-ac", "2", "-ar",
                                    QString::number(targets.sampleRate), "-c:a", targets.pcmCodec(), "-rf64", "auto",
                                    corrected};
        const bool written = runJobProcess(ffmpegPath(), arguments, jobFolder, error, kPassLimitMs)
                             && rewriteDelivery(deliveredFile, corrected, sound, jobFolder, error);
        QFile::remove(corrected);
        if (!written || !meterLoudness(deliveredFile, jobFolder, metered, error))
            return false;
        (*record)["gain"] = gain;
        (*record)["ceiling"] = ceiling;
        (*record)["filter"] = filter;
        (*record)["passes"] = pass;
    }
    return true;
}

} // namespace

bool remeasureLoudnessReport(const QString& deliveredFile, const QString& jobFolder, QString* error,
                             const DeliverySound& sound, QString* miss)
{
    if (miss)
        miss->clear();
    if (!QFileInfo::exists(reportPath(jobFolder)))
        return true;
    // The worker reads its own report back through the same guard and bound
    // as the editor does, so a report replaced by a FIFO cannot hang a render.
    QJsonObject report = readLoudnessFile(jobFolder);
    if (report.isEmpty())
        return fail(error, QStringLiteral("ラウドネス測定レポートを読み込めません"));
    if (report.value("schema").toString() != QString::fromUtf16(kSchema))
        return fail(error, QStringLiteral("ラウドネス測定レポートが不正です"));

    writeJobStatus(jobFolder, 0.99, QStringLiteral("書き出した音声のLUFS・True Peakを再測定しています"), false, false);
    const AudioDeliverySettings targets = AudioDeliverySettings::fromJson(json::readObject(report.value("target")));
    // The delivered file's figures: loudnorm's, or, where the worker can write
    // the delivery again, ffmpeg's ebur128 meter's, which loudnorm's measuring
    // pass misreads short programmes against by up to about 0.6 LU.
    LoudnessMeasurement delivered;
    if (sound.mixPath.isEmpty()) {
        if (!measureLoudness(deliveredFile, targets, jobFolder, &delivered, error))
            return false;
    } else {
        if (!meterLoudness(deliveredFile, jobFolder, &delivered, error))
            return false;
        if (loudnessNeedsCorrection(targets, delivered)) {
            writeJobStatus(jobFolder, 0.992, QStringLiteral("目標との差を補正しています"), false, false);
            QJsonObject correction;
            if (!correctDelivery(deliveredFile, jobFolder, targets, sound, &delivered, &correction, error))
                return false;
            report["correction"] = correction;
        }
    }
    report["output"] = delivered.raw;
    report["scope"] = QStringLiteral("encoded-delivery");
    const QJsonObject assessment = loudnessAssessment(targets, delivered);
    report["assessment"] = assessment;
    if (miss)
        *miss = loudnessMissText(targets, delivered, assessment);
    return writeLoudnessReport(jobFolder, report, error);
}

} // namespace Studio
