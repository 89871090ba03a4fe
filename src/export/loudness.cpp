#include "export/loudness.h"

#include "document/jsonread.h"
#include "export/audiomix.h"
#include "export/jobfolder.h"
#include "export/jobprocess.h"
#include "media/tools.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace Studio {
namespace {

constexpr int kPassLimitMs = 1800000;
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
    const bool twoPass = loudnorm && json::readText(document.value("audioStem")).isEmpty();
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
        AudioDeliverySettings::fromJson(json::readObject(document.value("audioDelivery")));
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

bool remeasureLoudnessReport(const QString& deliveredFile, const QString& jobFolder, QString* error)
{
    QFile file(reportPath(jobFolder));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("ラウドネス測定レポートを読み込めません"));
    QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (report.value("schema").toString() != QString::fromUtf16(kSchema))
        return fail(error, QStringLiteral("ラウドネス測定レポートが不正です"));

    writeJobStatus(jobFolder, 0.99, QStringLiteral("書き出した音声のLUFS・True Peakを再測定しています"), false, false);
    const AudioDeliverySettings targets = AudioDeliverySettings::fromJson(json::readObject(report.value("target")));
    LoudnessMeasurement delivered;
    if (!measureLoudness(deliveredFile, targets, jobFolder, &delivered, error))
        return false;
    report["output"] = delivered.raw;
    report["scope"] = QStringLiteral("encoded-delivery");
    report["assessment"] = loudnessAssessment(targets, delivered);
    return writeLoudnessReport(jobFolder, report, error);
}

} // namespace Studio
