/*
 * Exercises three operations of a Studio::Project from outside: the preflight check, collecting a
 * project with its media into a folder, and comparing the current edit with a saved version. The
 * tests build small documents through the fixtures, work in new folders and compare exact Japanese
 * messages, JSON records and files on disk. Several also take a snapshot beforehand to show that
 * the operation left the project as it was. The data-driven tests get their cases from the
 * matching _data slot, and preflight takes a function that builds the project as well.
 */
#include "common/sessionfixture.h"
#include "common/testfiles.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"
#include "studio/project.h"
#include "workspace/projectsafety.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

using Studio::Project;

namespace {

using Setup = std::function<bool(Project&, const QString& folder)>;

// A family that is installed here (fonts-noto-cjk) and one that is certainly not.
const QString kInstalledFont = QStringLiteral("Noto Sans CJK JP");
// Must not match an installed family in any letter case; initTestCase checks this before the cases
// rely on it.
const QString kMissingFont = QStringLiteral("Tavimor Missing Sans 9c1e");

// Expected only when there is no error or warning; a single warning replaces it.
const QString kAllClear = QStringLiteral("プロジェクト構造、素材参照、使用フォントの検査で問題は見つかりませんでした。");
// Expected as the last finding in each preflight case, whatever was found before it.
const QString kClosing = QStringLiteral(
    "数式・親子付けの検査は各クリップの先頭・中央・末尾です。音量の実測、映像の黒コマ、色・字幕の見た目は書き出し後にも確認してください。");
const QString kUnsaved = QStringLiteral("未保存の編集があります。まとめて保存する場合は現在の編集状態をコピーします。");
const QString kCollected =
    QStringLiteral("プロジェクトと素材をコピーしてSHA256を照合しました。元のプロジェクトは変更していません。");
// Starts with the full stop because it is appended directly to the reason and path of a collection
// that stopped partway.
const QString kKeptSoFar = QStringLiteral("。途中のコピーは保存先に残しています。");

// Lower-case hex, the form used both in the copied files' names and in the manifest's sha256
// values.
QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Plain string pairs, so an expected finding has the same keys as one returned by preflight.
QVariantMap finding(const QString& severity, const QString& message)
{
    return {{"severity", severity}, {"message", message}};
}

// Replaces the whole list under the key, which lets a test put in records that are incomplete or
// invalid.
void setList(Project& project, const char* key, const QJsonArray& list)
{
    fixtures::setDocumentKey(project.editSession(), QLatin1String(key), list);
}

// By default the clip covers frames 0 to 29; callers placing several clips pass starts that keep
// them from overlapping.
QJsonObject titleClip(const Project& project, const QString& text, const QString& font, int start = 0,
                      int duration = 30)
{
    QJsonObject clip = fixtures::textClip(project, text, start, duration);
    clip["font"] = font;
    return clip;
}

// The clip with an expression on its opacity.
QJsonObject animatedClip(const Project& project, const QString& name, const QString& expression, int start,
                         int duration)
{
    QJsonObject clip = titleClip(project, name, kInstalledFont, start, duration);
    clip["expressions"] = QJsonObject{{"opacity", expression}};
    return clip;
}

// The project saved in folder, so that it is neither unsaved nor dirty.
bool saved(Project& project, const QString& folder)
{
    // The dirty flag matters as much as the save: with edits left over, preflight would report
    // kUnsaved instead of kAllClear.
    return project.save(folder + "/film.vstudio") && !project.isDirty();
}

// Lists as JSON text, so that a failing comparison shows both sides.
QByteArray text(const QVariantList& list)
{
    // JSON objects come out with sorted keys, so the insertion order inside a finding does not
    // matter, while the order of the findings still does.
    return QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact);
}

// Lists regular files only, by name. Without a media folder the list is empty and the result is
// still true, so callers have to check the names or their number.
bool fileList(const QString& folder, QStringList* names)
{
    *names = QDir(folder + "/media").entryList(QDir::Files, QDir::Name);
    return true;
}

} // namespace

// Lets QTest keep a Setup in a data column and QFETCH read it back. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Setup)

class TestProjectTools : public QObject
{
    Q_OBJECT

    fixtures::FreshFolders folders;

