/*
 * Review comments and the approval state live in one JSON file beside the project, named after it
 * with a fixed suffix. Every change goes through updateReview(), which takes a lock, reads the
 * file again, lets a callback edit the object and replaces the file as a whole. The readers take
 * no lock and parse the file afresh on each call, so nothing is cached between them. Both the
 * comments and the approval carry the digest of the project file they were made against, and
 * approval() uses it to drop a decision once the project differs.
 */
#include "workspace/projectsafety.h"

#include "platform/inputfile.h"
#include "project/jsonfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QUuid>

#include <cmath>

namespace Vornhelm {
namespace {

const QString kReviewSuffix = QStringLiteral(".tavimor-review.json");
const QString kReviewFormat = QStringLiteral("tavimor-review/1");
// A review file is read only up to this size, so nothing may write a larger one.
constexpr qint64 kMaxReviewBytes = 33554432;
constexpr int kMaxComments = 10000;
// Text and name limits count UTF-16 units, as QString::size() does, so a character outside the
// basic plane counts as two.
constexpr int kMaxCommentText = 8000;
constexpr int kMaxName = 100;
constexpr int kMaxContext = 120;

const QStringList& approvalStates()
{
    static const QStringList states = {QStringLiteral("draft"), QStringLiteral("in_review"),
                                       QStringLiteral("approved"), QStringLiteral("changes_requested")};
    return states;
}

QString utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

QJsonObject ProjectSafety::loadReview() const
{
    // An unsaved project has no path and so no review file. That case, a failed read and broken
    // JSON all give an empty object, which callers recognise by the missing "format".
    if (path.isEmpty())
        return {};
    // The file beside a shared project is anyone's to replace, with a FIFO or a
    // device as well: bindings read it on the GUI thread.
    QByteArray bytes;
    if (!Studio::platform::readInputFile(path + kReviewSuffix, kMaxReviewBytes, &bytes))
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

bool ProjectSafety::updateReview(const std::function<bool(QJsonObject&)>& mutation)
{
    // The project must exist on disk because the callbacks store the digest of that file.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(QStringLiteral("プロジェクトを保存してからレビューしてください。"), nullptr);

    const QString reviewPath = path + kReviewSuffix;
    QLockFile lock(reviewPath + QStringLiteral(".lock"));
    // Zero turns off expiry by age, so a slow writer does not lose its lock to the next one.
    // tryLock(0) then fails at once instead of making the caller wait.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return fail(QStringLiteral("ほかの人がレビューを更新中です。再読み込みしてお試しください。"), nullptr);

    // Read under the lock, so that a comment another program has just written is part of what gets
    // written back.
    QJsonObject review = loadReview();
    // A file this program cannot read is someone's data: it is never replaced.
    if (QFileInfo::exists(reviewPath) && review.value("format").toString() != kReviewFormat)
        return fail(QStringLiteral("レビュー情報を読み込めません。既存ファイルは保持しました。"), nullptr);

    review.insert(QStringLiteral("format"), kReviewFormat);
    const QString refused = QStringLiteral("対象のコメントがないか、件数の上限に達しています。");
    // A callback that returns false leaves the file on disk as it was.
    if (!mutation(review))
        return fail(refused, nullptr);

    const QByteArray bytes = QJsonDocument(review).toJson(QJsonDocument::Indented);
    // A file past the reading limit would read back as no review at all.
    if (bytes.size() > kMaxReviewBytes)
        return fail(refused, nullptr);

    QString writeError;
    if (!Studio::writeFileAtomically(reviewPath, bytes, &writeError))
        return fail(writeError, nullptr);
    lastError.clear();
    Q_EMIT changed();
    return true;
}

bool ProjectSafety::addComment(QString text, QString author, double time, double x, double y, QString context)
{
    // JSON has no form for NaN or infinity, so such a position could not be read back.
    if (!std::isfinite(time) || !std::isfinite(x) || !std::isfinite(y))
        return fail(QStringLiteral("コメント位置が不正です。"), nullptr);
    const QString trimmedText = text.trimmed();
    const QString trimmedAuthor = author.trimmed();
    // Emptiness is judged after trimming but length before it: 7999 letters with two trailing
    // spaces are refused.
    if (trimmedText.isEmpty() || text.size() > kMaxCommentText || trimmedAuthor.isEmpty()
        || author.size() > kMaxName)
        return fail(QStringLiteral("名前と8000文字以内のコメントを入力してください。"), nullptr);

    // Capturing by reference works because updateReview() runs the callback before it returns.
    return updateReview([&](QJsonObject& review) {
        QJsonArray comments = review.value("comments").toArray();
        if (comments.size() >= kMaxComments)
            return false;
        comments.append(QJsonObject{
            {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"text", trimmedText},
            {"author", trimmedAuthor},
            {"time", time},
            {"x", x},
            {"y", y},
            {"context", context.left(kMaxContext)},
            {"resolved", false},
            {"createdAt", utcNow()},
            {"sourceSha256", QString::fromLatin1(fileSha256(path, nullptr))},
        });
        review.insert(QStringLiteral("comments"), comments);
        return true;
    });
}

bool ProjectSafety::addComment(QString text, QString author, double time, double x, double y)
{
    return addComment(std::move(text), std::move(author), time, x, y, QString());
}

bool ProjectSafety::resolveComment(QString id, bool resolved)
{
    return updateReview([&](QJsonObject& review) {
        QJsonArray comments = review.value("comments").toArray();
        for (int i = 0; i < comments.size(); ++i) {
            QJsonObject comment = comments.at(i).toObject();
            const QJsonValue commentId = comment.value("id");
            // A missing id would turn into an empty string and match an empty argument, hence the
            // type check first.
            if (!commentId.isString() || commentId.toString() != id)
                continue;
            comment.insert(QStringLiteral("resolved"), resolved);
            comments[i] = comment;
            review.insert(QStringLiteral("comments"), comments);
            return true;
        }
        return false;
    });
}

bool ProjectSafety::setApproval(QString state, QString author)
{
    if (!approvalStates().contains(state) || author.trimmed().isEmpty())
        return fail(QStringLiteral("承認状態と担当者を指定してください。"), nullptr);
    return updateReview([&](QJsonObject& review) {
        review.insert(QStringLiteral("approval"), state);
        review.insert(QStringLiteral("reviewer"), author.left(kMaxName));
        // Ties the decision to the project's bytes as they are on disk now, not to unsaved edits.
        review.insert(QStringLiteral("sourceSha256"), QString::fromLatin1(fileSha256(path, nullptr)));
        review.insert(QStringLiteral("reviewedAt"), utcNow());
        return true;
    });
}

// A file of another format is not ours to show, as it is not ours to change.
QVariantList ProjectSafety::comments() const
{
    const QJsonObject review = loadReview();
    if (review.value("format").toString() != kReviewFormat)
        return {};
    return review.value("comments").toArray().toVariantList();
}

QString ProjectSafety::approval() const
{
    const QJsonObject review = loadReview();
    if (review.value("format").toString() != kReviewFormat)
        return QStringLiteral("draft");
    const QByteArray current = path.isEmpty() ? QByteArray() : fileSha256(path, nullptr);
    // A project approved and then saved with other bytes reads as "draft", though the file still
    // says "approved". If the same bytes come back, so does the approval.
    if (review.value("sourceSha256").toString().toLatin1() != current)
        return QStringLiteral("draft");
    const QJsonValue state = review.value("approval");
    return state.isString() ? state.toString() : QStringLiteral("draft");
}

} // namespace Vornhelm
