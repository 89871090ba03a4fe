/*
 * Tests the review data that ProjectSafety keeps in a JSON file beside a project: comments, their
 * resolved flags and an approval state. Most tests put a project file on disk, hand its path and
 * SHA-256 to open(), then make review calls and compare the return value, lastErrorText() and the
 * bytes of the review file. States that the calls would not produce themselves, such as a damaged
 * or nearly full file, are written straight to disk beforehand. Refused calls have to leave the
 * review file as it was, so several tests take a copy of its bytes first.
 */
#include "common/testfiles.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"
#include "studio/project.h"
#include "workspace/projectsafety.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cmath>
#include <functional>
#include <limits>

using Vornhelm::ProjectSafety;

namespace {

using ReviewCall = std::function<bool(ProjectSafety&)>;

// These texts are compared letter for letter with lastErrorText(), so a changed wording in
// ProjectSafety has to be repeated here.
const QString kSaveFirst = QStringLiteral("プロジェクトを保存してからレビューしてください。");
const QString kBadText = QStringLiteral("名前と8000文字以内のコメントを入力してください。");
const QString kBadAnchor = QStringLiteral("コメント位置が不正です。");
const QString kNoTarget = QStringLiteral("対象のコメントがないか、件数の上限に達しています。");
const QString kBadState = QStringLiteral("承認状態と担当者を指定してください。");
const QString kUnreadable = QStringLiteral("レビュー情報を読み込めません。既存ファイルは保持しました。");
const QString kBusy = QStringLiteral("ほかの人がレビューを更新中です。再読み込みしてお試しください。");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The suffix goes after the whole file name, extension included: "film.vstudio" gives
// "film.vstudio.tavimor-review.json".
QString reviewFile(const QString& project)
{
    return project + ".tavimor-review.json";
}

// Gives lower-case hex, the same form in which the review file holds "sourceSha256", so the two
// can be compared as plain text.
QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// sizeGuard() counts bytes on this output, so the layout must stay the same between its two calls.
QByteArray indented(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// A complete, unresolved entry. Tests pass ids of their own choice, which lets them address an
// entry without reading a generated one back.
QJsonObject comment(const QString& id)
{
    return {{"id", id}, {"text", "t"}, {"author", "a"}, {"time", 0}, {"x", 0}, {"y", 0}, {"context", ""},
            {"resolved", false}, {"createdAt", ""}, {"sourceSha256", ""}};
}

// Captures by value because the call runs much later than the data row that builds it, when the
// arguments are long gone. The defaults form a valid anchor, so a row needs to spell out just the
// value it wants refused.
ReviewCall add(const QString& text, const QString& author, double time = 12, double x = 0, double y = 0)
{
    return [=](ProjectSafety& safety) { return safety.addComment(text, author, time, x, y, "main"); };
}

} // namespace

// Lets a std::function travel through a QTest column and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ReviewCall)

class TestReview : public QObject
{
    Q_OBJECT

    fixtures::FreshFolders folders;

    QString freshFolder() { return folders.next(); }

    // A project file on disk that safety has opened.
    QString openedProject(ProjectSafety& safety, const QByteArray& content = "project")
    {
        const QString path = freshFolder() + "/film.vstudio";
        if (!fixtures::writeAll(path, content))
            return {};
        // The hash comes from the caller; it is what new comments and approvals are expected to
        // carry as "sourceSha256".
        safety.open(path, sha(content));
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::setIdentity();
        // When this fails QTest skips the test functions, which would otherwise work on paths
        // without a folder behind them.
        QVERIFY(folders.isValid());
    }