    // Each call moves on to another folder, so a test that needs the same one twice has to keep
    // the returned path.
    QString freshFolder() { return folders.next(); }

private Q_SLOTS:
    // Qt Test calls these slots by name: initTestCase once before the others, and a slot ending in
    // _data before the test it supplies.
    void initTestCase();

    void preflight_data();
    void preflight();
    void preflightReadOnly();

    void collectDestinations_data();
    void collectDestinations();
    void collectSharesCopiesByContent();
    void collectRewritesRecords();
    void collectStopsAtAMissingAsset();
    void collectRefusesAFifo_data();
    void collectRefusesAFifo();
    void collectRefusesAnInvalidDocument();

    void compareWithHistory();
    void compareRefusals();
};

void TestProjectTools::initTestCase()
{
    // Comes first so that the projects made by the later tests are created with the identity
    // already set.
    fixtures::setIdentity();
    QVERIFY(folders.isValid());
    const QStringList families = QFontDatabase::families();
    QVERIFY2(families.contains(kInstalledFont), "the CJK fonts are part of the build machine");
    // The comparison ignores case because preflight does too; a family differing only in case
    // would make the missing font count as installed.
    QVERIFY(!families.contains(kMissingFont, Qt::CaseInsensitive));
}

// ------------------------------------------------------------- preflight

