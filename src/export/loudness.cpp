#include "export/loudness.h"

#include "project/pending.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace Studio {
namespace {

bool hasSound(const QJsonObject& asset)
{
    return asset.value("hasAudio").toBool(false) || asset.value("type").toString() == QLatin1String("audio");
}

} // namespace

bool renderJobAudio(const QJsonObject& document, const QString& jobFolder, QString* mixPath, QString* error,
                    bool loudnorm)
{
    mixPath->clear();
    const QJsonArray assets = document.value("assets").toArray();
    const bool audible = std::any_of(assets.begin(), assets.end(),
                                     [](const QJsonValue& value) { return hasSound(value.toObject()); });
    if (!audible)
        return true;
    // pending: the audio mix graph and two-pass loudness normalisation; a
    // document with sound fails rather than export without it
    logPendingCall("renderJobAudio", {jobFolder, loudnorm});
    if (error)
        *error = QStringLiteral("音声付きの書き出しにはまだ対応していません");
    return false;
}

bool remeasureLoudnessReport(const QString& deliveredFile, const QString& jobFolder, QString* error)
{
    if (!QFileInfo::exists(jobFolder + QStringLiteral("/loudness.json")))
        return true;
    // pending: the loudness measurement of the delivered file
    logPendingCall("remeasureLoudnessReport", {deliveredFile, jobFolder});
    if (error)
        *error = QStringLiteral("ラウドネスの再測定にはまだ対応していません");
    return false;
}

} // namespace Studio