    void refusals_data()
    {
        // "setup" picks the state that refusals() builds before the call. An empty "error" means
        // that the call must succeed.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<ReviewCall>("call");
        QTest::addColumn<QString>("error");

        // The limit counts characters, not bytes: this text takes 24000 bytes in UTF-8 and is
        // still accepted in the last row.
        const QString text8000(8000, QChar(u'字'));
        const QString name100(100, QChar(u'n'));
        QTest::newRow("unsaved project") << "unsaved" << add("見出しを大きく", "佐藤") << kSaveFirst;
        QTest::newRow("project file gone") << "deleted" << add("見出しを大きく", "佐藤") << kSaveFirst;
        // 7999 letters and two blanks make 8001 characters, though trimming would leave 7999. The
        // refusal shows that the length is checked on the text as given.
        QTest::newRow("8001 characters, even if trimming would shorten them")
            << "saved" << add(QString(7999, u'x') + "  ", "佐藤") << kBadText;
        QTest::newRow("blank text") << "saved" << add("   \n ", "佐藤") << kBadText;
        QTest::newRow("empty author") << "saved" << add("見出し", "  ") << kBadText;
        QTest::newRow("author of 101 characters") << "saved" << add("見出し", name100 + "n") << kBadText;
        // JSON has no notation for NaN or infinity, so such an anchor could not be read back from
        // the file.
        QTest::newRow("time not a number") << "saved" << add("見出し", "佐藤", kNaN) << kBadAnchor;
        QTest::newRow("x infinite") << "saved" << add("見出し", "佐藤", 0, kInf) << kBadAnchor;
        QTest::newRow("y minus infinite") << "saved" << add("見出し", "佐藤", 0, 0, -kInf) << kBadAnchor;
        QTest::newRow("the 10001st comment") << "full" << add("見出し", "佐藤") << kNoTarget;
        QTest::newRow("resolving an unknown id")
            << "one" << ReviewCall([](ProjectSafety& s) { return s.resolveComment("nobody", true); }) << kNoTarget;
        QTest::newRow("state in other letter case")
            << "saved" << ReviewCall([](ProjectSafety& s) { return s.setApproval("Approved", "佐藤"); }) << kBadState;
        QTest::newRow("unknown state")
            << "saved" << ReviewCall([](ProjectSafety& s) { return s.setApproval("done", "佐藤"); }) << kBadState;
        QTest::newRow("approval without author")
            << "saved" << ReviewCall([](ProjectSafety& s) { return s.setApproval("approved", " "); }) << kBadState;
        QTest::newRow("8000 characters and a 100-character name are taken")
            << "saved" << add(text8000, name100) << QString();
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(ReviewCall, call);
        QFETCH(QString, error);

        ProjectSafety safety;
        // Stays empty for "unsaved". reviewFile() then yields the bare suffix, a relative name in
        // the working directory, and the checks below look there.
        QString path;
        if (setup != "unsaved")
            path = openedProject(safety);
        // The file goes away after open(), so safety still knows a path but no longer finds the
        // project behind it.
        if (setup == "deleted")
            QVERIFY(QFile::remove(path));
        if (setup == "full" || setup == "one") {
            // Ids run from "0" upwards. "full" fills the file with 10000 entries so that one more
            // is too many; "one" holds just "0", which makes "nobody" an unknown id.
            QJsonArray comments;
            for (int i = 0; i < (setup == "full" ? 10000 : 1); ++i)
                comments.append(comment(QString::number(i)));
            // Written after open(), so the expected refusals also need the call to look at the
            // file as it is now.
            QVERIFY(fixtures::writeAll(reviewFile(path), indented({{"format", "tavimor-review/1"}, {"comments", comments}})));
        }
        const QByteArray before = fixtures::readAll(reviewFile(path));

        // Attached after the setup so that signals from open() are not counted. The call itself
        // must emit changed() exactly once, refused or not, since the error text may have changed
        // too.
        QSignalSpy spy(&safety, &ProjectSafety::changed);
        QCOMPARE(call(safety), error.isEmpty());
        QCOMPARE(safety.lastErrorText(), error);
        QCOMPARE(spy.count(), 1);
        if (!error.isEmpty()) {
            QCOMPARE(fixtures::readAll(reviewFile(path)), before);
            // "full" and "one" are left out because the setup itself wrote their review file; in
            // the other refused cases the call must not have created one.
            if (setup == "unsaved" || setup == "saved" || setup == "deleted")
                QVERIFY(!QFileInfo::exists(reviewFile(path)));
        }
    }