void TestProjectTools::preflight_data()
{
    // A row pairs a function that prepares the project with the full, ordered list of findings.
    // The test's folder does not exist yet when the rows are built, so messages write it as %1 and
    // preflight() fills it in.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QVariantList>("expected");

    QTest::newRow("a clean project: exactly two findings")
        << Setup([](Project& p, const QString& folder) {
               return fixtures::addClips(p, {titleClip(p, "こんにちは", kInstalledFont)}) && saved(p, folder);
           })
        << QVariantList{finding("info", kAllClear), finding("info", kClosing)};

    QTest::newRow("merely unsaved")
        << Setup([](Project& p, const QString&) {
               // Leaves out saved(), so the added clip is an unsaved edit; that one warning is
               // enough to drop kAllClear.
               return fixtures::addClips(p, {titleClip(p, "こんにちは", kInstalledFont)});
           })
        << QVariantList{finding("warning", kUnsaved), finding("info", kClosing)};

    // Never saved, yet no unsaved warning is expected: the project has not been edited.
    QTest::newRow("a fresh project has an empty main composition")
        << Setup([](Project&, const QString&) { return true; })
        << QVariantList{finding("warning", "空のコンポジション：main"), finding("info", kClosing)};

    QTest::newRow("a moved HDR asset, then its warning")
        << Setup([](Project& p, const QString& folder) {
               // One byte is enough, as the case only depends on the file being there. moved.mp4
               // is deliberately never written.
               if (!fixtures::writeAll(folder + "/here.mp4", "x"))
                   return false;
               // The first asset is both absent and HDR, which fixes the order of its two
               // findings: error, then warning. The second has an existing file and no hdr key, so
               // it must add nothing.
               setList(p, "assets",
                       QJsonArray{QJsonObject{{"id", "a1"}, {"name", "夜景"}, {"type", "video"},
                                              {"path", folder + "/moved.mp4"}, {"hdr", "pq"}},
                                  QJsonObject{{"id", "a2"}, {"name", "昼"}, {"type", "video"},
                                              {"path", folder + "/here.mp4"}}});
               return fixtures::addClips(p, {titleClip(p, "t", kInstalledFont)}) && saved(p, folder);
           })
        << QVariantList{finding("error", "素材が見つかりません：夜景 · %1/moved.mp4"),
                        finding("warning", "HDR素材：夜景。現在のSDR処理での色・階調を確認してください。"),
                        finding("info", kClosing)};

    QTest::newRow("missing LUT and matte files")
        << Setup([](Project& p, const QString& folder) {
               // Neither file is written. The message starts with the document key, luts or
               // mattes, and LUTs are reported before mattes.
               setList(p, "luts", QJsonArray{QJsonObject{{"id", "l1"}, {"name", "Film"}, {"path", folder + "/film.cube"}}});
               setList(p, "mattes", QJsonArray{QJsonObject{
                                        {"id", "m1"}, {"path", folder + "/m.mov"}, {"start", 0}, {"end", 1}}});
               return fixtures::addClips(p, {titleClip(p, "t", kInstalledFont)}) && saved(p, folder);
           })
        << QVariantList{finding("error", "luts の参照ファイルがありません：%1/film.cube"),
                        finding("error", "mattes の参照ファイルがありません：%1/m.mov"), finding("info", kClosing)};

    QTest::newRow("one missing font used three times, and an empty title")
        << Setup([](Project& p, const QString& folder) {
               // Three clips share the font but only one finding is expected, so missing fonts are
               // reported per family and not per clip. The third title holds two spaces, which
               // counts as no text, and the message repeats those spaces unchanged.
               return fixtures::addClips(p, {titleClip(p, "一", kMissingFont, 0), titleClip(p, "二", kMissingFont, 30),
                                             titleClip(p, "  ", kMissingFont, 60)})
                      && saved(p, folder);
           })
        << QVariantList{finding("error", "フォントがありません：" + kMissingFont + "（代替フォントで表示されます）"),
                        finding("warning", "文字のないテロップ：  "), finding("info", kClosing)};

    QTest::newRow("a font differing only in letter case is installed")
        << Setup([](Project& p, const QString& folder) {
               // The lower-cased name is not literally in the family list, so this passes only if
               // letter case is ignored.
               return fixtures::addClips(p, {titleClip(p, "t", kInstalledFont.toLower())}) && saved(p, folder);
           })
        << QVariantList{finding("info", kAllClear), finding("info", kClosing)};

    QTest::newRow("an expression failing only at the last frame")
        << Setup([](Project& p, const QString& folder) {
               // In expressions, frame counts from the clip's start. With start 20 and duration 10
               // it runs from 0 to 9, so the divisor is zero only on the last frame; timeline
               // frames 20 to 29 would never reach 9.
               return fixtures::addClips(p, {animatedClip(p, "フェード", "1/(frame-9)", 20, 10)}) && saved(p, folder);
           })
        << QVariantList{finding("warning", "アニメーションの計算エラー：フェード / opacity · ゼロで割ることはできません"),
                        finding("info", kClosing)};

    QTest::newRow("an expression failing between the sampled frames is not seen")
        << Setup([](Project& p, const QString& folder) {
               // The divisor is zero at frame 3, while the samples are the first frame, one in the
               // middle and the last, 9. This records a known limit, the one kClosing tells the
               // user about.
               return fixtures::addClips(p, {animatedClip(p, "フェード", "1/(frame-3)", 20, 10)}) && saved(p, folder);
           })
        << QVariantList{finding("info", kAllClear), finding("info", kClosing)};

    QTest::newRow("duration 1 is sampled at its start frame")
        << Setup([](Project& p, const QString& folder) {
               // With duration 1 the only frame is 0. The first clip divides by zero there; the
               // second gives 1/(0-1) = -1 and would fail only if frame 1, just past its end, were
               // sampled. The three sampling points coincide, yet the error is reported once.
               return fixtures::addClips(p, {animatedClip(p, "一瞬", "1/frame", 5, 1),
                                             animatedClip(p, "次", "1/(frame-1)", 6, 1)})
                      && saved(p, folder);
           })
        << QVariantList{finding("warning", "アニメーションの計算エラー：一瞬 / opacity · ゼロで割ることはできません"),
                        finding("info", kClosing)};

    QTest::newRow("an invalid document is still walked")
        << Setup([](Project& p, const QString&) {
               // A missing id brings up the duplicate-id message even with a single asset. The
               // checks go on after the structure error: the empty path is reported as a missing
               // file, with nothing after the dot, and the empty composition follows.
               setList(p, "assets", QJsonArray{QJsonObject{{"name", "無名"}, {"path", ""}}});
               return true;
           })
        << QVariantList{finding("error", "プロジェクト構造：素材IDが重複しています"),
                        finding("error", "素材が見つかりません：無名 · "),
                        finding("warning", "空のコンポジション：main"), finding("info", kClosing)};
}

