/*
 * Exercises the guard around saving a project file: a lock beside the file, a hash of the content
 * last known, and a history folder with copies of what a save is about to replace. The order it
 * expects is open or a first prepareSave, then prepareSave, the write itself and markSaved for
 * each save. prepareSave refuses when the lock is held elsewhere, when the file no longer matches
 * the known hash or when the history can't be written. Cases work on real files in their own
 * folders, and one starts a second process to hold a lock.
 */
#include "common/sessionfixture.h"
#include "media/mediastore.h"
#include "project/paths.h"
#include "studio/project.h"
#include "project/projectfixtures.h"
#include "project/jsonfile.h"
#include "workspace/projectsafety.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using Vornhelm::ProjectSafety;

namespace {

QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString historyFolder(const QString& path)
{
    return path + ".tavimor-history";
}

// Writes content to path as a save would, then tells the safety about it.
void saveBytes(ProjectSafety& safety, const QString& path, const QByteArray& content)
{
    // prepareSave must come before the write, as it takes the lock and keeps the old content.
    // markSaved must follow it: the known hash would otherwise stay the old one, and the next save
    // would look like an outside change.
    QVERIFY(safety.prepareSave(path, nullptr));
    QVERIFY(fixtures::writeAll(path, content));
    safety.markSaved(path);
}

} // namespace

