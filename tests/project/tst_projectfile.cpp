/*
 * Exercises a studio project on real files: saving, loading, sealing with a digest, autosave,
 * history, locking and recovery from killed processes. The helpers in the unnamed namespace build
 * sample projects and clips, take a comparable snapshot of a project's state and rewrite JSON in
 * another layout. A typical test saves through one Project, drops it so that its lock goes, then
 * edits the bytes on disk or opens them through a second Project and compares document, message
 * text and files. The tests share one temporary folder, so they keep apart by using different file
 * names and subfolders. Tests with a `_data` partner run once per row of its table.
 */
#include "common/sessionfixture.h"
#include "project/paths.h"
#include "project/projectjson.h"
#include "studio/project.h"
#include "project/projectfixtures.h"
#include "project/workflowfolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

using namespace Studio;
using fixtures::newProject;

namespace {

// 32 * 1024 * 1024 bytes, the largest project file that loads. The limit itself is accepted and
// one byte more is refused, and both sides are tested.
constexpr qint64 kLimit = 33554432;

// The media file need not exist, since its name is cut from the path and the other values are
// fixed. Tests that depend on a real file create it themselves.
QJsonObject asset(const QString& id, const QString& path)
{
    return QJsonObject{{"id", id},      {"name", QFileInfo(path).fileName()}, {"path", path}, {"type", "video"},
                       {"duration", 5}, {"hasAudio", false}};
}

// Starts from the session's own template so that the clip has the members a new video clip gets,
// then sets its place. The clip covers 30 units from start, so clips at 0 and 30 touch without
// overlapping. Nothing is added to the project until the caller passes it to addClips.
QJsonObject videoClip(const Project& project, const QString& assetId, int start)
{
    QJsonObject clip = project.editSession().newClip(QStringLiteral("video"));
    clip["assetId"] = assetId;
    clip["track"] = 0;
    clip["start"] = start;
    clip["duration"] = 30;
    return clip;
}

// Saves a project with a few titles (and the given assets) to path; the saving
// project is gone afterwards, so its lock is too.
void saveSample(const QString& path, const QJsonArray& assets = {}, const QStringList& titles = {"一", "二"})
{
    auto maker = newProject();
    // Assets go straight into the document instead of through an edit, so the session is told
    // about the change separately.
    if (!assets.isEmpty()) {
        fixtures::setDocumentKey(maker->editSession(), "assets", assets);
        fixtures::markChanged(maker->editSession());
    }
    // Titles are laid end to end: the first runs from 0 to 30, the second from 30 to 60. Tests
    // rely on this order when they read the first clip's text or alter clip 1.
    QList<QJsonObject> clips;
    for (int i = 0; i < titles.size(); ++i)
        clips.append(fixtures::textClip(*maker, titles.at(i), i * 30, 30));
    QVERIFY(fixtures::addClips(*maker, clips));
    QVERIFY2(maker->save(path), qPrintable(maker->messageText()));
}

// Everything a refused load or save must leave as it was.
struct State {
    // Compared by content, so a refused operation that rebuilt an equal document would still pass,
    // while one changed member fails.
    QJsonObject document;
    QString filePath;
    QString recoveryId;
    QString safetyPath;
    // Revision and undo depth are kept beside the document because a change that was made and
    // taken back could leave the document equal but these two different.
    int revision = 0;
    int undo = 0;
    bool dirty = false;
    bool operator==(const State& o) const
    {
        return document == o.document && filePath == o.filePath && recoveryId == o.recoveryId
               && safetyPath == o.safetyPath && revision == o.revision && undo == o.undo && dirty == o.dirty;
    }
};

// The values fill State by position, so their order must follow the order of its fields. The cast
// keeps the stack's size from being a narrowing conversion inside the braces.
State capture(Project& p)
{
    return {p.editSession().document(), p.filePathText(), p.projectFiles().recoveryId(), p.projectSafety().currentPath(), p.revisionNumber(), int(p.editSession().undoStack().size()), p.isDirty()};
}

// The same JSON with every object's keys in reverse order and tabs for indentation.
QByteArray reordered(const QJsonValue& value, int depth = 0)
{
    // Members sit one tab deeper than their own brackets: at depth 0 they get one tab and the
    // closing bracket none.
    const QByteArray indent(depth + 1, '\t');
    const QByteArray close(depth, '\t');
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // QJsonObject hands out its keys sorted, so reversing them yields an order that Qt's own
        // writer would not produce.
        QStringList keys = object.keys();
        std::reverse(keys.begin(), keys.end());
        QByteArray out = "{\n";
        for (int i = 0; i < keys.size(); ++i) {
            // Wrapping the key in a one-element array lets Qt do the quoting and escaping:
            // `["name"]` loses its first and last character and leaves `"name"`. The odd spacing
            // around the colon is a further layout difference that a parser ignores.
            out += indent + QJsonDocument(QJsonArray{keys.at(i)}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                   + " :  " + reordered(object.value(keys.at(i)), depth + 1) + (i + 1 < keys.size() ? ",\n" : "\n");
        }
        return out + close + "}";
    }
    if (value.isArray()) {
        // Elements keep their order, because in an array the order is part of the content. Only
        // objects are reversed.
        const QJsonArray array = value.toArray();
        QByteArray out = "[\n";
        for (int i = 0; i < array.size(); ++i)
            out += indent + reordered(array.at(i), depth + 1) + (i + 1 < array.size() ? ",\n" : "\n");
        return out + close + "]";
    }
    // Strings, numbers, booleans and null take the same detour through a one-element array:
    // `[true]` becomes `true`.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// A missing or mistyped member yields an empty object at each step, so callers see a failed
// comparison and not a crash.
QJsonObject mainComposition(const QJsonObject& document)
{
    return document.value("compositions").toObject().value("main").toObject();
}

} // namespace

class TestProjectFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Joins the name to the temporary folder and creates nothing. A test that uses a subfolder has
    // to call mkpath first.
    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Runs once before the other tests. If the temporary folder could not be made, the failure
    // here keeps Qt Test from running the rest.
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
    }

    void localFilePathTable_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file url") << "file:///tmp/a/film.vstudio"
                                  << "/tmp/a/film.vstudio";
        // Percent escapes are decoded as UTF-8: the first six become 映像 and %20 becomes a space.
        QTest::newRow("encoded url") << "file:///tmp/%E6%98%A0%E5%83%8F%20a.vstudio" << QString("/tmp/映像 a.vstudio");
        // A plain path has to come back untouched. Read as a URL, the part from # on would be
        // taken for a fragment and lost.
        QTest::newRow("plain path") << "/tmp/a b/#1.vstudio"
                                    << "/tmp/a b/#1.vstudio";
        QTest::newRow("relative") << "media/a.mp4"
                                  << "media/a.mp4";
        // A URL that is not a local file is handed back as it came, so the caller still sees the
        // scheme.
        QTest::newRow("other scheme") << "https://example.com/a.vstudio"
                                      << "https://example.com/a.vstudio";
        QTest::newRow("empty") << "" << "";
    }
    void localFilePathTable()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(localFilePath(input), expected);
    }

    void roundTripKeepsTheDocument()
    {
        const QString path = file("round/film.vstudio");
        QVERIFY(QDir().mkpath(file("round")));
        auto p = newProject();
        fixtures::setDocumentKey(p->editSession(), "assets", QJsonArray{asset("a1", file("round/media/a.mp4"))});
        QVERIFY(fixtures::addClips(*p, {videoClip(*p, "a1", 0), fixtures::textClip(*p, "見出し", 30, 60)}));
        QVERIFY(p->save(path));
        QCOMPARE(p->messageText(), QString("保存しました"));
        QCOMPARE(p->filePathText(), QFileInfo(path).absoluteFilePath());
        // Saving names the document after the file, so film.vstudio gives "film". That is why the
        // snapshot below is taken after the save and not before it.
        QCOMPARE(p->editSession().document().value("name").toString(), QString("film"));
        const QJsonObject saved = p->editSession().document();
        // The first project has to go before the second one opens the same path, because its lock
        // lasts as long as it does.
        p.reset();

        const QJsonObject onDisk = fixtures::readJson(path);
        // keys() is sorted and complete, so this also proves that the integrity object has no
        // third member.
        QCOMPARE(onDisk.value("integrity").toObject().keys(), QStringList({"algorithm", "digest"}));
        QCOMPARE(onDisk.value("integrity").toObject().value("algorithm").toString(), QString("sha256"));
        // A SHA-256 digest is 32 bytes, written here as 64 hexadecimal digits.
        QCOMPARE(onDisk.value("integrity").toObject().value("digest").toString().size(), 64);
        QVERIFY(fixtures::readAll(path).endsWith("}\n"));

        auto q = newProject();
        QVERIFY(q->load(path));
        QCOMPARE(q->messageText(), QString("プロジェクトを開きました"));
        QCOMPARE(q->editSession().document(), saved);
        QVERIFY(!q->isDirty());
        QVERIFY(q->projectSafety().writable());
        // The lock file lies beside the project while q holds it open.
        QVERIFY(QFileInfo::exists(path + ".tavimor-lock"));
    }

    // The digest covers what the JSON says and not how it is spelled, so a file reformatted by
    // another tool still opens.
    void digestIgnoresLayoutAndKeyOrder()
    {
        const QString path = file("layout.vstudio");
        saveSample(path);
        const QByteArray before = fixtures::readAll(path);
        QVERIFY(fixtures::writeAll(path, reordered(QJsonDocument::fromJson(before).object())));
        // Guards the test itself: if the rewrite gave back the same bytes, the load below would
        // prove nothing.
        QVERIFY(fixtures::readAll(path) != before);
        auto p = newProject();
        QVERIFY2(p->load(path), qPrintable(p->messageText()));
        QCOMPARE(fixtures::firstClipText(p->editSession().document()), QString("一"));
    }

    void refusedLoads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // Rows with false must leave the diagnostics file at its old size. The size is not looked
        // at for rows with true.
        QTest::addColumn<bool>("recorded");
        const QString open = "プロジェクトを開けません";
        const QString json = "プロジェクトのJSONが不正です";
        // Shared by the rows whose file is readable JSON but no longer agrees with its integrity
        // member.
        const QString broken = "プロジェクトの破損、または外部変更を検出しました。保存履歴から復元してください。";
        QTest::newRow("missing file") << "missing" << open << true;
        QTest::newRow("folder") << "folder" << open << true;
        QTest::newRow("one byte over 32 MiB") << "oversize" << open << true;
        QTest::newRow("not JSON") << "text" << json << true;
        QTest::newRow("empty file") << "empty" << json << true;
        QTest::newRow("array") << "array" << json << true;
        QTest::newRow("invalid document") << "invalid" << "未対応のプロジェクト形式です" << true;
        QTest::newRow("one number changed") << "number" << broken << false;
        QTest::newRow("one path character changed") << "path" << broken << false;
        QTest::newRow("digest changed") << "digest" << broken << false;
        QTest::newRow("other algorithm") << "algorithm" << broken << false;
        QTest::newRow("integrity not an object") << "integrity" << broken << false;
    }
    // Each row spoils a freshly saved file in one way, tries to open it from a project with
    // unsaved work, and expects the message of that row and an unchanged project.
    void refusedLoads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, recorded);

        // The rows share the temporary folder, so the first one saves this file and the later ones
        // reuse it.
        const QString good = file("refusal-open.vstudio");
        if (!QFileInfo::exists(good))
            saveSample(good);
        const QString bad = file("refusal-" + kind + ".vstudio");
        // The sample has an asset because the "path" row needs a stored path to alter.
        saveSample(bad, QJsonArray{asset("a1", file("media/a.mp4"))});
        QJsonObject object = fixtures::readJson(bad);
        QByteArray bytes;
        if (kind == "missing") {
            QVERIFY(QFile::remove(bad));
        } else if (kind == "folder") {
            QVERIFY(QFile::remove(bad));
            QVERIFY(QDir().mkpath(bad));
        } else if (kind == "oversize") {
            // Trailing spaces are valid after a JSON value, so the content and its digest stay
            // good and the size alone can cause the refusal. A 2,000-byte file would get
            // 33,552,433 spaces.
            bytes = fixtures::readAll(bad);
            bytes.append(QByteArray(kLimit + 1 - bytes.size(), ' '));
        } else if (kind == "text") {
            bytes = "this is not a project {";
        } else if (kind == "empty") {
            bytes = "";
        } else if (kind == "array") {
            bytes = "[1, 2, 3]";
        } else if (kind == "invalid") {
            // With the integrity member left in, the altered version would be reported as a broken
            // digest. Removing it lets the load reach the check of the document itself.
            object.remove("integrity");
            object["schemaVersion"] = 2;
        } else if (kind == "number") {
            // Qt's JSON values are copies, so a change deep inside has to be written back level by
            // level: clip into clips, clips into comp, comp into comps, comps into the object.
            QJsonObject comps = object.value("compositions").toObject();
            QJsonObject comp = comps.value("main").toObject();
            QJsonArray clips = comp.value("clips").toArray();
            QJsonObject clip = clips.at(1).toObject();
            // Moves the second title by one, from 30 to 31. The result is still a plausible
            // document, so the digest is what gives it away.
            clip["start"] = clip.value("start").toInt() + 1;
            clips[1] = clip;
            comp["clips"] = clips;
            comps["main"] = comp;
            object["compositions"] = comps;
        } else if (kind == "path") {
            QJsonArray assets = object.value("assets").toArray();
            QJsonObject a = assets.at(0).toObject();
            // One letter changes and the path keeps its length and form. A missing media file is
            // not what refuses the load, as other tests open projects whose media does not exist.
            a["path"] = a.value("path").toString().replace("a.mp4", "b.mp4");
            assets[0] = a;
            object["assets"] = assets;
        } else if (kind == "digest") {
            QJsonObject integrity = object.value("integrity").toObject();
            QString digest = integrity.value("digest").toString();
            // Swapping between 0 and 1 guarantees a different digit while the digest stays 64
            // hexadecimal characters long.
            digest[0] = digest.at(0) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
            integrity["digest"] = digest;
            object["integrity"] = integrity;
        } else if (kind == "algorithm") {
            QJsonObject integrity = object.value("integrity").toObject();
            // The name of the algorithm is matched exactly, so upper case counts as another
            // algorithm.
            integrity["algorithm"] = "SHA256";
            object["integrity"] = integrity;
        } else if (kind == "integrity") {
            // Puts the bare digest string where an object belongs. The member is present, so the
            // file must not pass as one without a seal.
            object["integrity"] = object.value("integrity").toObject().value("digest");
        }
        if (kind != "missing" && kind != "folder") {
            // Null means that the branch edited the object and set no bytes. isNull() and not
            // isEmpty() is needed here, as the "empty" row has to write a file of zero length.
            if (bytes.isNull())
                bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
            QVERIFY(fixtures::writeAll(bad, bytes));
        }

        auto p = newProject();
        QVERIFY(p->load(good));
        // Unsaved work gives the refusal something to lose: a dirty flag, an undo step and a
        // document that differs from the file.
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "未保存", 200, 10)}));
        const State before = capture(*p);
        // Measured after the good load and the edit, so what these may have written is not counted
        // against the refused load.
        const qint64 diagnostics = QFileInfo(fixtures::diagnosticsFile()).size();
        QVERIFY(!p->load(bad));
        QCOMPARE(p->messageText(), message);
        QVERIFY(capture(*p) == before);
        // The refused load must not cost the open project its right to save to its own file.
        QVERIFY(p->projectSafety().writable());
        if (!recorded)
            QCOMPARE(QFileInfo(fixtures::diagnosticsFile()).size(), diagnostics);
    }

    // The counterpart of the oversize row above: padded with spaces to the limit and not beyond
    // it, the file loads.
    void exactly32MiBIsAccepted()
    {
        const QString path = file("limit.vstudio");
        saveSample(path);
        QByteArray bytes = fixtures::readAll(path);
        bytes.append(QByteArray(kLimit - bytes.size(), ' '));
        QCOMPARE(bytes.size(), kLimit);
        QVERIFY(fixtures::writeAll(path, bytes));
        auto p = newProject();
        QVERIFY2(p->load(path), qPrintable(p->messageText()));
        QCOMPARE(p->messageText(), QString("プロジェクトを開きました"));
    }

    // The seal is checked when there is one and is not required. Several tests below depend on
    // this when they write documents straight to disk.
    void fileWithoutIntegrityLoads()
    {
        const QString path = file("plain.vstudio");
        saveSample(path);
        QJsonObject object = fixtures::readJson(path);
        object.remove("integrity");
        QVERIFY(fixtures::writeAll(path, QJsonDocument(object).toJson()));
        auto p = newProject();
        QVERIFY(p->load(path));
        QCOMPARE(fixtures::firstClipText(p->editSession().document()), QString("一"));
    }

    // A relative argument is resolved against the temporary folder by the test. The "url:" mark
    // asks it to build a file URL, which the table cannot spell out because the folder is known
    // only at run time.
    void saveTargets_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
        QTest::newRow("suffix added") << "targets/film"
                                      << "targets/film.vstudio";
        // The suffix is recognised whatever its case and kept as typed, so no second suffix is
        // added.
        QTest::newRow("upper-case suffix kept") << "targets/film.VSTUDIO"
                                                << "targets/film.VSTUDIO";
        // The part after the last dot is not taken for a project suffix: film.v2 becomes
        // film.v2.vstudio and does not turn into film.vstudio.
        QTest::newRow("dotted name") << "targets/film.v2"
                                     << "targets/film.v2.vstudio";
        QTest::newRow("file url") << "url:targets/url film.vstudio"
                                  << "targets/url film.vstudio";
    }
    void saveTargets()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);
        QVERIFY(QDir().mkpath(file("targets")));
        if (argument.startsWith("url:"))
            argument = QUrl::fromLocalFile(file(argument.mid(4))).toString();
        else
            argument = file(argument);
        auto p = newProject();
        QVERIFY(p->save(argument));
        const QString expected = file(written);
        QVERIFY(QFileInfo(expected).isFile());
        QCOMPARE(p->filePathText(), expected);
        // completeBaseName() removes the last suffix alone, so film.v2.vstudio is expected to name
        // the document "film.v2".
        QCOMPARE(p->editSession().document().value("name").toString(), QFileInfo(expected).completeBaseName());
    }

    // A project that has no file yet and is given no path refuses to save and asks for a target.
    void saveWithoutTarget()
    {
        auto p = newProject();
        QVERIFY(!p->save());
        QCOMPARE(p->messageText(), QString("保存先を選択してください"));
    }

    // Paths are shortened on the way to disk and restored on the way back, so that a project
    // folder can be moved while the open document keeps full paths.
    void mediaPathsRelativeInTheFileOnly()
    {
        // A second temporary folder, so d.mp4 shares no project folder with the others.
        QTemporaryDir elsewhere;
        const QString folder = file("paths/project");
        QVERIFY(QDir().mkpath(folder));
        const QString inFolder = folder + "/a.mp4";
        const QString inSub = folder + "/media/b.mp4";
        const QString inParent = file("paths/c.mp4");
        const QString outside = elsewhere.filePath("d.mp4");
        auto p = newProject();
        fixtures::setDocumentKey(p->editSession(), "assets", QJsonArray{asset("a", inFolder), asset("b", inSub), asset("c", inParent), asset("d", outside)});
        fixtures::setDocumentKey(p->editSession(), "luts", QJsonArray{QJsonObject{{"id", "l"}, {"path", folder + "/luts/warm.cube"}}});
        fixtures::setDocumentKey(p->editSession(), "mattes", QJsonArray{QJsonObject{{"id", "m"}, {"path", folder + "/mattes/m.mov"}, {"start", 0}, {"end", 2}}});
        fixtures::markChanged(p->editSession());
        // Taken before the save, to prove that shortening the paths for the file does not reach
        // the document in memory.
        const QJsonObject inMemory = p->editSession().document();
        QVERIFY(p->save(folder + "/film.vstudio"));
        QCOMPARE(p->editSession().document().value("assets"), inMemory.value("assets"));

        const QJsonObject onDisk = fixtures::readJson(folder + "/film.vstudio");
        QStringList written;
        for (const QJsonValue& a : onDisk.value("assets").toArray())
            written << a.toObject().value("path").toString();
        // Media in or below the project's folder becomes relative. A file in the parent folder
        // stays absolute and is not written as ../c.mp4, and so does one elsewhere.
        QCOMPARE(written, QStringList({"a.mp4", "media/b.mp4", inParent, outside}));
        QCOMPARE(onDisk.value("luts").toArray().at(0).toObject().value("path").toString(), QString("luts/warm.cube"));
        QCOMPARE(onDisk.value("mattes").toArray().at(0).toObject().value("path").toString(), QString("mattes/m.mov"));
        p.reset();

        // Loading joins the relative paths to the folder of the file, which gives back the full
        // paths for assets, luts and mattes alike.
        auto q = newProject();
        QVERIFY(q->load(folder + "/film.vstudio"));
        QCOMPARE(q->editSession().document().value("assets"), inMemory.value("assets"));
        QCOMPARE(q->editSession().document().value("luts"), inMemory.value("luts"));
        QCOMPARE(q->editSession().document().value("mattes"), inMemory.value("mattes"));
    }

    void charactersSurviveByteForByte()
    {
        // Emoji with a joiner, CJK, and combining marks that must not be composed.
        const QString name = QString::fromUtf8("夜明け🎬👩\u200d👩\u200d👧 e\u0301 か\u3099");
        const QString caption = QString::fromUtf8("字幕：「ふ\u309aロジェクト」✨ 한국어 Ω\u0308");
        // The folder, the media path and the file name hold decomposed characters too, so the path
        // handling is tested together with the JSON.
        const QString folder = file(QString::fromUtf8("文字/映像🎞 ce\u0301"));
        QVERIFY(QDir().mkpath(folder));
        const QString media = folder + QString::fromUtf8("/素材/ね\u3099こ🐈.mp4");
        const QString path = folder + QString::fromUtf8("/作品 ✨ e\u0301.vstudio");

        auto p = newProject();
        fixtures::setDocumentKey(p->editSession(), "assets", QJsonArray{asset("a1", media)});
        QJsonObject clip = videoClip(*p, "a1", 0);
        clip["name"] = name;
        QJsonObject title = fixtures::textClip(*p, caption, 30, 30);
        title["name"] = name;
        QVERIFY(fixtures::addClips(*p, {clip, title}));
        QVERIFY(p->save(path));
        p.reset();

        const QByteArray first = fixtures::readAll(path);
        // Searching for the raw UTF-8 bytes shows that the writer neither escapes these characters
        // nor composes e and U+0301 into a single é.
        QVERIFY(first.contains(name.toUtf8()));
        QVERIFY(first.contains(caption.toUtf8()));
        QVERIFY(first.contains(QString::fromUtf8("素材/ね\u3099こ🐈.mp4").toUtf8()));

        auto q = newProject();
        QVERIFY(q->load(path));
        const QJsonArray clips = mainComposition(q->editSession().document()).value("clips").toArray();
        QCOMPARE(clips.at(0).toObject().value("name").toString().toUtf8(), name.toUtf8());
        QCOMPARE(clips.at(1).toObject().value("text").toString().toUtf8(), caption.toUtf8());
        QCOMPARE(q->editSession().document().value("assets").toArray().at(0).toObject().value("path").toString().toUtf8(),
                 media.toUtf8());
        QCOMPARE(q->editSession().document().value("name").toString(), QString::fromUtf8("作品 ✨ e\u0301"));
        QCOMPARE(q->filePathText().toUtf8(), path.toUtf8());

        // Saving the loaded document again writes the very same bytes.
        QVERIFY(q->save());
        QCOMPARE(fixtures::readAll(path), first);
    }

    // Qt changes three kinds of value between a document in memory and its
    // re-parse; a project the editor saves opens again all the same, and so does
    // the newest history copy of it.
    void savedProjectsOpenAgain_data()
    {
        QTest::addColumn<double>("sourceIn");
        QTest::addColumn<QJsonObject>("members");
        QTest::addColumn<QString>("title");
        // Stands for "leave sourceIn alone". No ordinary number could serve, as 0 and negative
        // zero are values under test; NaN has to be tested with isnan because it does not equal
        // itself.
        const double none = std::numeric_limits<double>::quiet_NaN();
        // Beyond 2^53 = 9007199254740992 a double no longer holds every whole number. This row and
        // the next two are whole numbers in that range, where integer and floating-point spellings
        // can part ways.
        QTest::newRow("sourceIn 1e16") << 1e16 << QJsonObject{} << "";
        QTest::newRow("sourceIn 2^53 + 2") << 9007199254740994.0 << QJsonObject{} << "";
        // Just below 2^63, about 9.223e18, so it still fits a signed 64-bit integer.
        QTest::newRow("sourceIn 9.2e18") << 9.2e18 << QJsonObject{} << "";
        // Compares equal to 0, so the numeric check below cannot see a lost sign. The comparison
        // of canonical bytes is the stricter one.
        QTest::newRow("sourceIn -0.0") << -0.0 << QJsonObject{} << "";
        QTest::newRow("sourceIn 2.5e-7") << 2.5e-7 << QJsonObject{} << "";
        // The sum is 0.30000000000000004 and not 0.3, so it needs 17 significant digits to
        // survive.
        QTest::newRow("sourceIn 0.1 + 0.2") << 0.1 + 0.2 << QJsonObject{} << "";
        // These keys sort differently by encoding. ！ is U+FF01 and the emoji U+1F600 starts with
        // the UTF-16 unit D83D, so the emoji comes first by UTF-16 units but last by code point or
        // UTF-8 bytes. A digest over sorted keys needs one fixed order.
        QTest::newRow("fullwidth key beside emoji")
            << none << QJsonObject{{QString::fromUtf8("！注意"), "全角"}, {QString::fromUtf8("😀笑顔"), 1}} << "";
        QTest::newRow("halfwidth key beside emoji")
            << none << QJsonObject{{QString::fromUtf8("ｶ"), "半角"}, {QString::fromUtf8("🎬"), 2}} << "";
        // U+FEFF is also the byte order mark, which a decoder may drop from the start of a text.
        // Both a key and a title begin with it.
        QTest::newRow("title and key starting with U+FEFF")
            << none << QJsonObject{{QString(QChar(0xfeff)) + QString::fromUtf8("メモ"), "bom"}}
            << QString(QChar(0xfeff)) + QString::fromUtf8("見出し");
    }
    void savedProjectsOpenAgain()
    {
        QFETCH(double, sourceIn);
        QFETCH(QJsonObject, members);
        QFETCH(QString, title);
        // Each row gets a folder of its own, named after its tag with the spaces replaced.
        const QString folder = file("trip/" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/film.vstudio";

        auto p = newProject();
        fixtures::setDocumentKey(p->editSession(), "assets", QJsonArray{asset("a1", folder + "/a.mp4")});
        // The extra members go to the top level of the document, beside the ones the editor uses
        // itself.
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            fixtures::setDocumentKey(p->editSession(), it.key(), it.value());
        QJsonObject clip = videoClip(*p, "a1", 0);
        if (!std::isnan(sourceIn))
            clip["sourceIn"] = sourceIn;
        QVERIFY(fixtures::addClips(*p, {clip, fixtures::textClip(*p, title.isEmpty() ? "題" : title, 30, 30)}));
        QVERIFY2(p->save(path), qPrintable(p->messageText()));
        // Taken after the save, which sets the document's name, and before the next edit. It is
        // what the history copy must contain later.
        const QByteArray firstSave = canonicalJson(p->editSession().document());
        // A second save keeps the first one's file in the history.
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "二回目", 90, 30)}));
        QVERIFY2(p->save(), qPrintable(p->messageText()));
        QCOMPARE(p->messageText(), QString("保存しました"));
        const QByteArray secondSave = canonicalJson(p->editSession().document());
        // versions() lists the newest copy first, and here that is the file the second save
        // replaced.
        const QString newest = p->projectSafety().versions().at(0).toMap().value("path").toString();
        QVERIFY(p->projectSafety().restoreCopy(newest, folder + "/restored.vstudio"));
        p.reset();

        // The project file must hold the second save and the restored copy the first. Both are
        // opened by a new project after p has released its lock.
        for (const auto& [opened, expected] : {std::pair{path, secondSave}, std::pair{folder + "/restored.vstudio", firstSave}}) {
            auto q = newProject();
            QVERIFY2(q->load(opened), qPrintable(q->messageText()));
            QCOMPARE(q->messageText(), QString("プロジェクトを開きました"));
            QJsonObject loaded = q->editSession().document();
            // The name follows the file; everything else is what was saved.
            loaded["name"] = "film";
            // Canonical bytes are compared because they do not depend on how Qt holds a number or
            // orders the keys in memory.
            QCOMPARE(canonicalJson(loaded), expected);
            const QJsonObject first = mainComposition(loaded).value("clips").toArray().at(0).toObject();
            if (!std::isnan(sourceIn))
                QCOMPARE(first.value("sourceIn").toDouble(), sourceIn);
            for (auto it = members.constBegin(); it != members.constEnd(); ++it)
                QCOMPARE(loaded.value(it.key()), it.value());
            if (!title.isEmpty())
                QCOMPARE(mainComposition(loaded).value("clips").toArray().at(1).toObject().value("name").toString(), title);
        }
    }

    // Another program's files, written with Python's JSON writer and sealed with
    // a digest Python computes from the file format's definition: raw UTF-8 and
    // "\u" escapes open alike, refuse alike, and get the same validator message.
    void outsideFilesOpenAlike()
    {
        const QString folder = file("outside");
        QVERIFY(QDir().mkpath(folder));
        saveSample(folder + "/base.vstudio");
        QJsonObject base = fixtures::readJson(folder + "/base.vstudio");
        // The script receives the bare document, so the digest in its files comes from Python
        // alone.
        base.remove("integrity");
        QVERIFY(fixtures::writeAll(folder + "/base.json", QJsonDocument(base).toJson()));
        QProcess python;
        // Passes the script's output through to the test's own, so a Python error can be read in
        // the log.
        python.setProcessChannelMode(QProcess::ForwardedChannels);
        python.start("/usr/bin/python3", {qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + "/project/outsideproject.py",
                                          folder + "/base.json", folder});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        // Both spellings must really differ on disk, or the loop below would test the same file
        // twice.
        QVERIFY(fixtures::readAll(folder + "/raw.vstudio") != fixtures::readAll(folder + "/escaped.vstudio"));
        // Looks for the six characters of the escape itself, the first half of a surrogate pair,
        // as Python writes an emoji in ASCII.
        QVERIFY(fixtures::readAll(folder + "/escaped.vstudio").contains("\\ud83d"));

        QByteArray opened;
        for (const QString spelling : {"raw", "escaped"}) {
            auto p = newProject();
            QVERIFY2(p->load(folder + "/" + spelling + ".vstudio"), qPrintable(spelling + ": " + p->messageText()));
            QCOMPARE(p->messageText(), QString("プロジェクトを開きました"));
            const QJsonObject document = p->editSession().document();
            QCOMPARE(document.value(QString::fromUtf8("！注意")).toString(), QString::fromUtf8("全角"));
            QCOMPARE(document.value(QString(QChar(0xfeff)) + QString::fromUtf8("メモ")).toString(),
                     QString(QChar(0xfeff)) + QString::fromUtf8("先頭"));
            // The document is named after its file, raw or escaped, so the name is levelled before
            // the two are compared.
            QJsonObject named = document;
            named["name"] = "same";
            // The first pass stores its canonical bytes and the second is held against them.
            if (opened.isEmpty())
                opened = canonicalJson(named);
            else
                QCOMPARE(canonicalJson(named), opened);

            auto q = newProject();
            // An altered file fails at the digest, while the "unknown" one gets past it and fails
            // in the validator. Its message must show the emoji itself whichever way the file
            // spelled it.
            QVERIFY(!q->load(folder + "/" + spelling + "-changed.vstudio"));
            QCOMPARE(q->messageText(), QString("プロジェクトの破損、または外部変更を検出しました。保存履歴から復元してください。"));
            QVERIFY(!q->load(folder + "/" + spelling + "-unknown.vstudio"));
            QCOMPARE(q->messageText(), QString::fromUtf8("未対応のパラメーター: 😀"));
        }
    }

    // Every list of a document has a limit, assets too: each is registered, and
    // an image probed, when the document opens.
    void twentyThousandAssets_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("20000") << 20000 << "プロジェクトを開きました";
        // The limit includes 20000, so the first refused count is one more.
        QTest::newRow("20001") << 20001 << "素材は20000個までです";
    }
    void twentyThousandAssets()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        auto maker = newProject();
        // A blank project supplies a valid document. The assets are then written straight to disk
        // without a seal, so that no save stands between the test and the load under test.
        QJsonObject document = maker->editSession().document();
        maker.reset();
        QJsonArray assets;
        for (int i = 0; i < count; ++i)
            assets.append(asset(QString("v%1").arg(i), file(QString("many/%1.mp4").arg(i))));
        document["assets"] = assets;
        QVERIFY(QDir().mkpath(file("many")));
        const QString path = file(QString("many/%1.vstudio").arg(count));
        QVERIFY(fixtures::writeAll(path, QJsonDocument(document).toJson(QJsonDocument::Compact)));
        auto p = newProject();
        QCOMPARE(p->load(path), count <= 20000);
        QCOMPARE(p->messageText(), message);
    }

    // A project saved by the editor before the canonical digest keeps its digest.
    void fileSavedBeforeStillOpens()
    {
        QVERIFY(QDir().mkpath(file("before")));
        const QString copy = file("before/saved-before.vstudio");
        // Opening a project puts a lock file beside it, so the test works on a copy and leaves the
        // source folder as it was.
        QVERIFY(QFile::copy(qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + "/project/data/saved-before.vstudio", copy));
        auto p = newProject();
        QVERIFY2(p->load(copy), qPrintable(p->messageText()));
        QCOMPARE(p->messageText(), QString("プロジェクトを開きました"));
        // The fraction and the emoji text below show that the content came through, not just that
        // the old digest was accepted.
        QCOMPARE(p->editSession().document().value(QString::fromUtf8("メモ")).toObject().value("abc").toDouble(), 0.25);
        QCOMPARE(mainComposition(p->editSession().document()).value("clips").toArray().at(1).toObject().value("text").toString(),
                 QString::fromUtf8("こんにちは、世界 🎬"));
    }

    void movedWorkingCopyFallsBackToSource()
    {
        // Of the two paths in the asset, only this file is created. The folder of the working copy
        // does not even exist.
        const QString source = file("fallback/original.mp4");
        QVERIFY(QDir().mkpath(file("fallback")));
        QVERIFY(fixtures::writeAll(source, "media"));
        QJsonObject a = asset("a1", file("fallback/copies/gone.mp4"));
        a["sourcePath"] = source;
        const QString path = file("fallback/film.vstudio");
        saveSample(path, QJsonArray{a});
        auto p = newProject();
        QVERIFY(p->load(path));
        // When the file at path is gone and the one at sourcePath is there, the load puts the
        // source into path.
        QCOMPARE(p->editSession().document().value("assets").toArray().at(0).toObject().value("path").toString(), source);
    }

    // Loading repairs older documents in which a video clip and its separated audio carry no
    // common linkId. The repaired pairs get a new id, and clips without a partner are left without
    // the member.
    void olderSeparatedPairsGetOneLink()
    {
        auto maker = newProject();
        QJsonObject doc = maker->editSession().document();
        doc["assets"] = QJsonArray{asset("a1", file("link/a.mp4"))};
        const auto separated = [&](int start) {
            QJsonObject clip = videoClip(*maker, "a1", start);
            clip["audioSeparated"] = true;
            return clip;
        };
        // Matches separated() in asset, start and duration, which is what lets the two be
        // recognised as a pair. Type and track differ.
        const auto audio = [&](int start) {
            QJsonObject clip = videoClip(*maker, "a1", start);
            clip["type"] = "audio";
            clip["track"] = 3;
            return clip;
        };
        QJsonObject linked = videoClip(*maker, "a1", 120);
        linked["linkId"] = "kept";
        // Each unpaired clip takes the first later partner; a second audio clip of
        // the same place stays alone, and the order of video and audio does not matter.
        QJsonObject comp = mainComposition(doc);
        // By index: 0 pairs with 2 at start 0, and 3 is left over there; 4 pairs with 5 at start
        // 60 although the audio comes first; 6 has no video at 90; 1 already has its link and
        // keeps it.
        comp["clips"] = QJsonArray{separated(0), linked, audio(0), audio(0), audio(60), separated(60), audio(90)};
        // Deliberately too short, to show that the load works out the duration afresh.
        comp["duration"] = 1;
        QJsonObject comps = doc.value("compositions").toObject();
        comps["main"] = comp;
        doc["compositions"] = comps;
        maker.reset();
        QVERIFY(QDir().mkpath(file("link")));
        const QString path = file("link/old.vstudio");
        QVERIFY(fixtures::writeAll(path, QJsonDocument(doc).toJson()));

        auto p = newProject();
        QVERIFY(p->load(path));
        const QJsonObject main = mainComposition(p->editSession().document());
        QStringList links;
        for (const QJsonValue& clip : main.value("clips").toArray())
            links << clip.toObject().value("linkId").toString();
        // 36 characters is the length of a UUID written with hyphens and without braces.
        QCOMPARE(links.at(0).size(), 36);
        QCOMPARE(links.at(2), links.at(0));
        QCOMPARE(links.at(1), QString("kept"));
        QVERIFY(!main.value("clips").toArray().at(3).toObject().contains("linkId"));
        QCOMPARE(links.at(4).size(), 36);
        QCOMPARE(links.at(5), links.at(4));
        // The id belongs to one pair. Sharing it between the two pairs would tie four clips
        // together.
        QVERIFY(links.at(4) != links.at(0));
        QVERIFY(!main.value("clips").toArray().at(6).toObject().contains("linkId"));
        // The linked clip ends last, at 120 + 30 = 150.
        QCOMPARE(main.value("duration").toInt(), 150);
    }

    // An autosave opens as unsaved work: the document is there, but the project has no file, no
    // lock and no history of its own, so saving asks for a name first.
    void autosaveOpensUnsaved()
    {
        QVERIFY(QDir().mkpath(file("auto")));
        const QString path = file("auto/film.vstudio.autosave");
        auto maker = newProject();
        QVERIFY(fixtures::addClips(*maker, {fixtures::textClip(*maker, "途中", 0, 30)}));
        QVERIFY(fixtures::writeAll(path, QJsonDocument(maker->editSession().document()).toJson()));
        maker.reset();

        auto p = newProject();
        // Read before the load, because recovering counts as a change and must raise the revision.
        const int revision = p->revisionNumber();
        QVERIFY(p->load(path));
        QCOMPARE(p->messageText(), QString("自動保存から復元しました。「名前を付けて保存」で保存してください"));
        QVERIFY(p->filePathText().isEmpty());
        QVERIFY(p->isDirty());
        QVERIFY(p->revisionNumber() > revision);
        // Both suffixes are dropped: film.vstudio.autosave gives "film".
        QCOMPARE(p->editSession().document().value("name").toString(), QString("film"));
        QVERIFY(p->projectSafety().currentPath().isEmpty());
        // The folder still holds nothing but the autosave, so opening it made no lock file and no
        // project file beside it.
        QCOMPARE(QDir(file("auto")).entryList(QDir::Files), QStringList({"film.vstudio.autosave"}));
        // The recovered document is not yet kept under this editor's recovery id: the next autosave writes it.
        const QString ownAutosave = workflowFolder() + "/recovery/" + p->projectFiles().recoveryId() + ".vstudio.autosave";
        QVERIFY(!QFileInfo::exists(ownAutosave));
        QVERIFY(p->saveRecovery());
        QVERIFY(QFileInfo::exists(ownAutosave));
    }

    void recoveryMembersNeverReachTheFile()
    {
        QVERIFY(QDir().mkpath(file("members")));
        const QString autosave = file("members/x.vstudio.autosave");
        auto maker = newProject();
        QJsonObject doc = maker->editSession().document();
        // Bookkeeping of the recovery, planted here by hand. It must be gone from the document
        // once loaded and must not appear in the file saved from it.
        doc["recoveryOriginalPath"] = file("members/x.vstudio");
        doc["recoveryUpdated"] = "2026-01-01T00:00:00Z";
        QVERIFY(fixtures::writeAll(autosave, QJsonDocument(doc).toJson()));
        maker.reset();

        auto p = newProject();
        QVERIFY(p->load(autosave));
        QVERIFY(!p->editSession().document().contains("recoveryOriginalPath"));
        QVERIFY(p->save(file("members/x.vstudio")));
        const QJsonObject onDisk = fixtures::readJson(file("members/x.vstudio"));
        QVERIFY(!onDisk.contains("recoveryOriginalPath"));
        QVERIFY(!onDisk.contains("recoveryUpdated"));
    }

    // Saving under a new name moves the project: the lock passes from a to b, and later saves and
    // the safety state follow b.
    void saveUnderNewName()
    {
        QVERIFY(QDir().mkpath(file("rename")));
        const QString a = file("rename/a.vstudio");
        const QString b = file("rename/b.vstudio");
        auto p = newProject();
        QVERIFY(p->save(a));
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "変更", 0, 30)}));
        // Because the project has a file and an unsaved change, its autosave is written beside
        // that file.
        QVERIFY(p->saveRecovery());
        QVERIFY(QFileInfo::exists(a + ".autosave"));
        // A leftover autosave at the new place. It would be older than the file about to be saved,
        // so the save has to remove it.
        QVERIFY(fixtures::writeAll(b + ".autosave", "{}"));
        QVERIFY(QFileInfo::exists(a + ".tavimor-lock"));

        QVERIFY(p->save(b));
        QVERIFY(!QFileInfo::exists(a + ".tavimor-lock"));
        QVERIFY(QFileInfo::exists(b + ".tavimor-lock"));
        // a.vstudio was saved before the title was added, so its autosave still holds work that
        // the file lacks and is left in place.
        QVERIFY(QFileInfo::exists(a + ".autosave"));
        QVERIFY(!QFileInfo::exists(b + ".autosave"));
        QCOMPARE(p->projectSafety().currentPath(), canonicalFilePath(b));
        QCOMPARE(p->filePathText(), b);
    }

    void savedProjectIsCleanAndNotAutosaved()
    {
        auto p = newProject();
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "変更", 0, 30)}));
        const int revision = p->revisionNumber();
        QVERIFY(p->save(file("clean.vstudio")));
        QVERIFY(!p->isDirty());
        // Saving clears the dirty flag but is no edit, so the revision stays.
        QCOMPARE(p->revisionNumber(), revision);
        // With nothing unsaved this succeeds without writing, neither beside the project nor in
        // the common recovery folder.
        QVERIFY(p->saveRecovery());
        QVERIFY(!QFileInfo::exists(file("clean.vstudio.autosave")));
        QVERIFY(!QFileInfo::exists(workflowFolder() + "/recovery/" + p->projectFiles().recoveryId() + ".vstudio.autosave"));
    }

    // Three refusals at different stages: the document itself, the file on disk, and the folder
    // for the history copy.
    void refusedSaves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("invalid copy") << "invalid"
                                      << "保存を中止しました：未対応のプロジェクト形式です";
        QTest::newRow("changed outside") << "outside"
                                         << "開いた後にファイルが外部で変更されました。上書きせず別名で保存してください。";
        QTest::newRow("history blocked") << "history"
                                         << "保存履歴のフォルダーを作れません。";
    }
    void refusedSaves()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = file("refused-" + kind + ".vstudio");
        saveSample(path);
        auto p = newProject();
        QVERIFY(p->load(path));
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "未保存", 100, 10)}));
        // Set directly in the document, so the edit session has no chance to refuse it and the
        // save has to.
        if (kind == "invalid")
            fixtures::setDocumentKey(p->editSession(), "schemaVersion", 2);
        // One more newline leaves the JSON and its digest as they were. The save has to notice
        // that the bytes changed, not just the content.
        if (kind == "outside")
            QVERIFY(fixtures::writeAll(path, fixtures::readAll(path) + "\n"));
        // A plain file where the history folder belongs makes creating that folder fail.
        if (kind == "history")
            QVERIFY(fixtures::writeAll(path + ".tavimor-history", "in the way"));
        // Read after the preparation, so the outside change is part of what must be preserved.
        const QByteArray disk = fixtures::readAll(path);
        const State before = capture(*p);

        QVERIFY(!p->save());
        QCOMPARE(p->messageText(), message);
        QVERIFY(capture(*p) == before);
        QCOMPARE(fixtures::readAll(path), disk);
        // The other two refusals come before the history is touched, so they leave no folder
        // behind.
        if (kind != "history")
            QVERIFY(!QFileInfo::exists(path + ".tavimor-history"));
    }

    void replaceAssetPathRewritesUndo()
    {
        const QString oldFile = file("replace/old.mp4");
        const QString newFile = file("replace/new.mp4");
        QVERIFY(QDir().mkpath(file("replace")));
        // The old file is never written, as in the case this serves: media that has moved.
        QVERIFY(fixtures::writeAll(newFile, "new"));
        auto p = newProject();
        fixtures::setDocumentKey(p->editSession(), "assets", QJsonArray{asset("a1", oldFile)});
        // Two edits give two undo steps, both made while the asset still pointed at the old file.
        QVERIFY(fixtures::addClips(*p, {videoClip(*p, "a1", 0)}));
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "後", 30, 30)}));
        // One preview player shows the old file and one the new, to tell which of them the
        // replacement drops.
        p->transport().addPlayer("clip", Playback::PreviewPlayer{nullptr, nullptr, oldFile});
        p->transport().addPlayer("unrelated", Playback::PreviewPlayer{nullptr, nullptr, newFile});

        // Three calls that must fail: the new file does not exist, the asset id is unknown, and
        // the expected old path is not the one the asset has.
        QVERIFY(!p->projectFiles().replaceAssetPath("a1", oldFile, file("replace/missing.mp4")));
        QVERIFY(!p->projectFiles().replaceAssetPath("other", oldFile, newFile));
        QVERIFY(!p->projectFiles().replaceAssetPath("a1", file("replace/elsewhere.mp4"), newFile));

        const int revision = p->revisionNumber();
        QVERIFY(p->projectFiles().replaceAssetPath("a1", oldFile, newFile));
        // The replacement counts as one change, and the refused calls before it as none.
        QCOMPARE(p->revisionNumber(), revision + 1);
        // The player of the old file is dropped, since it would go on showing it. The other one is
        // untouched.
        QCOMPARE(p->transport().previewPlayers().keys(), QStringList({"unrelated"}));
        QCOMPARE(p->mediaStore()->path("a1"), newFile);
        // Going back past both clips reaches a document from before the replacement. The asset
        // must have the new path even there, or undo would bring back the missing file.
        p->undo();
        p->undo();
        const QJsonObject a = p->editSession().document().value("assets").toArray().at(0).toObject();
        QCOMPARE(a.value("path").toString(), newFile);
        QCOMPARE(a.value("sourcePath").toString(), oldFile);
    }

    // Media registration follows the asset list, so an asset without clips stays registered, while
    // preview players go when their clip does.
    void refreshMediaFollowsAssetsNotClips()
    {
        auto p = newProject();
        fixtures::setDocumentKey(p->editSession(), "assets", QJsonArray{asset("a1", file("m/a.mp4")), asset("a2", file("m/b.mp4"))});
        QVERIFY(fixtures::addClips(*p, {videoClip(*p, "a1", 0), videoClip(*p, "a2", 30)}));
        const QJsonArray clips = p->editSession().composition().value("clips").toArray();
        const QString keptClip = clips.at(0).toObject().value("id").toString();
        const QString removedClip = clips.at(1).toObject().value("id").toString();
        p->transport().addPlayer(keptClip, {});
        p->transport().addPlayer(removedClip, {});
        // Not the id of a clip, so the refresh is expected to drop it as well.
        p->transport().addPlayer("__mix", {});

        QJsonObject comp = p->editSession().composition();
        // Only the composition is cut down. The asset list still has a2.
        comp["clips"] = QJsonArray{clips.at(0)};
        EditSession& session = p->editSession();
        session.change([&] {
            session.storeComposition(comp);
            session.registerMedia(false);
        }, EditSession::Check::Trusted);
        QCOMPARE(p->mediaStore()->path("a2"), file("m/b.mp4"));
        QCOMPARE(p->transport().previewPlayers().keys(), QStringList({keptClip}));
    }

    // The example shipped with the editor has to validate as it lies on disk, and open.
    void demoProjectIsValidAndSealed()
    {
        const QString source = qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + "/../resources/examples/First Light.vstudio";
        QVERIFY(QDir().mkpath(file("demo")));
        const QString copy = file("demo/First Light.vstudio");
        // Copied first, because opening takes a lock beside the file and the source folder should
        // not change.
        QVERIFY(QFile::copy(source, copy));
        const QJsonObject onDisk = fixtures::readJson(copy);
        QString error;
        QVERIFY2(Project::validate(onDisk, &error), qPrintable(error));

        auto p = newProject();
        QVERIFY2(p->load(copy), qPrintable(p->messageText()));
        QCOMPARE(p->editSession().document().value("name").toString(), QString("First Light"));
        QSet<QString> types;
        for (const QJsonValue& clip : mainComposition(p->editSession().document()).value("clips").toArray())
            types.insert(clip.toObject().value("type").toString());
        // Compared as a set, so the number and order of clips are free, but a type more or less
        // fails.
        QCOMPARE(types, QSet<QString>({"video", "shape", "particles", "text"}));
        // The media was not copied along. The stored relative path is resolved against the folder
        // of the copy even so.
        QCOMPARE(p->editSession().document().value("assets").toArray().at(0).toObject().value("path").toString(),
                 file("demo/media/first-light-dawn.mp4"));
    }

    // This test program has a copy of the demo beside it, as the editor has
    // beside itself, so an editor of the same build that holds the editor's
    // demo open changes nothing here: the demo opens for editing.
    void loadDemoOpensTheInstalledCopy()
    {
        const QString editorsDemo = qEnvironmentVariable("STUDIO_TEST_BINARY_DIR") + "/examples/First Light.vstudio";
        QVERIFY2(QFileInfo(editorsDemo).isFile(), qPrintable(editorsDemo));
        QProcess holder;
        QByteArray reply;
        // Either the child takes the lock or an editor running already holds it.
        fixtures::startChild(holder, {"lock", editorsDemo + ".tavimor-lock"}, &reply);
        QLockFile probe(editorsDemo + ".tavimor-lock");
        // Turns off the rule that an old lock counts as abandoned. Together with tryLock(0), which
        // does not wait, a failure means that somebody holds the lock now.
        probe.setStaleLockTime(0);
        QVERIFY(!probe.tryLock(0));

        auto p = newProject();
        p->loadDemo();
        QCOMPARE(p->messageText(), QString("プロジェクトを開きました"));
        // The demo is looked up beside the running program, here the test, and not beside the
        // editor whose copy is locked.
        QCOMPARE(p->filePathText(), QCoreApplication::applicationDirPath() + "/examples/First Light.vstudio");
        QCOMPARE(p->editSession().document().value("name").toString(), QString("First Light"));
        const QString media = p->editSession().document().value("assets").toArray().at(0).toObject().value("path").toString();
        QVERIFY2(QFileInfo(media).isFile(), qPrintable(media));
        holder.closeWriteChannel();
        holder.waitForFinished(5000);
    }

    // Where the file system has no unnamed temporary files, QSaveFile writes a
    // named partial copy beside its target, and a save killed half-way leaves it
    // there. The next save, under the project's lock, removes every such copy
    // of this project: beside it, beside its autosave and in its history.
    void killedSavesLeaveNoPartialCopies()
    {
        const QString folder = file("leftovers");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/film.vstudio";
        saveSample(path);
        const QString history = path + ".tavimor-history";
        QVERIFY(QDir().mkpath(history));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Loaded into the child processes alone, so the test's own saves behave as usual.
        environment.insert("LD_PRELOAD", STUDIO_NO_TMPFILE);
        const QString copy = history + "/" + QString(64, 'a') + ".vstudio";
        // One child for each kind of file that a save can leave half written: the project, its
        // autosave, a history copy and the description beside that copy.
        for (const QString& target : {path, path + ".autosave", copy, copy + ".json"}) {
            QProcess child;
            child.setProcessEnvironment(environment);
            QByteArray reply;
            QVERIFY2(fixtures::startChild(child, {"stall-save", target}, &reply), qPrintable(target));
            // The answer says that the child is in the middle of its write, so the kill cannot
            // come too early or too late.
            QCOMPARE(reply, QByteArray("writing"));
            child.kill();
            QVERIFY(child.waitForFinished(5000));
        }
        // Matches the name of a target followed by a dot and six letters, as in
        // film.vstudio.autosave.AbCdEf. Finished files have no such ending and do not match.
        const QRegularExpression leftover(QRegularExpression::anchoredPattern(".*\\.vstudio(\\.autosave|\\.json)?\\.[A-Za-z]{6}"));
        const auto leftovers = [&] {
            QStringList found;
            for (const QString& where : {folder, history}) {
                for (const QString& name : QDir(where).entryList(QDir::Files)) {
                    if (leftover.match(name).hasMatch())
                        found << name;
                }
            }
            return found;
        };
        // One per killed child. Without this, the check at the end could pass because nothing was
        // ever left behind.
        QCOMPARE(leftovers().size(), 4);
        // Real saves killed at random moments, without unnamed files either.
        QRandomGenerator random(QRandomGenerator::global()->generate());
        for (int kill = 0; kill < 10; ++kill) {
            QProcess child;
            child.setProcessEnvironment(environment);
            QByteArray reply;
            QVERIFY(fixtures::startChild(child, {"save-loop", path}, &reply));
            // Waits 0 to 39 milliseconds, so the kills fall at different points of the save loop.
            QTest::qWait(int(random.bounded(40)));
            child.kill();
            QVERIFY(child.waitForFinished(5000));
        }
        // Another project's partial copy is not this project's to remove.
        QVERIFY(fixtures::writeAll(folder + "/other.vstudio.AbCdEf", "{"));

        auto p = newProject();
        QVERIFY2(p->load(path), qPrintable(p->messageText()));
        // Makes the project dirty, so the save below has something to write.
        QVERIFY(fixtures::addClips(*p, {fixtures::textClip(*p, "次", 500, 10)}));
        QVERIFY2(p->save(), qPrintable(p->messageText()));
        // The planted file fits the pattern but belongs to other.vstudio, so it must be the single
        // one left.
        QCOMPARE(leftovers(), QStringList({"other.vstudio.AbCdEf"}));
    }

    // A saver killed at random moments never leaves a torn project file: it always
    // loads, as the version before the interrupted save or the one after it.
    void killedSaverNeverTearsTheFile()
    {
        const QString path = file("kill/film.vstudio");
        QVERIFY(QDir().mkpath(file("kill")));
        // Printed with a failure, so that the same sequence of delays can be drawn again.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // Carried from one kill to the next, since the children go on with the same file.
        int lastRound = 0;
        int torn = 0;
        for (int kill = 0; kill < 30; ++kill) {
            QProcess child;
            QByteArray reply;
            QVERIFY2(fixtures::startChild(child, {"save-loop", path}, &reply), "child did not start");
            QCOMPARE(reply, QByteArray("saving"));
            QTest::qWait(int(random.bounded(40)));
            child.kill();
            // The child has to be gone before the load, or it could still hold the lock or be
            // writing.
            QVERIFY(child.waitForFinished(5000));

            auto p = newProject();
            if (!p->load(path)) {
                // Counted and logged instead of ending the test, so one run shows how many kills
                // tore the file.
                ++torn;
                qWarning("kill %d (seed %u): %s", kill, seed, qPrintable(p->messageText()));
                continue;
            }
            QCOMPARE(p->messageText(), QString("プロジェクトを開きました"));
            const QString text = fixtures::firstClipText(p->editSession().document());
            const int round = text.section(' ', 0, 0).toInt();
            // The text is the round number and round % 997 letters x, so round 1000 ends in three
            // of them. The length of the file thus changes with the round, and a mixture of two
            // versions would not fit.
            QCOMPARE(text, QString::number(round) + ' ' + QString(round % 997, 'x'));
            // A smaller number would mean that a finished save was lost and an older version came
            // back.
            QVERIFY2(round >= lastRound, qPrintable(QString("seed %1").arg(seed)));
            lastRound = round;
        }
        QCOMPARE(torn, 0);
        // At least one finished round per kill on average. It shows that the children really saved
        // and were not just killed before they began.
        QVERIFY(lastRound >= 30);
    }
};

// Runs the tests on a QCoreApplication, without a window system. The test for the demo needs that
// application object for its folder path.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