void TestProjectTools::preflight()
{
    QFETCH(Setup, setup);
    QFETCH(QVariantList, expected);
    const QString folder = freshFolder();
    // Fills in the folder. toMap() returns a copy, so the changed map has to be assigned back to
    // the entry.
    for (QVariant& entry : expected) {
        QVariantMap map = entry.toMap();
        map["message"] = map.value("message").toString().replace("%1", folder);
        entry = map;
    }
    auto project = fixtures::newProject();
    QVERIFY(setup(*project, folder));
    // Taken after the setup and compared after the call: preflight may only read, so document,
    // revision and dirty flag have to stay the same.
    const QJsonObject before = project->editSession().document();
    const int revision = project->revisionNumber();
    const bool dirty = project->isDirty();

    QCOMPARE(text(project->preflight()), text(expected));
    QCOMPARE(project->editSession().document(), before);
    QCOMPARE(project->revisionNumber(), revision);
    QCOMPARE(project->isDirty(), dirty);
}

void TestProjectTools::preflightReadOnly()
{
    const QString folder = freshFolder();
    const QString path = folder + "/film.vstudio";
    {
        // The inner scope destroys the maker before the child process takes the file, so the child
        // is the only other holder when the project is loaded.
        auto maker = fixtures::newProject();
        QVERIFY(fixtures::addClips(*maker, {titleClip(*maker, "t", kInstalledFont)}));
        QVERIFY(maker->save(path));
    }
    QProcess holder;
    QByteArray reply;
    // Has to succeed before load(), because the project is expected to find the file already in
    // use and come up as not writable.
    QVERIFY(fixtures::startChild(holder, {"hold", path}, &reply));

    auto project = fixtures::newProject();
    QVERIFY(project->load(path));
    QVERIFY(!project->projectSafety().writable());
    QCOMPARE(project->preflight(),
             (QVariantList{finding("warning", "元ファイルは他の編集者が使用中です。別名で保存してください。"),
                           finding("info", kClosing)}));
    // Closing its input lets the child finish; waiting for that keeps the process from outliving
    // the test.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
}

// ------------------------------------------------------------- collect

void TestProjectTools::collectDestinations_data()
{
    // kind selects how the destination is prepared, and accepted says whether a package must
    // result. Every refused kind gets the same message.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("file URL of an empty folder") << "url" << true;
    QTest::newRow("plain path of an empty folder") << "path" << true;
    QTest::newRow("a hidden file inside") << "hidden" << false;
    QTest::newRow("a missing folder") << "missing" << false;
    QTest::newRow("a file instead of a folder") << "file" << false;
    QTest::newRow("no name") << "empty" << false;
}

void TestProjectTools::collectDestinations()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    auto project = fixtures::newProject();
    QVERIFY(fixtures::addClips(*project, {titleClip(*project, "t", kInstalledFont)}));
    // The fresh folder itself may already exist, so the destination is a child of it; that is how
    // the missing and file cases get a path with no folder behind it.
    const QString folder = freshFolder() + "/package";
    QUrl destination = QUrl::fromLocalFile(folder);
    if (kind != "missing" && kind != "file")
        QVERIFY(QDir().mkpath(folder));
    // Without fromLocalFile the URL has a path but no file scheme, and collectProject must take
    // this form as well.
    if (kind == "path")
        destination = QUrl(folder);
    if (kind == "hidden")
        QVERIFY(fixtures::writeAll(folder + "/.keep", ""));
    // An ordinary file now sits at the very path where the folder would be.
    if (kind == "file")
        QVERIFY(fixtures::writeAll(folder, ""));
    // The folder was created above but is not passed on, so the manifest check below also shows
    // that nothing was written there.
    if (kind == "empty")
        destination = QUrl();

    const QString answer = project->collectProject(destination);
    QCOMPARE(answer, accepted ? kCollected : QString("コピー先には空のフォルダーを選んでください。"));
    // The manifest must exist exactly when the destination was accepted, so a refusal cannot leave
    // a finished package behind.
    QCOMPARE(QFileInfo::exists(folder + "/manifest.json"), accepted);
    // The Hidden filter is needed to see .keep at all. Finding it alone shows that the refusal
    // added nothing beside it.
    if (kind == "hidden")
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{".keep"});
}

