/*
 * Adds three parts of the queue's work: exporting the dialogue, music and effects stems as
 * separate WAV files, putting a failed or cancelled job back in the queue, and saving a loudness
 * report as JSON. What they share is that existing files are not overwritten: outputs are checked
 * on disk and, for exports, against the pending jobs before the queue is touched. Refusals return
 * false, most with a notice to the user.
 */
#include "export/exportqueue.h"

#include "project/editsession.h"
#include "project/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace Studio {
namespace {

// In bytes of the indented UTF-8 text, not of the compact form.
constexpr qsizetype kReportLimit = 65536;

// QFileInfo::exists() follows links and is false for one whose target is gone. The second test
// makes such a link count as taken too.
bool exists(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() || file.isSymLink();
}

} // namespace

bool ExportQueue::queueStems(const QUrl& folder)
{
    // A plain path given as a URL without a scheme is not a local file URL, so its text is used as
    // it stands.
    const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        session.notify(QStringLiteral("ステムの保存フォルダーを選んでください。"));
        return false;
    }
    const QStringList stems{QStringLiteral("dialogue"), QStringLiteral("music"), QStringLiteral("effects")};
    QStringList files;
    for (const QString& stem : stems)
        files << QDir(path).filePath(stem + QStringLiteral(".wav"));
    // All three names are checked before the first job is queued, so a clash on the last one does
    // not leave the other two behind.
    for (const QString& file : std::as_const(files)) {
        if (exists(file)) {
            session.notify(QStringLiteral("同名のWAVがあるため、ステムを追加していません。"));
            return false;
        }
    }
    for (const QString& file : std::as_const(files)) {
        if (outputPending(file)) {
            session.notify(QStringLiteral("同じ保存先の書き出しが待機中です。"));
            return false;
        }
    }
    for (qsizetype i = 0; i < stems.size(); ++i) {
        // A refusal tells its own reason; stems queued before it stay.
        if (!queueExport({{"file", files.at(i)}, {"format", "wav"}, {"stem", stems.at(i)}, {"loudnorm", false}}))
            return false;
    }
    session.notify(QStringLiteral("声・BGM・効果音のステムを追加しました。音声のない分類は書き出し時に通知します。"));
    return true;
}

bool ExportQueue::retryExport(int index, const QString& destination)
{
    if (index < 0 || index >= exportJobs.size() || index == runningExportIndex)
        return false;
    // Works on a copy that is written back only after the last check, so a refused retry leaves
    // the job as it was, including its old output and label.
    QJsonObject job = exportJobs.at(index);
    const QString state = job.value("state").toString();
    if (state != QLatin1String("failed") && state != QLatin1String("cancelled"))
        return false;

    if (!destination.isEmpty()) {
        const QString output =
            exportOutputPath(localFilePath(destination), job.value("format").toString(QStringLiteral("mp4")));
        job["output"] = output;
        job["label"] = QFileInfo(output).fileName();
    }
    const QString output = job.value("output").toString();
    // This holds for the job's old output as well: if a file lies there, the retry needs another
    // destination.
    if (exists(output)) {
        session.notify(QStringLiteral("再試行先に既存のファイルがあります。別の保存名を指定してください。"));
        return false;
    }
    if (outputPending(output, index)) {
        session.notify(QStringLiteral("同じ出力先の処理が待機中です。"));
        return false;
    }

    // The job keeps its place and the document it was queued with.
    job.remove(QStringLiteral("loudnessReport"));
    job["state"] = QStringLiteral("queued");
    job["message"] = QString();
    exportJobs[index] = job;
    announce();
    runNextExport();
    return true;
}

bool ExportQueue::saveLoudnessReport(const QVariantMap& report, const QString& destination)
{
    const QJsonObject object = QJsonObject::fromVariantMap(report);
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // A wrong schema or an oversized report is refused without a notice, before any file is
    // created.
    if (object.value("schema").toString() != QLatin1String("tavimor-loudness/1") || text.size() > kReportLimit)
        return false;
    QString path = localFilePath(destination);
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path += QStringLiteral(".json");

    // A new file only: an existing one is never replaced.
    QFile file(path);
    // NewOnly makes the check and the creation one step, so a file that appears in between is not
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        session.notify(QStringLiteral("レポートを保存できません。新しい名前と保存先を確認してください"));
        return false;
    }
    // QFile buffers its writes, so a full disk may show only at the flush. The file removed here
    // is the one this call created.
    if (file.write(text) != text.size() || !file.flush()) {
        file.close();
        file.remove();
        session.notify(QStringLiteral("レポートを保存できません（空き容量を確認してください）"));
        return false;
    }
    file.close();
    session.notify(QStringLiteral("ラウドネス測定レポートを保存しました"));
    return true;
}

} // namespace Studio
