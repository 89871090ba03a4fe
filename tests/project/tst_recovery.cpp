/*
 * Checks how unsaved edits survive an editor that goes away: when autosaves are written, which
 * leftovers are offered, and what restoring, saving or discarding removes. Cases call
 * saveRecovery() themselves instead of waiting for the timer, then look at the files on disk. The
 * autosaves in the recovery folder are named by recovery id, with a lock of the same id beside
 * them while the editor lives. Leftovers are either faked by leaveAutosave() or made by child
 * processes that are killed. The recovery folder is emptied before each case, but the temporary
 * folder for project files is shared, so cases must keep to different paths in it.
 */
#include "common/sessionfixture.h"
#include "project/paths.h"
#include "studio/project.h"
#include "project/projectfixtures.h"
#include "project/workflowfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Studio;
using fixtures::newProject;

namespace {

// 32 × 1024 × 1024 bytes. The listing case pads a valid autosave to one byte more than this, so
// that size is the one thing wrong with it.
constexpr qint64 kLimit = 33554432;

QString recoveryFolder()
{
    return workflowFolder() + "/recovery";
}

// The id is a project's recoveryId(), which also names its lock, or any made-up id for a faked
// leftover.
QString autosaveOf(const QString& id)
{
    return recoveryFolder() + "/" + id + ".vstudio.autosave";
}

// An autosave left by an editor that is gone: a valid document with the two
// recovery members, and no lock.
QString leaveAutosave(const QString& id, const QString& name, const QString& original, int minutesAgo = 0)
{
    // A real project supplies the document, so it has the members that validation asks for. The
    // maker has no edits and goes before the file is written, so it adds no autosave of its own to
    // the listing.
    auto maker = newProject();
    QJsonObject doc = maker->editSession().document();
    maker.reset();
    doc["name"] = name;
    doc["recoveryOriginalPath"] = original;
    // This holds the present time whatever minutesAgo says. Only the file time below is moved
    // back, and the listing case expects the shown time to follow the file time.
    doc["recoveryUpdated"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QString path = autosaveOf(id);
    fixtures::writeAll(path, QJsonDocument(doc).toJson());
    QFile file(path);
    // Setting a file time needs an open file. ReadWrite opens it without cutting its content;
    // WriteOnly alone would empty the autosave just written.
    file.open(QIODevice::ReadWrite);
    // Minutes become negative seconds: 30 minutes ago is addSecs(-1800). Cases that compare the
    // order of several leftovers need clearly different ages here.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime);
    return path;
}

// Keeps the order of recoveries(), so callers can check the sorting along with the content.
QStringList listedFiles(Project& p)
{
    QStringList files;
    const QVariantList entries = p.recoveries();
    for (const QVariant& entry : entries)
        files << entry.toMap().value("file").toString();
    return files;
}

// Saves a project with one text clip, which gives retitleFirstClip() something to change after
// loading. The folder of the path must exist already. A failed QVERIFY in here marks the case as
// failed but returns from this helper alone; the caller goes on to its next line.
void saveSample(const QString& path)
{
    auto maker = newProject();
    QVERIFY(fixtures::addClips(*maker, {fixtures::textClip(*maker, "0", 0, 30)}));
    QVERIFY(maker->save(path));
}

// Searches depth first through childItems(), the visual tree, since the items a view makes from
// its delegate are found there and need not be QObject children. Returns the first match, or null,
// also for a null root.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before each one and
// initTestCase() once at the start. A slot ending in _data is not a case itself; it fills the rows
// for the case of the same name.
class TestRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Builds a path and creates nothing. Cases that use a subfolder make it with mkpath() first.
    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    // If a check fails here, Qt Test runs none of the cases, so they may rely on a usable
    // temporary folder.
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
    }

    // Every case starts from an empty recovery folder, as after a clean shutdown.
    void init() { QDir(recoveryFolder()).removeRecursively(); }