void TestProjectTools::collectSharesCopiesByContent()
{
    const QString source = freshFolder();
    // Two paths with equal content, to tell sharing by content from sharing by path; the third
    // file has no suffix to carry over.
    QVERIFY(fixtures::writeAll(source + "/a.mp4", "same bytes"));
    QVERIFY(fixtures::writeAll(source + "/b.mp4", "same bytes"));
    QVERIFY(fixtures::writeAll(source + "/noext", "plain"));
    auto project = fixtures::newProject();
    // a1 and a2 name the same path, a3 an equal file elsewhere, a4 different content. This should
    // give two copies and, counting the project file, four manifest entries.
    setList(*project, "assets",
            QJsonArray{QJsonObject{{"id", "a1"}, {"type", "video"}, {"path", source + "/a.mp4"}},
                       QJsonObject{{"id", "a2"}, {"type", "video"}, {"path", source + "/a.mp4"}},
                       QJsonObject{{"id", "a3"}, {"type", "video"}, {"path", source + "/b.mp4"}},
                       QJsonObject{{"id", "a4"}, {"type", "audio"}, {"path", source + "/noext"}}});
    const QString folder = freshFolder();
    QCOMPARE(project->collectProject(QUrl::fromLocalFile(folder)), kCollected);

    const QString same = QString::fromLatin1(sha("same bytes"));
    const QString plain = QString::fromLatin1(sha("plain"));
    QStringList names;
    QVERIFY(fileList(folder, &names));
    QStringList expectedNames{same + ".mp4", plain};
    // Which digest sorts first is not obvious, so the expected names are put in order like the
    // directory listing.
    expectedNames.sort();
    QCOMPARE(names, expectedNames);

    const QJsonArray files = fixtures::readJson(folder + "/manifest.json").value("files").toArray();
    // One entry for a.mp4, shared by a1 and a2, one for b.mp4, one for noext and one for
    // Project.vstudio.
    QCOMPARE(files.size(), 4);
    // "same bytes" is 10 bytes long; the file name is the digest plus the source's suffix.
    QCOMPARE(files.at(0).toObject(), (QJsonObject{{"file", "media/" + same + ".mp4"}, {"sha256", same}, {"bytes", 10}}));
    // Equal content at another path: the same copy, an entry of its own.
    QCOMPARE(files.at(1).toObject(), files.at(0).toObject());
    // Without a suffix on the source, the copy is named by the digest alone, with no trailing dot.
    QCOMPARE(files.at(2).toObject(), (QJsonObject{{"file", "media/" + plain}, {"sha256", plain}, {"bytes", 5}}));

    // All four records stay in their order; only their paths change, to ones relative to the
    // package folder.
    const QJsonArray assets = fixtures::readJson(folder + "/Project.vstudio").value("assets").toArray();
    QCOMPARE(assets.at(0).toObject().value("path").toString(), "media/" + same + ".mp4");
    QCOMPARE(assets.at(1).toObject().value("path").toString(), "media/" + same + ".mp4");
    QCOMPARE(assets.at(2).toObject().value("path").toString(), "media/" + same + ".mp4");
    QCOMPARE(assets.at(3).toObject().value("path").toString(), "media/" + plain);
}