    void firstCommentMakesTheFile()
    {
        ProjectSafety safety;
        const QString path = openedProject(safety, "content");
        QVERIFY(safety.comments().isEmpty());
        // Ten characters more than the 120 that are kept. An overlong context is cut silently,
        // unlike an overlong text, which is refused.
        const QString longContext(130, u'c');
        QVERIFY(safety.addComment("  テロップの誤字  ", "  佐藤 ", 42, 0, 0, longContext));
        QVERIFY(safety.lastErrorText().isEmpty());

        const QJsonObject file = fixtures::readJson(reviewFile(path));
        QCOMPARE(file.value("format").toString(), QString("tavimor-review/1"));
        // A first comment must not bring an approval with it; that key is expected to appear
        // through setApproval().
        QVERIFY(!file.contains("approval"));
        const QJsonArray comments = file.value("comments").toArray();
        QCOMPARE(comments.size(), 1);
        const QJsonObject entry = comments.at(0).toObject();
        const QString id = entry.value("id").toString();
        QVERIFY(!QUuid::fromString(id).isNull());
        // QUuid::fromString() also accepts the form in braces, so this second check is what pins
        // the id down to the bare one.
        QVERIFY(!id.contains('{') && !id.contains('}'));
        QCOMPARE(entry.value("text").toString(), QString("テロップの誤字"));
        QCOMPARE(entry.value("author").toString(), QString("佐藤"));
        QCOMPARE(entry.value("time").toDouble(), 42.0);
        QCOMPARE(entry.value("context").toString(), longContext.left(120));
        // Compared as a QJsonValue, because toBool() would also give false for a missing key.
        QCOMPARE(entry.value("resolved"), QJsonValue(false));
        QCOMPARE(entry.value("sourceSha256").toString().toLatin1(), sha("content"));
        QVERIFY(QDateTime::fromString(entry.value("createdAt").toString(), Qt::ISODateWithMs).isValid());
        QVERIFY(entry.value("createdAt").toString().endsWith('Z'));
        // A lock file left behind could make the next update look as if somebody else were busy.
        QVERIFY(!QFileInfo::exists(reviewFile(path) + ".lock"));

        QCOMPARE(safety.comments().size(), 1);
        QVERIFY(safety.resolveComment(id, true));
        QCOMPARE(safety.comments().at(0).toMap().value("resolved").toBool(), true);
        QVERIFY(safety.resolveComment(id, false));
        QCOMPARE(safety.comments().at(0).toMap().value("resolved").toBool(), false);
        // Without context: the overload passes an empty one.
        QVERIFY(safety.addComment("二件目", "鈴木", -1, 10, 20));
        // The time of -1 given above is accepted: the anchors refused in the table are those that
        // are not finite, not negative ones.
        QCOMPARE(safety.comments().at(1).toMap().value("context").toString(), QString());
        QCOMPARE(safety.comments().at(1).toMap().value("x").toDouble(), 10.0);
    }