    // saveRecovery() returns true both when it wrote and when there was nothing to write, so each
    // step has to look for the file as well.
    void autosaveOnlyAfterChanges()
    {
        auto p = newProject();
        QCOMPARE(p->projectFiles().autosaveTimer().interval(), 30000);
        QVERIFY(p->projectFiles().autosaveTimer().isActive());
        // The lock is there from the start, before anything has been autosaved. That is how other
        // editors can tell this one is alive.
        QVERIFY(QFileInfo::exists(recoveryFolder() + "/" + p->projectFiles().recoveryId() + ".lock"));
        const QString own = autosaveOf(p->projectFiles().recoveryId());

        // A project without edits: the call succeeds and leaves no file.
        QVERIFY(p->saveRecovery());
        QVERIFY(!QFileInfo::exists(own));

        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "一", 0, 30)}));
        QVERIFY(p->saveRecovery());
        QVERIFY(QFileInfo::exists(own));
        const QJsonObject autosave = fixtures::readJson(own);
        QCOMPARE(autosave.value("recoveryOriginalPath").toString(), QString(""));
        // toString() gives an empty string for a missing member too, so the comparison above would
        // pass without the member. isString() proves that it was written, even for a project that
        // has no file yet.
        QVERIFY(autosave.value("recoveryOriginalPath").isString());
        // UTC to the second with a closing Z. Milliseconds or an offset such as +09:00 would fail
        // the match.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(autosave.value("recoveryUpdated").toString())
                    .hasMatch());
        // With the two recovery members taken out, the autosave must equal the document exactly:
        // nothing else added, nothing lost.
        QJsonObject plain = autosave;
        plain.remove("recoveryOriginalPath");
        plain.remove("recoveryUpdated");
        QCOMPARE(plain, p->editSession().document());

        // Unchanged since: the next ticks write nothing.
        QVERIFY(QFile::remove(own));
        // The project is still unsaved at this point. What counts is whether it changed since the
        // last autosave, and as the file was just removed, a needless write would show.
        QVERIFY(p->saveRecovery());
        QVERIFY(!QFileInfo::exists(own));

        // A further edit makes the next call write again, with the new text.
        fixtures::retitleFirstClip(*p, "二");
        QVERIFY(p->saveRecovery());
        QCOMPARE(fixtures::firstClipText(fixtures::readJson(own)), QString("二"));
    }

    // Removing the folder takes the project's lock with it. The next autosave has to make the
    // folder again instead of failing for the rest of the session.
    void recoveryFolderRemovedWhileRunning()
    {
        auto p = newProject();
        QVERIFY(QDir(recoveryFolder()).removeRecursively());
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "一", 0, 30)}));
        QVERIFY(p->saveRecovery());
        QVERIFY(QFileInfo::exists(autosaveOf(p->projectFiles().recoveryId())));
    }

    // A project with a file of its own gets two autosaves from one call: one beside the file,
    // named film.vstudio.autosave, and one in the recovery folder.
    void ownProjectGetsAutosaveBeside()
    {
        const QString path = file("beside/film.vstudio");
        QVERIFY(QDir().mkpath(file("beside")));
        auto p = newProject();
        QVERIFY(p->save(path));
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "一", 0, 30)}));
        QVERIFY(p->saveRecovery());
        // The copy beside the project equals the plain document, without the recovery members. The
        // copy in the recovery folder has them, and its original path leads back to the project
        // file.
        QCOMPARE(fixtures::readJson(path + ".autosave"), p->editSession().document());
        QCOMPARE(fixtures::readJson(autosaveOf(p->projectFiles().recoveryId())).value("recoveryOriginalPath").toString(), path);

        // A clean destruction removes the own autosave; a dirty one keeps it.
        const QString own = autosaveOf(p->projectFiles().recoveryId());
        // Saving already removes both copies while the project is still open, since the file now
        // holds the same content.
        QVERIFY(p->save());
        QVERIFY(!QFileInfo::exists(path + ".autosave"));
        QVERIFY(!QFileInfo::exists(own));
        // The new title is autosaved but not saved, so the project is dirty when it is destroyed
        // and its autosave has to stay for a later listing.
        fixtures::retitleFirstClip(*p, "二");
        QVERIFY(p->saveRecovery());
        p.reset();
        QVERIFY(QFileInfo::exists(own));
    }

    // While another process holds the project file, this editor opens it for reading. Its edits
    // still go to the recovery folder, but the place beside the file belongs to the editor that
    // holds it.
    void readOnlyProjectGetsNoAutosaveBeside()
    {
        const QString path = file("readonly/film.vstudio");
        QVERIFY(QDir().mkpath(file("readonly")));
        saveSample(path);
        QProcess holder;
        QByteArray reply;
        // The child answers "locked " once it holds the file. Loading before that answer could
        // open the project for writing and test nothing.
        QVERIFY(fixtures::startChild(holder, {"hold", path}, &reply));
        QVERIFY(reply.startsWith("locked "));

        auto p = newProject();
        QVERIFY(p->load(path));
        QCOMPARE(p->messageText(), QString("読み取り用で開きました。編集結果は別名で保存してください。"));
        fixtures::retitleFirstClip(*p, "変更");
        QVERIFY(p->saveRecovery());
        QVERIFY(QFileInfo::exists(autosaveOf(p->projectFiles().recoveryId())));
        QVERIFY(!QFileInfo::exists(path + ".autosave"));

        // Closing its input tells the child to finish. Exit code 0 shows that it held on until
        // then and left in an orderly way.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(holder.exitCode(), 0);
    }

    // Nine files are laid out that are autosaves or resemble one, and two are offered. Left out
    // are cut-off JSON, a wrong schemaVersion, an oversized file, two files with other endings,
    // the autosave of a running editor and the project's own.
    void listingOffersOnlyWhatCanBeRestored()
    {
        QVERIFY(QDir().mkpath(recoveryFolder()));
        const QString older = leaveAutosave("11111111-1111-4111-8111-111111111111", "古い", "/work/film.vstudio", 30);
        const QString newer = leaveAutosave("22222222-2222-4222-8222-222222222222", "新しい", "", 5);
        // The JSON stops in the middle of the object, as after a write that was cut short.
        QVERIFY(fixtures::writeAll(recoveryFolder() + "/broken.vstudio.autosave", "{ \"schemaVersion\": 1,"));
        QJsonObject invalid = fixtures::readJson(older);
        // Everything else is copied from the valid autosave, so the schema number alone is the
        // reason for leaving this one out.
        invalid["schemaVersion"] = 2;
        QVERIFY(fixtures::writeAll(recoveryFolder() + "/invalid.vstudio.autosave", QJsonDocument(invalid).toJson()));
        QByteArray oversized = fixtures::readAll(older);
        // JSON allows spaces after the closing brace, so the padded file still parses. For an
        // autosave of 2000 bytes, 33552433 spaces are added, which gives 33554433 bytes, one over
        // the limit.
        oversized.append(QByteArray(kLimit + 1 - oversized.size(), ' '));
        QVERIFY(fixtures::writeAll(recoveryFolder() + "/oversized.vstudio.autosave", oversized));
        // The content is valid in both copies; it is the names, not ending in .vstudio.autosave,
        // that keep them out.
        QVERIFY(QFile::copy(older, recoveryFolder() + "/other.autosave"));
        QVERIFY(QFile::copy(older, recoveryFolder() + "/notes.txt"));

        // A second project in this same process stands for another running editor. Its lock must
        // keep its autosave out of the listing of p.
        auto running = newProject();
        QVERIFY(fixtures::addClips(*running, {fixtures::textClip(*running, "実行中", 0, 30)}));
        QVERIFY(running->saveRecovery());
        const QString runningFile = autosaveOf(running->projectFiles().recoveryId());

        auto p = newProject();
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "自分", 0, 30)}));
        QVERIFY(p->saveRecovery());

        const QVariantList entries = p->recoveries();
        QCOMPARE(entries.size(), 2);
        const QVariantMap first = entries.at(0).toMap();
        // QVariantMap sorts its keys, so they are compared in alphabetical order. A member added
        // to the entries makes this fail until the list is extended.
        QCOMPARE(first.keys(), QStringList({"file", "name", "original", "updated"}));
        QCOMPARE(first.value("file").toString(), newer);
        QCOMPARE(first.value("name").toString(), QString("新しい"));
        QCOMPARE(first.value("original").toString(), QString(""));
        // The shown time is the file's modification time in local time, cut to the minute, and not
        // the recoveryUpdated member.
        QCOMPARE(first.value("updated").toString(),
                 QFileInfo(newer).lastModified().toString("yyyy/MM/dd HH:mm"));
        QCOMPARE(entries.at(1).toMap().value("file").toString(), older);
        QCOMPARE(entries.at(1).toMap().value("original").toString(), QString("/work/film.vstudio"));
        // Looking took the gone editors' locks only for the moment of looking.
        QVERIFY(!QFileInfo::exists(recoveryFolder() + "/11111111-1111-4111-8111-111111111111.lock"));
        QVERIFY(QFileInfo::exists(recoveryFolder() + "/" + running->projectFiles().recoveryId() + ".lock"));

        // An editor that goes away with unsaved edits leaves its autosave behind.
        running.reset();
        // The autosave of the destroyed project was written a moment ago, so it comes ahead of
        // those aged 5 and 30 minutes. The project's own autosave stays out as before.
        QCOMPARE(listedFiles(*p), QStringList({runningFile, newer, older}));
    }

    // Loading over unsaved changes first writes them as an autosave, then gives the editor a new
    // recovery id. From then on the old id counts as left behind, although the same editor is
    // still running.
    void replacedProjectBecomesRecovery()
    {
        const QString first = file("replaced/first.vstudio");
        const QString second = file("replaced/second.vstudio");
        QVERIFY(QDir().mkpath(file("replaced")));
        saveSample(first);
        saveSample(second);
        auto p = newProject();
        QVERIFY(p->load(first));
        // Has to be read before the second load, which replaces it.
        const QString firstId = p->projectFiles().recoveryId();
        fixtures::retitleFirstClip(*p, "未保存の変更");
        QVERIFY(p->load(second));
        QVERIFY(p->projectFiles().recoveryId() != firstId);

        const QVariantList entries = p->recoveries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).toMap().value("file").toString(), autosaveOf(firstId));
        // The listed name is that of the project file without its ending.
        QCOMPARE(entries.at(0).toMap().value("name").toString(), QString("first"));
        QCOMPARE(entries.at(0).toMap().value("original").toString(), first);
    }

    // A restored autosave stays on disk until the work is saved under a name. If this editor went
    // away too before that, the leftover could still be restored.
    void restoreThenSaveCleansUp()
    {
        QVERIFY(QDir().mkpath(recoveryFolder()));
        const QString id = "33333333-3333-4333-8333-333333333333";
        const QString crashed = leaveAutosave(id, "前回", "");
        const QString elsewhere = file("elsewhere.vstudio.autosave");
        QVERIFY(QFile::copy(crashed, elsewhere));

        auto p = newProject();
        // The copy has valid content and a fitting name; it is refused for lying outside the
        // recovery folder. The refusal leaves the project unchanged and not dirty.
        QVERIFY(!p->restoreRecovery(elsewhere));
        QVERIFY(!p->isDirty());
        QVERIFY(p->restoreRecovery(crashed));
        QCOMPARE(p->messageText(), QString("自動保存から復元しました。「名前を付けて保存」で保存してください"));
        QVERIFY(p->isDirty());
        QVERIFY(p->filePathText().isEmpty());
        // The document is named after the id in the autosave's file name, not after the name
        // stored inside it.
        QCOMPARE(p->editSession().document().value("name").toString(), id);
        // The recovery members belong to the autosave and must not get into the document, or the
        // next save would put them into the project file.
        QVERIFY(!p->editSession().document().contains("recoveryOriginalPath"));
        QCOMPARE(p->projectFiles().restoredAutosavePath(), crashed);
        QCOMPARE(listedFiles(*p), QStringList({crashed}));

        // Now two autosaves exist for the same work: the restored one and the one under this
        // editor's own id.
        QVERIFY(p->saveRecovery());
        const QString own = autosaveOf(p->projectFiles().recoveryId());
        QVERIFY(QFileInfo::exists(own));
        // The first save under a name removes both autosaves and forgets the restored path, so
        // nothing is offered that has already been saved.
        QVERIFY(p->save(file("restored.vstudio")));
        QVERIFY(!QFileInfo::exists(crashed));
        QVERIFY(!QFileInfo::exists(own));
        QVERIFY(p->projectFiles().restoredAutosavePath().isEmpty());
        QVERIFY(listedFiles(*p).isEmpty());
    }

    // Discarding deletes a file at a path handed in from outside, so it has to check the path
    // against the listing. The copy elsewhere differs from the listed autosave in its place and
    // file name and must survive.
    void discardRemovesOnlyListedFiles()
    {
        QVERIFY(QDir().mkpath(recoveryFolder()));
        const QString crashed = leaveAutosave("44444444-4444-4444-8444-444444444444", "消す", "");
        const QString elsewhere = file("keep.vstudio.autosave");
        QVERIFY(QFile::copy(crashed, elsewhere));
        auto p = newProject();
        p->discardRecovery(elsewhere);
        QVERIFY(QFileInfo::exists(elsewhere));
        p->discardRecovery(crashed);
        QVERIFY(!QFileInfo::exists(crashed));
        QVERIFY(p->recoveries().isEmpty());
    }

    // Replacing a project depends on its autosave. If that cannot be written, load() and
    // newProject() must both leave the document, its recovery id and its dirty state as they were,
    // or the edits would be lost.
    void failedAutosaveRefusesReplacement()
    {
        const QString path = file("blocked.vstudio");
        saveSample(path);
        auto p = newProject();
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "守る", 0, 30)}));
        // Something in the way of the autosave: it cannot be written.
        QVERIFY(QDir().mkpath(autosaveOf(p->projectFiles().recoveryId())));
        // Document and id are noted before the attempts, to be compared after each refusal.
        const QJsonObject document = p->editSession().document();
        const QString id = p->projectFiles().recoveryId();

        // The file to load is a valid sample, so the refusal comes from the failed autosave and
        // not from the file.
        QVERIFY(!p->load(path));
        QCOMPARE(p->messageText(), QString("変更前のプロジェクトの復旧データを保存できません。"));
        QCOMPARE(p->editSession().document(), document);
        QCOMPARE(p->projectFiles().recoveryId(), id);
        QVERIFY(p->isDirty());

        // newProject() gives no result to check here, so its refusal shows in the message, worded
        // differently from that of load(), and in the unchanged document.
        p->newProject();
        QCOMPARE(p->messageText(), QString("自動保存に失敗しました。保存先の空き容量を確認してください"));
        QCOMPARE(p->editSession().document(), document);
        // The obstacle is a folder, so it takes a recursive folder removal; QFile::remove() would
        // not delete it.
        QVERIFY(QDir(autosaveOf(id)).removeRecursively());
    }

    // The rows cover three situations. An existing path has its links and ".." resolved. A new
    // file in an existing folder has its folder resolved and its name added. With the folder
    // missing too, the path is only tidied as text.
    void canonicalPaths_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QVERIFY(QDir().mkpath(file("canon/real/sub")));
        QVERIFY(fixtures::writeAll(file("canon/real/film.vstudio"), "x"));
        QVERIFY(QFile::link(file("canon/real"), file("canon/link")));
        // The temporary folder may itself lie behind a link, so the expected paths start from the
        // resolved folder and not from file().
        const QString real = QFileInfo(file("canon/real")).canonicalFilePath();
        QTest::newRow("existing with ..") << file("canon/real/sub/../film.vstudio") << real + "/film.vstudio";
        QTest::newRow("existing through a link") << file("canon/link/film.vstudio") << real + "/film.vstudio";
        QTest::newRow("existing folder") << file("canon/link/sub/") << real + "/sub";
        // QFileInfo::canonicalFilePath() returns an empty string for a file that does not exist. A
        // save under a new name still needs a usable path, here canon/real/new.vstudio.
        QTest::newRow("new file in a linked folder") << file("canon/link/new.vstudio") << real + "/new.vstudio";
        // There is nothing on disk to resolve, so canon/none/../none/new.vstudio becomes
        // canon/none/new.vstudio.
        QTest::newRow("new file, folder missing too")
            << file("canon/none/../none/new.vstudio") << QDir::cleanPath(file("canon/none")) + "/new.vstudio";
        // The name comes back as it was typed and must not take on the letter case of the similar
        // film.vstudio beside it.
        QTest::newRow("letter case kept") << file("canon/real/FILM.vstudio") << real + "/FILM.vstudio";
    }
    // The function called here is the project's own free function, not the QFileInfo method used
    // for the expected values.
    void canonicalPaths()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(canonicalFilePath(input), expected);
    }

    // Another editor process: alive, its autosave is not ours to offer; once it
    // is killed, its autosave is listed first and can be restored.
    void crashedEditorIsOfferedAndRestored()
    {
        auto p = newProject();
        QProcess editor;
        QByteArray reply;
        QVERIFY(fixtures::startChild(editor, {"crash", "クラッシュ前の字幕"}, &reply));
        QVERIFY(reply.startsWith("autosaved "));
        // The answer is "autosaved " followed by the child's recovery id; the id starts after
        // those 10 characters.
        const QString theirs = autosaveOf(QString::fromLatin1(reply.mid(10)));
        QVERIFY(QFileInfo::exists(theirs));
        QVERIFY(!listedFiles(*p).contains(theirs));

        // An older leftover gives the listing something to sort behind the crashed editor's
        // autosave.
        leaveAutosave("55555555-5555-4555-8555-555555555555", "古い", "", 60);
        editor.kill();
        // On Unix an ended child keeps its process id until it has been waited for, and a check
        // for a living owner would still find it. The listing below has to come after this wait.
        QVERIFY(editor.waitForFinished(5000));

        const QStringList listed = listedFiles(*p);
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.first(), theirs);
        QVERIFY(p->restoreRecovery(theirs));
        QCOMPARE(fixtures::firstClipText(p->editSession().document()), QString("クラッシュ前の字幕"));
        QVERIFY(p->isDirty());
    }

    // An editor killed before it ever autosaved leaves only its lock; the next
    // listing removes it. A living editor's lock, and a lock with an autosave
    // beside it, stay.
    void abandonedLocksAreRemoved()
    {
        auto p = newProject();
        QProcess living;
        QProcess killed;
        QByteArray livingReply;
        QByteArray killedReply;
        QVERIFY(fixtures::startChild(living, {"idle", "-"}, &livingReply));
        QVERIFY(fixtures::startChild(killed, {"idle", "-"}, &killedReply));
        // The answer is "started " followed by the recovery id, which begins after 8 characters.
        QVERIFY(livingReply.startsWith("started ") && killedReply.startsWith("started "));
        const QString livingLock = recoveryFolder() + "/" + QString::fromLatin1(livingReply.mid(8)) + ".lock";
        const QString killedLock = recoveryFolder() + "/" + QString::fromLatin1(killedReply.mid(8)) + ".lock";
        const QString ownLock = recoveryFolder() + "/" + p->projectFiles().recoveryId() + ".lock";
        // All three locks must be there first; otherwise finding one gone at the end would prove
        // nothing.
        QVERIFY(QFileInfo::exists(livingLock) && QFileInfo::exists(killedLock) && QFileInfo::exists(ownLock));

        killed.kill();
        QVERIFY(killed.waitForFinished(5000));
        // The killed child left its lock behind, so it is the listing further down that removes
        // it.
        QVERIFY(QFileInfo::exists(killedLock));
        // A thousand editors that died the same way.
        const QByteArray deadOwner = "999999\nVornhelmStudio\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        // Each lock has the owner's process id, program and host on a line of its own. Naming this
        // machine as the host matters: whether an owner on another machine still runs cannot be
        // looked up from here.
        for (int i = 0; i < 1000; ++i) {
            // The counter is padded with zeros to 12 digits, so round 7 gives a name ending in
            // -000000000007.lock.
            const QString lock = recoveryFolder() + QString("/00000000-0000-4000-8000-%1.lock").arg(i, 12, 10, QChar('0'));
            QVERIFY(fixtures::writeAll(lock, deadOwner));
        }

        // None of these editors has autosaved anything, so the list is empty. The same call is
        // what clears away the 1001 abandoned locks.
        QVERIFY(listedFiles(*p).isEmpty());
        const QStringList left = QDir(recoveryFolder()).entryList({"*.lock"}, QDir::Files);
        // Of 1003 locks, two are left: that of the living child and that of this project.
        QCOMPARE(left.size(), 2);
        QVERIFY(!QFileInfo::exists(killedLock));
        QVERIFY(QFileInfo::exists(livingLock));
        QVERIFY(QFileInfo::exists(ownLock));
        living.closeWriteChannel();
        QVERIFY(living.waitForFinished(5000));
    }

    // An autosaver killed at random moments leaves whole autosaves only.
    void killedAutosaverNeverTearsAutosaves()
    {
        const QString path = file("killauto/film.vstudio");
        QVERIFY(QDir().mkpath(file("killauto")));
        saveSample(path);
        // The seed goes into the failure messages, so the same series of waiting times can be run
        // again. The moment at which a kill hits the child still varies.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        auto p = newProject();
        for (int kill = 0; kill < 30; ++kill) {
            QProcess child;
            QByteArray reply;
            QVERIFY(fixtures::startChild(child, {"autosave-loop", path}, &reply));
            QVERIFY(reply.startsWith("autosaving "));
            // The id follows the 11 characters of "autosaving ".
            const QString autosave = autosaveOf(QString::fromLatin1(reply.mid(11)));
            // Waits 0 to 29 ms, so that over 30 rounds the kills fall at different points of the
            // child's write loop.
            QTest::qWait(int(random.bounded(30)));
            child.kill();
            QVERIFY(child.waitForFinished(5000));

            const QString context = QString("kill %1, seed %2").arg(kill).arg(seed);
            // The child writes both copies, in the recovery folder and beside the project, and
            // each must be whole by itself.
            for (const QString& written : {autosave, path + ".autosave"}) {
                QJsonParseError error;
                const QJsonDocument parsed = QJsonDocument::fromJson(fixtures::readAll(written), &error);
                QVERIFY2(error.error == QJsonParseError::NoError && parsed.isObject(), qPrintable(context));
                QVERIFY2(Project::validate(parsed.object(), nullptr), qPrintable(context));
                const QString text = fixtures::firstClipText(parsed.object());
                // The child's text tells which round wrote it: the number, a space, then as many x
                // as the number modulo 997. Round 1000 gives "1000 xxx". As the length changes
                // from round to round, a file mixed from two writes does not pass even if it
                // happens to parse.
                const int round = text.section(' ', 0, 0).toInt();
                QCOMPARE(text, QString::number(round) + ' ' + QString(round % 997, 'x'));
            }
            QCOMPARE(fixtures::readJson(autosave).value("recoveryOriginalPath").toString(), path);
            QVERIFY2(listedFiles(*p).contains(autosave), qPrintable(context));
            // Clears this child's autosave away, which also shows that a killed autosaver's file
            // can be discarded like any other.
            p->discardRecovery(autosave);
            QVERIFY(!QFileInfo::exists(autosave));
        }
    }

    void dialogRestoresAndDiscards()
    {
        QVERIFY(QDir().mkpath(recoveryFolder()));
        const QString first = leaveAutosave("66666666-6666-4666-8666-666666666666", "一つ目", "", 10);
        auto p = newProject();
        QQmlEngine engine;
        // The dialog reaches the project under the name "studio". The project is declared before
        // the engine and the window, so it is destroyed after them and the QML side does not
        // outlive it.
        engine.rootContext()->setContextProperty("studio", p.get());
        QQmlComponent component(&engine);
        // The host window exists only as this text. Its made-up URL lies in the folder of the QML
        // files, and QML looks for unknown types beside the document, so RecoveryDialog is found
        // there.
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "ApplicationWindow { width: 900; height: 600; visible: true\n"
                          "    property alias dialog: recovery\n    RecoveryDialog { id: recovery } }",
                          QUrl("qrc:/qml/RecoveryDialogHost.qml"));
        std::unique_ptr<QObject> window(component.create());
        // create() returns null if the QML has errors; the component's error text is then the only
        // hint at the cause.
        QVERIFY2(window, qPrintable(component.errorString()));
        auto* dialog = window->property("dialog").value<QObject*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QString("recoveryDialog"));
        QCOMPARE(dialog->property("title").toString(), QString("編集内容を復旧"));
        QVERIFY(dialog->property("modal").toBool());
        QCOMPARE(dialog->property("width").toInt(), 640);
        QCOMPARE(dialog->property("height").toInt(), 380);

        QMetaObject::invokeMethod(dialog, "open");
        // Opening finishes in the event loop, so the state is polled. The same holds for the
        // list's count and its rows further down.
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto* content = dialog->property("contentItem").value<QQuickItem*>();
        QQuickItem* list = findItem(content, "recoveryList");
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QVERIFY(!findItem(content, "recoveryEmpty")->isVisible());

        QQuickItem* discard = nullptr;
        // The row's items may be made after the count has changed, so the search is repeated until
        // it finds the button. The inner parentheses make the assignment the tested value.
        QTRY_VERIFY((discard = findItem(list, "recoveryDiscard")));
        // Emits the button's signal by name, so the test depends neither on the button's position
        // nor on mouse events.
        QMetaObject::invokeMethod(discard, "clicked");
        // Checked without polling: the file must be gone by the time the signal returns. Only the
        // view may catch up later.
        QVERIFY(!QFileInfo::exists(first));
        QTRY_COMPARE(list->property("count").toInt(), 0);
        QTRY_VERIFY(findItem(content, "recoveryEmpty")->isVisible());

        const QString second = leaveAutosave("77777777-7777-4777-8777-777777777777", "二つ目", "");
        // This autosave was written behind the dialog's back, so the dialog is told to read the
        // folder again.
        QMetaObject::invokeMethod(dialog, "reload");
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QQuickItem* restore = nullptr;
        QTRY_VERIFY((restore = findItem(list, "recoveryRestore")));
        QMetaObject::invokeMethod(restore, "clicked");
        // A successful restore closes the dialog by itself. The project then knows which autosave
        // it came from and counts as unsaved.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(p->projectFiles().restoredAutosavePath(), second);
        QVERIFY(p->isDirty());
    }
};

// Provides main() with an application object, which the dialog case needs. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