void TestProjectTools::collectRewritesRecords()
{
    const QString source = freshFolder();
    // Distinct contents give each file its own digest, so an extra or a missing copy shows up in
    // the count below.
    QVERIFY(fixtures::writeAll(source + "/clip.mov", "video bytes"));
    QVERIFY(fixtures::writeAll(source + "/clip.mov.proxy.mp4", "proxy"));
    QVERIFY(fixtures::writeAll(source + "/grade.cube", "LUT_3D_SIZE 2\n"));
    QVERIFY(fixtures::writeAll(source + "/person.mov", "matte"));
    auto project = fixtures::newProject();
    // The first asset carries proxy and source fields that the package must drop. The second has
    // no path at all, which is not an error: there is simply nothing to copy.
    setList(*project, "assets",
            QJsonArray{QJsonObject{{"id", "a1"}, {"name", "clip"}, {"type", "video"}, {"path", source + "/clip.mov"},
                                   {"proxyPath", source + "/clip.mov.proxy.mp4"}, {"proxy", true},
                                   {"sourcePath", "/remote/clip.mov"}, {"duration", 4}},
                       QJsonObject{{"id", "a2"}, {"name", "text only"}, {"type", "video"},
                                   {"sourcePath", "/elsewhere"}, {"proxyPath", "/p"}}});
    setList(*project, "luts", QJsonArray{QJsonObject{{"id", "l1"}, {"name", "Film"}, {"path", source + "/grade.cube"}}});
    setList(*project, "mattes", QJsonArray{QJsonObject{
                                    {"id", "m1"}, {"path", source + "/person.mov"}, {"start", 0}, {"end", 2}}});
    QVERIFY(fixtures::addClips(*project, {titleClip(*project, "t", kInstalledFont)}));
    QVERIFY(project->save(source + "/film.vstudio"));
    // Edited after the save, so memory and disk now differ and the package shows which of the two
    // it was made from.
    fixtures::retitleFirstClip(*project, "unsaved edit");
    const QByteArray onDisk = fixtures::readAll(source + "/film.vstudio");
    const QJsonObject inMemory = project->editSession().document();
    QVERIFY(project->isDirty());

    const QString folder = freshFolder();
    QCOMPARE(project->collectProject(QUrl::fromLocalFile(folder)), kCollected);

    // The project on disk and in memory are as they were.
    QCOMPARE(fixtures::readAll(source + "/film.vstudio"), onDisk);
    QCOMPARE(project->editSession().document(), inMemory);
    QVERIFY(project->isDirty());

    const QJsonObject package = fixtures::readJson(folder + "/Project.vstudio");
    // The packaged document has no integrity key, and load() further down still has to accept it.
    QVERIFY(!package.contains("integrity"));
    QCOMPARE(fixtures::firstClipText(package), QString("unsaved edit"));
    const QJsonObject first = package.value("assets").toArray().at(0).toObject();
    // Compares the whole record, so a leftover proxy, proxyPath or sourcePath would fail.
    // Unrelated fields such as duration pass through unchanged.
    QCOMPARE(first, (QJsonObject{{"id", "a1"}, {"name", "clip"}, {"type", "video"}, {"duration", 4},
                                 {"path", "media/" + QString::fromLatin1(sha("video bytes")) + ".mov"}}));
    // No path key is added to an asset that had none.
    QCOMPARE(package.value("assets").toArray().at(1).toObject(),
             (QJsonObject{{"id", "a2"}, {"name", "text only"}, {"type", "video"}}));
    QCOMPARE(package.value("luts").toArray().at(0).toObject().value("path").toString(),
             "media/" + QString::fromLatin1(sha("LUT_3D_SIZE 2\n")) + ".cube");
    QCOMPARE(package.value("mattes").toArray().at(0).toObject().value("path").toString(),
             "media/" + QString::fromLatin1(sha("matte")) + ".mov");

    const QJsonObject manifest = fixtures::readJson(folder + "/manifest.json");
    QCOMPARE(manifest.value("format").toString(), QString("tavimor-project-package/1"));
    const QJsonArray files = manifest.value("files").toArray();
    // Three media files (video, LUT and matte) and the project file; the manifest does not list
    // itself.
    QCOMPARE(files.size(), 4);
    // The project file comes last. Its digest is that of the file as written, and unlike the media
    // entries it has no bytes field.
    QCOMPARE(files.at(3).toObject(),
             (QJsonObject{{"file", "Project.vstudio"},
                          {"sha256", QString::fromLatin1(sha(fixtures::readAll(folder + "/Project.vstudio")))}}));
    // Proxies are not part of the package.
    QStringList names;
    QVERIFY(fileList(folder, &names));
    QCOMPARE(names.size(), 3);

    // The package opens by itself, with its media beside it.
    auto reopened = fixtures::newProject();
    // Loading resolves the relative media paths against the package folder, so the reopened
    // document holds absolute paths to the copies and not to the sources.
    QVERIFY(reopened->load(folder + "/Project.vstudio"));
    const QJsonArray assets = reopened->editSession().document().value("assets").toArray();
    const QString copied = assets.at(0).toObject().value("path").toString();
    QCOMPARE(copied, folder + "/media/" + QString::fromLatin1(sha("video bytes")) + ".mov");
    QCOMPARE(fixtures::readAll(copied), QByteArray("video bytes"));
    QVERIFY(QFileInfo(reopened->editSession().document().value("luts").toArray().at(0).toObject().value("path").toString()).isFile());
}