    // An approval holds only for the content it was given for.
    void approvalFollowsTheContent()
    {
        // Uses a whole project instead of a bare ProjectSafety, so that save() is what tells
        // safety about new content. The reference is valid only as long as project lives.
        auto project = fixtures::newProject();
        ProjectSafety& safety = project->projectSafety();
        QCOMPARE(safety.approval(), QString("draft"));
        const QString path = freshFolder() + "/film.vstudio";
        QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "one", 0, 30)}));
        QVERIFY(project->save(path));

        QVERIFY(safety.setApproval("approved", "  山田  "));
        QCOMPARE(safety.approval(), QString("approved"));
        const QJsonObject file = fixtures::readJson(reviewFile(path));
        // The reviewer is stored with its blanks, whereas addComment() trims the author.
        QCOMPARE(file.value("reviewer").toString(), QString("  山田  "));
        QCOMPARE(file.value("sourceSha256").toString().toLatin1(), sha(fixtures::readAll(path)));

        // Saving the same content keeps it; other content turns it back to draft.
        QVERIFY(project->save());
        QCOMPARE(safety.approval(), QString("approved"));
        // The new title changes the saved bytes and with them the hash, so the approval given for
        // the old content no longer matches.
        fixtures::retitleFirstClip(*project, "two");
        QVERIFY(project->save());
        QCOMPARE(safety.approval(), QString("draft"));
        QVERIFY(safety.setApproval("changes_requested", "山田"));
        QCOMPARE(safety.approval(), QString("changes_requested"));
        // A reviewer of 130 characters is cut to 100 and accepted, while a comment's author of 101
        // is refused.
        QVERIFY(safety.setApproval("in_review", QString(130, u'r')));
        QCOMPARE(fixtures::readJson(reviewFile(path)).value("reviewer").toString(), QString(100, u'r'));
    }

    void approvalOfAFileWithoutOne()
    {
        ProjectSafety safety;
        const QString path = openedProject(safety, "content");
        // The hash matches the opened content on purpose. The draft state can then come only from
        // the approval being a number instead of a known text.
        QVERIFY(fixtures::writeAll(reviewFile(path), indented({{"format", "tavimor-review/1"},
                                                                {"sourceSha256", QString(sha("content"))},
                                                                {"approval", 5}})));
        QCOMPARE(safety.approval(), QString("draft"));
    }

    void damagedFileIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        // The text breaks off inside the array, as a file cut short while being written would.
        QTest::newRow("invalid JSON") << QByteArray("{\"format\": \"tavimor-review/1\", \"comments\": [") << false;
        QTest::newRow("another format")
            << indented({{"format", "tavimor-review/2"}, {"comments", QJsonArray{comment("a")}}}) << false;
        QTest::newRow("no format") << indented({{"comments", QJsonArray{comment("a")}}}) << false;
        QTest::newRow("an array") << QByteArray("[1, 2]") << false;
        // The padding alone is one byte over 32 MiB (33554432), so the file is too large although
        // its JSON and format are valid.
        QTest::newRow("over 32 MiB")
            << indented({{"format", "tavimor-review/1"}, {"padding", QString(33554433, u'p')}}) << false;
        QTest::newRow("a folder where the file must be") << QByteArray() << true;
    }
    void damagedFileIsNeverOverwritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        ProjectSafety safety;
        const QString path = openedProject(safety);
        if (folder)
            QVERIFY(QDir().mkpath(reviewFile(path)));
        else
            QVERIFY(fixtures::writeAll(reviewFile(path), content));

        // Reading an unusable file gives an empty draft review without an error in the return
        // value. That makes the refusals below essential: storing this empty state would wipe out
        // the content.
        QVERIFY(safety.comments().isEmpty());
        QCOMPARE(safety.approval(), QString("draft"));
        // The three calls that rewrite the file. Each must stop at the unreadable file instead of
        // starting a new one, even addComment(), which needs no existing entry.
        const QList<ReviewCall> calls = {
            add("見出し", "佐藤"),
            [](ProjectSafety& s) { return s.resolveComment("a", true); },
            [](ProjectSafety& s) { return s.setApproval("approved", "佐藤"); },
        };
        for (const ReviewCall& call : calls) {
            QVERIFY(!call(safety));
            QCOMPARE(safety.lastErrorText(), kUnreadable);
        }
        if (folder)
            QVERIFY(QFileInfo(reviewFile(path)).isDir());
        else
            QCOMPARE(fixtures::readAll(reviewFile(path)), content);
    }

    void anotherProcessHoldsTheLock()
    {
        ProjectSafety safety;
        const QString path = openedProject(safety);
        QVERIFY(safety.addComment("最初", "佐藤", 1, 0, 0));
        const QByteArray before = fixtures::readAll(reviewFile(path));

        QProcess holder;
        QByteArray reply;
        // The lock is held by a child process, as it would be by another person's program. The
        // reply is awaited so that the calls below cannot start before the lock is taken.
        QVERIFY(fixtures::startChild(holder, {"lock", reviewFile(path) + ".lock"}, &reply));
        QVERIFY(reply.startsWith("locked "));

        // The second call gets its id through comments() while the lock is held, so reading must
        // work without the lock.
        const QList<ReviewCall> calls = {
            add("二件目", "佐藤"),
            [](ProjectSafety& s) { return s.resolveComment(s.comments().at(0).toMap().value("id").toString(), true); },
            [](ProjectSafety& s) { return s.setApproval("approved", "佐藤"); },
        };
        for (const ReviewCall& call : calls) {
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!call(safety));
            QVERIFY2(clock.elapsed() < 1000, "the lock is tried once, never waited for");
            QCOMPARE(safety.lastErrorText(), kBusy);
        }
        QCOMPARE(fixtures::readAll(reviewFile(path)), before);
        QCOMPARE(safety.comments().size(), 1);

        // Closing its input is the signal for the child to end. Once it has finished the lock is
        // free, and the same kind of call succeeds without reopening the project.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(safety.addComment("二件目", "佐藤", 2, 0, 0));
        QCOMPARE(safety.comments().size(), 2);
    }

    void unknownKeysSurvive()
    {
        ProjectSafety safety;
        const QString path = openedProject(safety);
        QJsonObject first = comment("c1");
        // One foreign key sits inside a comment and another at the top level. Each update rewrites
        // the file, so it has to change the parsed object in place instead of building it anew
        // from known keys.
        first["tool"] = "annotator";
        QVERIFY(fixtures::writeAll(reviewFile(path), indented({{"format", "tavimor-review/1"},
                                                                {"comments", QJsonArray{first}},
                                                                {"extra", QJsonObject{{"by", "another tool"}}}})));
        QVERIFY(safety.addComment("見出し", "佐藤", 3, 0, 0));
        QVERIFY(safety.resolveComment("c1", true));
        QVERIFY(safety.setApproval("in_review", "佐藤"));
        const QJsonObject file = fixtures::readJson(reviewFile(path));
        QCOMPARE(file.value("extra").toObject().value("by").toString(), QString("another tool"));
        const QJsonObject kept = file.value("comments").toArray().at(0).toObject();
        QCOMPARE(kept.value("tool").toString(), QString("annotator"));
        QCOMPARE(kept.value("resolved"), QJsonValue(true));
        QCOMPARE(file.value("comments").toArray().size(), 2);
    }

    // An update that would make the file too large to read back is refused;
    // written, it would read as a review without a single comment.
    void sizeGuard_data()
    {
        // "room" is the number of bytes left below the limit before the call. The new text takes
        // 400 on its own, so 4000 are enough for the entry with its keys and 100 are not.
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("taken");
        QTest::newRow("fits below the limit") << 4000 << true;
        QTest::newRow("would pass 33554432 bytes") << 100 << false;
    }
    void sizeGuard()
    {
        QFETCH(int, room);
        QFETCH(bool, taken);
        ProjectSafety safety;
        const QString path = openedProject(safety);
        QJsonObject review{{"format", "tavimor-review/1"}, {"comments", QJsonArray{comment("c1")}}, {"padding", ""}};
        // Measured with an empty padding; after that each "p" adds exactly one byte. With a room
        // of 100 the padding is 33554332 - base long, which makes the file 33554332 bytes.
        const qsizetype base = indented(review).size();
        review["padding"] = QString(33554432 - room - base, u'p');
        const QByteArray content = indented(review);
        QCOMPARE(content.size(), 33554432 - room);
        QVERIFY(fixtures::writeAll(reviewFile(path), content));

        QCOMPARE(safety.addComment(QString(400, u'x'), "佐藤", 5, 0, 0), taken);
        // Running out of bytes reports the same text as running out of comments.
        QCOMPARE(safety.lastErrorText(), taken ? QString() : kNoTarget);
        QVERIFY(QFileInfo(reviewFile(path)).size() <= 33554432);
        // After a refusal the old comment is still readable, which it would not be had the
        // oversized file been written.
        QCOMPARE(safety.comments().size(), taken ? 2 : 1);
        if (!taken)
            QCOMPARE(fixtures::readAll(reviewFile(path)), content);
    }
};

QTEST_GUILESS_MAIN(TestReview)
#include "tst_review.moc"