class TestProjectSafety : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Qt Test runs all cases and data rows on one object, so the number keeps growing and no
    // folder name comes twice.
    int counter = 0;

    // A fresh folder per case, so that histories never mix.
    QString freshFolder()
    {
        const QString folder = dir.filePath(QString("case%1").arg(++counter));
        QDir().mkpath(folder);
        // canonicalFilePath returns an empty string for a folder that doesn't exist, so mkpath
        // comes first. Cases compare it with paths that the safety has resolved itself.
        return QFileInfo(folder).canonicalFilePath();
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
    }

    void metaObjectIsTheQmlInterface()
    {
        const QMetaObject& meta = ProjectSafety::staticMetaObject;
        QStringList properties;
        // Starting at the offset leaves out what QObject itself declares. The lists fix names,
        // argument types and order; the second addComment is the shorter signature that moc adds
        // for a default argument.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties << meta.property(i).name();
        QCOMPARE(properties,
                 QStringList({"path", "writable", "lockOwner", "versions", "comments", "approval", "lastError"}));
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(methods, QStringList({"changed()", "refresh()", "restoreCopy(QString,QString)",
                                       "addComment(QString,QString,double,double,double,QString)",
                                       "addComment(QString,QString,double,double,double)",
                                       "resolveComment(QString,bool)", "setApproval(QString,QString)"}));
    }

    void unsavedProjectIsWritable()
    {
        ProjectSafety safety;
        QVERIFY(safety.writable());
        QVERIFY(safety.lockOwner().isEmpty());
        QVERIFY(safety.currentPath().isEmpty());
        QVERIFY(safety.versions().isEmpty());
        QSignalSpy spy(&safety, &ProjectSafety::changed);
        safety.refresh();
        QCOMPARE(spy.count(), 1);
    }

    void firstSaveMakesNoHistory()
    {
        const QString path = freshFolder() + "/film.vstudio";
        ProjectSafety safety;
        // There is no file yet, so there is no old content to keep, but the lock is taken all the
        // same.
        QVERIFY(safety.prepareSave(path, nullptr));
        QVERIFY(QFileInfo::exists(path + ".tavimor-lock"));
        QVERIFY(!QFileInfo::exists(historyFolder(path)));
        QVERIFY(fixtures::writeAll(path, "one"));
        safety.markSaved(path);
        QCOMPARE(safety.currentPath(), path);
        QCOMPARE(safety.knownHash(path), sha("one"));
        QVERIFY(safety.writable());
    }

    void outsideChangeIsNeverOverwritten_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("edited by another program") << false;
        QTest::newRow("deleted since opening") << true;
    }
    void outsideChangeIsNeverOverwritten()
    {
        QFETCH(bool, deleted);
        const QString path = freshFolder() + "/film.vstudio";
        QVERIFY(fixtures::writeAll(path, "mine"));
        ProjectSafety safety;
        // The hash passed to open is that of the content the editor loaded; prepareSave compares
        // the file on disk with it.
        safety.open(path, sha("mine"));
        if (deleted)
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(fixtures::writeAll(path, "theirs"));
        // Created after open, so that only the signal of the refused save is counted.
        QSignalSpy spy(&safety, &ProjectSafety::changed);
        QString error;
        QVERIFY(!safety.prepareSave(path, &error));
        const QString text = "開いた後にファイルが外部で変更されました。上書きせず別名で保存してください。";
        QCOMPARE(error, text);
        QCOMPARE(safety.lastErrorText(), text);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!QFileInfo::exists(historyFolder(path)));
        if (!deleted)
            QCOMPARE(fixtures::readAll(path), QByteArray("theirs"));
        // The lock taken for the save stays held.
        QVERIFY(safety.writable());
    }

    void historyKeepsEachContentOnce()
    {
        const QString path = freshFolder() + "/film.vstudio";
        QVERIFY(fixtures::writeAll(path, "version 1"));
        ProjectSafety safety;
        // With an empty hash, open works it out from the file on disk, as the next check shows.
        safety.open(path, {});
        QCOMPARE(safety.knownHash(path), sha("version 1"));

        QVERIFY(safety.prepareSave(path, nullptr));
        // A copy is named after the hash of its content, so the same content leads to the same
        // file name and can't be stored twice.
        const QString copy = historyFolder(path) + "/" + sha("version 1") + ".vstudio";
        QCOMPARE(fixtures::readAll(copy), QByteArray("version 1"));
        const QJsonObject sidecar = fixtures::readJson(copy + ".json");
        // QJsonObject returns its keys sorted, hence the alphabetical list.
        QCOMPARE(sidecar.keys(), QStringList({"bytes", "createdAt", "file", "format", "sha256"}));
        QCOMPARE(sidecar.value("format").toString(), QString("tavimor-history/1"));
        QCOMPARE(sidecar.value("file").toString(), QFileInfo(copy).fileName());
        QCOMPARE(sidecar.value("sha256").toString().toLatin1(), sha("version 1"));
        QCOMPARE(sidecar.value("bytes").toInt(), 9);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(sidecar.value("createdAt").toString())
                    .hasMatch());

        // The same content again: still one copy, with its first time.
        QTest::qWait(5);
        // The wait before this makes a new time differ in its milliseconds, so an unchanged
        // sidecar proves that it was not written again.
        QVERIFY(safety.prepareSave(path, nullptr));
        QCOMPARE(fixtures::readJson(copy + ".json"), sidecar);
        // One copy and its sidecar.
        QCOMPARE(QDir(historyFolder(path)).entryList(QDir::Files).size(), 2);

        QVERIFY(fixtures::writeAll(path, "version 2"));
        safety.markSaved(path);
        // Gives the second copy a later createdAt; the list is expected newest first.
        QTest::qWait(5);
        QVERIFY(safety.prepareSave(path, nullptr));
        const QVariantList versions = safety.versions();
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions.at(0).toMap().value("sha256").toString().toLatin1(), sha("version 2"));
        QCOMPARE(versions.at(1).toMap().value("path").toString(), copy);
        QCOMPARE(versions.at(1).toMap().value("bytes").toInt(), 9);
    }

    void damagedCopyIsWrittenAfresh()
    {
        const QString path = freshFolder() + "/film.vstudio";
        QVERIFY(fixtures::writeAll(path, "content"));
        ProjectSafety safety;
        safety.open(path, {});
        QVERIFY(safety.prepareSave(path, nullptr));
        const QString copy = historyFolder(path) + "/" + sha("content") + ".vstudio";
        const QString firstTime = fixtures::readJson(copy + ".json").value("createdAt").toString();
        QVERIFY(fixtures::writeAll(copy, "damaged"));
        QVERIFY(!safety.verifyVersion(copy));
        QCOMPARE(safety.lastErrorText(), QString("選択した保存履歴の破損を検出しました。"));

        QTest::qWait(5);
        QVERIFY(safety.prepareSave(path, nullptr));
        QCOMPARE(fixtures::readAll(copy), QByteArray("content"));
        // The times have a fixed width and are all in UTC, so comparing them as text compares them
        // in time. A later one shows that the sidecar was rewritten together with the copy.
        QVERIFY(fixtures::readJson(copy + ".json").value("createdAt").toString() > firstTime);
        QVERIFY(safety.verifyVersion(copy));
        QVERIFY(safety.lastErrorText().isEmpty());
        // Another spelling of the same copy is the same version.
        QVERIFY(safety.verifyVersion(historyFolder(path) + "/../" + QFileInfo(historyFolder(path)).fileName() + "/"
                                     + QFileInfo(copy).fileName()));
        // The project file exists and is intact, but it lies outside the history and so is no
        // version.
        QVERIFY(!safety.verifyVersion(path));
        QCOMPARE(safety.lastErrorText(), QString("選択した保存履歴がありません。"));
    }

    void sidecarsThatAreNotListed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("listed");
        QTest::newRow("valid") << "valid" << true;
        QTest::newRow("folder part") << "folder" << false;
        QTest::newRow("parent part") << "parent" << false;
        QTest::newRow("missing copy") << "missing" << false;
        QTest::newRow("other format") << "format" << false;
        QTest::newRow("file not a string") << "number" << false;
        QTest::newRow("not JSON") << "broken" << false;
    }
    void sidecarsThatAreNotListed()
    {
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        const QString path = freshFolder() + "/film.vstudio";
        QVERIFY(fixtures::writeAll(path, "x"));
        ProjectSafety safety;
        safety.open(path, {});
        const QString folder = historyFolder(path);
        QVERIFY(QDir().mkpath(folder + "/sub"));
        // Copies exist both in the folder and in sub, so the row with a folder part is turned down
        // for its name and not because the file is missing.
        QVERIFY(fixtures::writeAll(folder + "/copy.vstudio", "x"));
        QVERIFY(fixtures::writeAll(folder + "/sub/copy.vstudio", "x"));
        // A sidecar that would be listed as it stands; each row spoils one thing in it, so that a
        // row failing points to one rule.
        QJsonObject sidecar{{"format", "tavimor-history/1"}, {"file", "copy.vstudio"}, {"sha256", QString(sha("x"))},
                            {"bytes", 1}, {"createdAt", "2026-03-01T09:15:02.345Z"}};
        if (kind == "folder")
            sidecar["file"] = "sub/copy.vstudio";
        if (kind == "parent")
            sidecar["file"] = "..";
        if (kind == "missing")
            sidecar["file"] = "gone.vstudio";
        if (kind == "format")
            sidecar["format"] = "tavimor-history/2";
        if (kind == "number")
            sidecar["file"] = 5;
        if (kind == "broken")
            QVERIFY(fixtures::writeAll(folder + "/copy.vstudio.json", "{\"format\":"));
        else
            QVERIFY(Studio::writeJsonFile(folder + "/copy.vstudio.json", sidecar, nullptr));
        QCOMPARE(safety.versions().size(), listed ? 1 : 0);
    }

    void restoreCopy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // An empty message stands for success; the test derives the expected return value from it.
        QTest::newRow("new file") << "good" << "";
        QTest::newRow("file url") << "url" << "";
        QTest::newRow("suffix in other case") << "upper" << "";
        QTest::newRow("existing destination") << "existing" << "復元先には新しいファイル名を指定してください。";
        QTest::newRow("empty destination") << "empty" << "復元先には新しいファイル名を指定してください。";
        QTest::newRow("other suffix") << "suffix" << "元のプロジェクトと同じ拡張子を指定してください。";
        QTest::newRow("damaged copy") << "damaged" << "履歴の破損、または復元先への書き込み失敗を検出しました。";
        QTest::newRow("not a version") << "unknown" << "選択した保存履歴がありません。";
        // Linux tells letter case apart: another spelling is another file.
        QTest::newRow("version in other letter case") << "case" << "選択した保存履歴がありません。";
    }
    void restoreCopy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString folder = freshFolder();
        const QString path = folder + "/film.vstudio";
        QVERIFY(fixtures::writeAll(path, "old content"));
        ProjectSafety safety;
        safety.open(path, {});
        QVERIFY(safety.prepareSave(path, nullptr));
        QString version = safety.versions().at(0).toMap().value("path").toString();

        // destination is the path on disk that is checked afterwards, argument the text passed in.
        // They differ only for the file URL.
        QString destination = folder + "/restored.vstudio";
        QString argument = destination;
        if (kind == "url")
            argument = QUrl::fromLocalFile(destination).toString();
        if (kind == "upper")
            argument = destination = folder + "/restored.VSTUDIO";
        if (kind == "existing")
            QVERIFY(fixtures::writeAll(destination, "keep me"));
        if (kind == "empty")
            argument = destination = QString();
        if (kind == "suffix")
            argument = destination = folder + "/restored.json";
        // Only the last letter changes and the length stays the same, so the damage shows in the
        // hash alone.
        if (kind == "damaged")
            QVERIFY(fixtures::writeAll(version, "old contenT"));
        if (kind == "unknown")
            version = path;
        if (kind == "case")
            version = version.toUpper();

        QSignalSpy spy(&safety, &ProjectSafety::changed);
        const bool restored = safety.restoreCopy(version, argument);
        // One signal whether the restore worked or failed, as lastError changes with both.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(safety.lastErrorText(), message);
        QCOMPARE(restored, message.isEmpty());
        // A failed restore must leave nothing behind: an existing file keeps its content, and a
        // new one must not appear.
        if (restored)
            QCOMPARE(fixtures::readAll(destination), QByteArray("old content"));
        else if (kind == "existing")
            QCOMPARE(fixtures::readAll(destination), QByteArray("keep me"));
        else if (!destination.isEmpty())
            QVERIFY(!QFileInfo::exists(destination));
    }

    void historyFailuresStopTheSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("history folder blocked") << "blocked" << "保存履歴のフォルダーを作れません。";
        QTest::newRow("content changed while copying") << "changed" << "保存中に元のファイルが変更されました。";
    }
    void historyFailuresStopTheSave()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = freshFolder() + "/film.vstudio";
        QVERIFY(fixtures::writeAll(path, "content"));
        ProjectSafety safety;
        QString error;
        if (kind == "blocked") {
            // A plain file with the folder's name makes it impossible to create the folder.
            QVERIFY(fixtures::writeAll(historyFolder(path), "in the way"));
            safety.open(path, {});
            QVERIFY(!safety.prepareSave(path, &error));
        } else {
            // Called directly with a hash that does not fit the file, which is what a change
            // between the check and the copy would look like. No half-made copy may stay in the
            // history.
            QVERIFY(!safety.snapshotToHistory(path, sha("other content"), &error));
            QVERIFY(QDir(historyFolder(path)).entryList(QDir::Files).isEmpty());
        }
        QCOMPARE(error, message);
        QCOMPARE(safety.lastErrorText(), message);
        QCOMPARE(fixtures::readAll(path), QByteArray("content"));
    }

    void releaseRules()
    {
        const QString folder = freshFolder();
        const QString a = folder + "/a.vstudio";
        const QString b = folder + "/b.vstudio";
        ProjectSafety safety;
        // After this a is the current path with a known hash, while b is merely locked.
        saveBytes(safety, a, "a");
        QVERIFY(safety.acquireLock(b));
        QCOMPARE(safety.lockCount(), size_t(2));

        QSignalSpy spy(&safety, &ProjectSafety::changed);
        // An empty path releases nothing and so sends no signal.
        safety.release(QString());
        QCOMPARE(spy.count(), 0);
        safety.release(b);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!QFileInfo::exists(b + ".tavimor-lock"));
        QCOMPARE(safety.currentPath(), a);
        // Another spelling of the current path still finds its lock; releasing the current file
        // also clears the current path.
        safety.release(folder + "/./a.vstudio");
        QVERIFY(safety.currentPath().isEmpty());
        QVERIFY(!QFileInfo::exists(a + ".tavimor-lock"));

        QVERIFY(safety.acquireLock(a));
        // Fails on purpose to leave an error text, which releaseAll must keep while it drops the
        // locks and the known hashes.
        QVERIFY(!safety.restoreCopy(folder + "/no-such-version", folder + "/copy.vstudio"));
        const QString error = safety.lastErrorText();
        QVERIFY(!error.isEmpty());
        safety.releaseAll();
        QCOMPARE(safety.lastErrorText(), error);
        QCOMPARE(safety.lockCount(), size_t(0));
        QCOMPARE(safety.knownHashCount(), 0);
        QVERIFY(!QFileInfo::exists(a + ".tavimor-lock"));
    }

    void twoSpellingsShareOneLock()
    {
        const QString folder = freshFolder();
        QVERIFY(QDir().mkpath(folder + "/sub"));
        // A symbolic link gives the folder a second name. Opening through sub/.. and saving
        // through the link must both resolve to the plain path; otherwise the safety would hold
        // two locks and two hashes for one file.
        QVERIFY(QFile::link(folder, folder + "-link"));
        const QString path = folder + "/film.vstudio";
        QVERIFY(fixtures::writeAll(path, "content"));
        ProjectSafety safety;
        safety.open(folder + "/sub/../film.vstudio", {});
        QVERIFY(safety.prepareSave(folder + "-link/film.vstudio", nullptr));
        QCOMPARE(safety.lockCount(), size_t(1));
        QCOMPARE(safety.knownHashCount(), 1);
        QCOMPARE(safety.currentPath(), path);
    }

    void lockInAMissingFolderIsReadOnly()
    {
        ProjectSafety safety;
        // The lock file can't be created where its folder is missing. No other process can be
        // named as its holder, so lockOwner gives a general text.
        safety.open(freshFolder() + "/missing/film.vstudio", {});
        QVERIFY(!safety.writable());
        QCOMPARE(safety.lockOwner(), QString("別の編集者、または書き込み権限のない場所"));
        QString error;
        QVERIFY(!safety.prepareSave(safety.currentPath(), &error));
        QCOMPARE(error, QString("別の編集者が使用中か、保存先に書き込めません。別名で保存してください。"));
    }

    // A second editor process holds the lock: this one works read-only and saves
    // only under another name; once the holder has died, its lock is taken over.
    void lockAcrossProcesses()
    {
        const QString folder = freshFolder();
        const QString path = folder + "/film.vstudio";
        {
            // The inner block ends the project, and with it its hold on the file, before the child
            // process asks for the lock.
            Studio::Project maker(std::make_shared<Studio::MediaStore>());
            QVERIFY(fixtures::addClips(maker, {fixtures::textClip(maker, "0", 0, 30)}));
            QVERIFY(maker.save(path));
        }
        QProcess holder;
        QByteArray reply;
        QVERIFY(fixtures::startChild(holder, {"hold", path}, &reply));
        // The child answers only once it has the lock, so the open below can't get there first.
        QCOMPARE(reply, "locked " + QByteArray::number(holder.processId()));

        ProjectSafety safety;
        safety.open(path, {});
        QVERIFY(!safety.writable());
        // The holder is shown as program @ host (process id), so a user can tell who has the file
        // open.
        QCOMPARE(safety.lockOwner(), QString("%1 @ %2 (%3)")
                                         .arg(QFileInfo(QStringLiteral(STUDIO_EDITOR_CHILD)).fileName(),
                                              QSysInfo::machineHostName())
                                         .arg(holder.processId()));
        QString error;
        QVERIFY(!safety.prepareSave(path, &error));
        QCOMPARE(error, QString("別の編集者が使用中か、保存先に書き込めません。別名で保存してください。"));

        {
            // The same situation through Project: it loads, can't save in place, and becomes
            // writable once it saves under another name, because it then holds the lock of the
            // copy.
            Studio::Project project(std::make_shared<Studio::MediaStore>());
            QVERIFY(project.load(path));
            QCOMPARE(project.messageText(), QString("読み取り用で開きました。編集結果は別名で保存してください。"));
            QVERIFY(!project.save());
            QCOMPARE(project.messageText(), QString("別の編集者が使用中か、保存先に書き込めません。別名で保存してください。"));
            QVERIFY(project.save(folder + "/copy.vstudio"));
            QCOMPARE(project.messageText(), QString("保存しました"));
            QVERIFY(project.projectSafety().writable());
        }
        // The project that ended above never owned this lock and must not have removed it.
        QVERIFY(QFileInfo::exists(path + ".tavimor-lock"));
        QCOMPARE(holder.state(), QProcess::Running);

        holder.kill();
        // A killed process has no chance to give its lock back, and waiting for it makes sure its
        // process id is really gone before the lock is tried again.
        QVERIFY(holder.waitForFinished(5000));
        // No new open is needed: prepareSave tries again for the lock that open could not get.
        QVERIFY(safety.prepareSave(path, nullptr));
        QVERIFY(safety.writable());
        QVERIFY(safety.lockOwner().isEmpty());
    }

    void writeJsonFileIsAllOrNothing()
    {
        const QString folder = freshFolder();
        const QString path = folder + "/data.json";
        QString error;
        QVERIFY(Studio::writeJsonFile(path, QJsonObject{{"b", 1}, {"a", "文字"}}, &error));
        // Keys are sorted, the indent is four spaces, the text ends with a line break and
        // characters beyond ASCII stay readable as UTF-8.
        QCOMPARE(fixtures::readAll(path), QByteArray("{\n    \"a\": \"文字\",\n    \"b\": 1\n}\n"));
        // A folder already bears the target's name, so the write can't succeed; it must report an
        // error and leave the folder in place.
        QVERIFY(QDir().mkpath(folder + "/taken.json"));
        QVERIFY(!Studio::writeJsonFile(folder + "/taken.json", QJsonObject{{"a", 1}}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(folder + "/taken.json").isDir());
    }
};

QTEST_GUILESS_MAIN(TestProjectSafety)
#include "tst_projectsafety.moc"