void TestProjectTools::collectStopsAtAMissingAsset()
{
    const QString source = freshFolder();
    // The first asset and the LUT can be read; only the second asset, between them in the copying
    // order, is absent.
    QVERIFY(fixtures::writeAll(source + "/first.mp4", "first"));
    QVERIFY(fixtures::writeAll(source + "/grade.cube", "lut"));
    auto project = fixtures::newProject();
    setList(*project, "assets",
            QJsonArray{QJsonObject{{"id", "a1"}, {"type", "video"}, {"path", source + "/first.mp4"}},
                       QJsonObject{{"id", "a2"}, {"type", "video"}, {"path", source + "/gone.mp4"}}});
    setList(*project, "luts", QJsonArray{QJsonObject{{"id", "l1"}, {"path", source + "/grade.cube"}}});
    const QString folder = freshFolder();
    QCOMPARE(project->collectProject(QUrl::fromLocalFile(folder)),
             "素材を読めません：" + source + "/gone.mp4" + kKeptSoFar);
    QStringList names;
    QVERIFY(fileList(folder, &names));
    // Copying stopped at gone.mp4: the asset before it is kept, and the LUT after it was never
    // reached.
    QCOMPARE(names, QStringList{QString::fromLatin1(sha("first")) + ".mp4"});
    // The project file and the manifest appear only once the media is copied, so neither may exist
    // after a stop.
    QVERIFY(!QFileInfo::exists(folder + "/Project.vstudio"));
    QVERIFY(!QFileInfo::exists(folder + "/manifest.json"));
}

void TestProjectTools::collectRefusesAFifo_data()
{
    // Apart from "fifo", which the test replaces with a pipe it creates, kind is itself the path
    // to use.
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << "fifo";
    QTest::newRow("a device that reads without end") << "/dev/zero";
    QTest::newRow("a file of /proc") << "/proc/self/status";
}

