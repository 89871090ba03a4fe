/*
 * Turns the current composition into a short, either as the session's new document or as a queued
 * export. Both ways, and the plan shown beforehand, start from the same derived document, where an
 * empty one means failure with the reason in the error string. createShort() replaces what is
 * being edited; queueShortExport() leaves the session's document alone and hands the short to the
 * queue.
 */
#include "export/exportqueue.h"

#include "document/documentview.h"
#include "document/shortdocument.h"
#include "project/editsession.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace Studio {
namespace {

// The characters no file name may hold on the user's system, as motion
// templates replace them.
QString safeFileName(const QString& name)
{
    // Each forbidden character becomes one underscore, so "a/b:c" turns into "a_b_c" and the
    // length is kept.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x{0000}-\\x{001F}]"));
    QString safe = name;
    return safe.replace(forbidden, QStringLiteral("_"));
}

} // namespace

QJsonObject ExportQueue::shortDocument(const QVariantMap& options, QString* error) const
{
    // The qualification is needed: inside the class the bare name finds this member and not the
    // free function.
    return Studio::shortDocument(session.document(), session.currentComposition(), session.selectedIds(), options,
                                 error);
}

QVariantMap ExportQueue::shortPlan(const QVariantMap& options)
{
    QString error;
    const QJsonObject document = shortDocument(options, &error);
    // A failure is not notified here; the error goes into the plan together with the empty
    // document.
    return shortPlanOf(document, error);
}

bool ExportQueue::createShort(const QVariantMap& options)
{
    QString error;
    QJsonObject document = shortDocument(options, &error);
    if (document.isEmpty()) {
        session.notify(error);
        return false;
    }
    const bool kept = session.commitEdit([&] {
        // The undo step must be taken before setDocument(), or it would hold the short and not the
        // original video.
        session.pushUndo();
        session.stopPlayback();
        session.setDocument(std::move(document));
        session.setCurrentComposition(QStringLiteral("main"));
        session.setSelection(QString());
        // The short must not keep the original project's path; the notice below asks the user to
        // save it under a new name.
        session.setFilePath(QString());
        session.setPlayhead(0);
        session.registerMedia(false);
        session.markChanged();
    });
    if (kept)
        session.notify(QStringLiteral("ショート版を作成しました。「名前を付けて保存」で保存してください（元に戻すと元の動画に戻ります）"));
    return kept;
}

bool ExportQueue::queueShortExport(const QVariantMap& options, const QString& name)
{
    QString error;
    const QJsonObject document = shortDocument(options, &error);
    if (document.isEmpty()) {
        session.notify(error);
        return false;
    }

    // The project's own name is no safer than a typed one: it may hold a
    // slash or "..", which would lead the output out of the shorts folder.
    QString stem = safeFileName(name.trimmed());
    // A name of spaces only is empty after trimming and also takes the project's name.
    if (stem.isEmpty())
        stem = safeFileName(DocumentView(session.document()).name() + QStringLiteral("_short"));
    // Eighty characters, never half of a surrogate pair.
    stem.truncate(stem.size() > 80 && stem.at(79).isHighSurrogate() ? 79 : 80);

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
                           + QStringLiteral("/VornhelmStudio/shorts");
    QDir().mkpath(folder);
    QString output = folder + QLatin1Char('/') + stem + QStringLiteral(".mp4");
    // The first name already on disk gets _2, the next _3, and so on: "clip.mp4", "clip_2.mp4",
    // "clip_3.mp4".
    for (int n = 2; n <= 999 && QFileInfo::exists(output); ++n)
        output = folder + QLatin1Char('/') + stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".mp4");

    const QString fileName = QFileInfo(output).fileName();
    // The job carries its own copy of the document, so later edits in the session do not reach it.
    // It sets no "format"; retryExport() reads that as mp4.
    exportJobs.append(QJsonObject{
        {"label", fileName + QStringLiteral("（縦型）")},
        {"output", output},
        {"encoder", "auto"},
        {"quality", "standard"},
        {"loudnorm", true},
        {"state", "queued"},
        {"snapshot", document},
    });
    announce();
    runNextExport();
    session.notify(QStringLiteral("縦型の書き出しを追加しました: ") + fileName);
    return true;
}

} // namespace Studio