// A received project naming such a file would block a reading GUI thread forever.
void TestProjectTools::collectRefusesAFifo()
{
    QFETCH(QString, kind);
    QString path = kind;
    if (kind == "fifo") {
        // The usual video suffix means the name gives nothing away; only the file's type can.
        // Nobody writes to the pipe, so a plain blocking open for reading would wait.
        path = freshFolder() + "/pipe.mp4";
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    auto project = fixtures::newProject();
    setList(*project, "assets", QJsonArray{QJsonObject{{"id", "a1"}, {"type", "video"}, {"path", path}}});
    QElapsedTimer clock;
    clock.start();
    // Refused with the same message as an absent file. The destination is a fresh, empty folder,
    // so the refusal can only concern the asset.
    QCOMPARE(project->collectProject(QUrl::fromLocalFile(freshFolder())), "素材を読めません：" + path + kKeptSoFar);
    QVERIFY(clock.elapsed() < 5000);
}

void TestProjectTools::collectRefusesAnInvalidDocument()
{
    auto project = fixtures::newProject();
    // An empty id is reported with the duplicate-id message although there is only one asset, as
    // in the preflight case without an id.
    setList(*project, "assets", QJsonArray{QJsonObject{{"id", ""}}});
    const QString folder = freshFolder();
    QCOMPARE(project->collectProject(QUrl::fromLocalFile(folder)),
             QString("プロジェクトをまとめられません：素材IDが重複しています"));
    // The document is checked before the first copy, so nothing is left behind and the message has
    // no kKeptSoFar ending.
    QVERIFY(QDir(folder).isEmpty());
}

// ------------------------------------------------------------- compare

void TestProjectTools::compareWithHistory()
{
    const QString folder = freshFolder();
    const QString path = folder + "/film.vstudio";
    QVERIFY(fixtures::writeAll(folder + "/clip.mp4", "x"));
    auto project = fixtures::newProject();
    setList(*project, "assets",
            QJsonArray{QJsonObject{{"id", "a1"}, {"name", "clip"}, {"type", "video"}, {"path", folder + "/clip.mp4"}}});
    // Frames 10 to 39, so the composition's length is 40; moving the start to 20 makes it 50. The
    // name is set because the comparison uses it in the path of a difference.
    QJsonObject clip = titleClip(*project, "タイトル", kInstalledFont, 10, 30);
    clip["name"] = "タイトル";
    QVERIFY(fixtures::addClips(*project, {clip}));
    QVERIFY(project->save(path));
    // The file stores the asset path relative to the project, while the test gave an absolute one.
    // The comparison below must not report this as a change.
    QVERIFY(fixtures::readJson(path).value("assets").toArray().at(0).toObject().value("path") == "clip.mp4");

    // Saving other content keeps the first version in the history.
    Studio::EditSession& session = project->editSession();
    // Qt's JSON values are copies, so the changed clip goes back into the array, the array into
    // the composition and the composition into the session.
    QJsonObject comp = session.composition();
    QJsonArray clips = comp.value("clips").toArray();
    QJsonObject moved = clips.at(0).toObject();
    moved["start"] = 20;
    clips[0] = moved;
    comp["clips"] = clips;
    fixtures::storeComposition(session, comp);
    fixtures::markChanged(session);
    QVERIFY(project->save());
    const QVariantList versions = project->projectSafety().versions();
    // The first save had nothing to keep; the second put the earlier content in the history, hence
    // exactly one version.
    QCOMPARE(versions.size(), 1);
    const QString version = versions.at(0).toMap().value("path").toString();

    // before is the saved version and after the current edit. One move gives two rows: the clip's
    // start from 10 to 20, and the resulting length from 40 to 50.
    QCOMPARE(text(project->compareVersion(version)),
             text({QVariantMap{{"path", "シーケンス / main / クリップ / タイトル / 開始"},
                               {"before", "10"},
                               {"after", "20"},
                               {"kind", "changed"}},
                   QVariantMap{{"path", "シーケンス / main / 長さ"}, {"before", "40"}, {"after", "50"}, {"kind", "changed"}}}));
    // An empty result can mean no difference or a refusal; the error text tells them apart.
    QVERIFY(project->projectSafety().lastErrorText().isEmpty());

    // Moved back, the edit equals the version: no difference at all.
    moved["start"] = 10;
    // This edit is not saved, so the file still has start 20. An empty result therefore shows that
    // the comparison uses the state in memory.
    clips[0] = moved;
    comp["clips"] = clips;
    fixtures::storeComposition(session, comp);
    QCOMPARE(project->compareVersion(version), QVariantList());
}

void TestProjectTools::compareRefusals()
{
    const QString folder = freshFolder();
    const QString path = folder + "/film.vstudio";
    auto project = fixtures::newProject();
    QVERIFY(fixtures::addClips(*project, {titleClip(*project, "one", kInstalledFont)}));
    QVERIFY(project->save(path));
    fixtures::retitleFirstClip(*project, "two");
    QVERIFY(project->save());
    // The second save moved the "one" version into the history, so index 0 exists.
    const QString version = project->projectSafety().versions().at(0).toMap().value("path").toString();
    // Read after the last save, so any later change to it could only come from the comparisons.
    const QString message = project->messageText();

    // The project's own file exists and is readable but is not in the history, so it is refused
    // like an unknown path.
    QCOMPARE(project->compareVersion(folder + "/film.vstudio"), QVariantList());
    QCOMPARE(project->projectSafety().lastErrorText(), QString("選択した保存履歴がありません。"));

    QByteArray damaged = fixtures::readAll(version);
    // Replaces the middle byte with a different one: 'a' normally, 'b' if it was already 'a'. The
    // length stays the same, so the damage shows only in the content.
    damaged[damaged.size() / 2] = damaged.at(damaged.size() / 2) == 'a' ? 'b' : 'a';
    QVERIFY(fixtures::writeAll(version, damaged));
    QCOMPARE(project->compareVersion(version), QVariantList());
    QCOMPARE(project->projectSafety().lastErrorText(), QString("選択した保存履歴の破損を検出しました。"));
    // The project's message is not used.
    QCOMPARE(project->messageText(), message);
}

// Supplies main() with the application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestProjectTools)
#include "tst_projecttools.moc"
