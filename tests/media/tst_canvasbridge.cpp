/*
 * Takes a project through editing a picture in an outside program: finding the program, starting
 * it or refusing to, noticing the saved file and reloading the asset. A helper program plays the
 * editor; environment variables tell it what to save and how, and it writes a log that the tests
 * read back. For each test init() sets a fresh folder and the default variables, and cleanup()
 * waits for the helper before dropping the project. Most tests build their project with open(),
 * which also starts recording the time of each frameChanged signal in reloads. A test must change
 * the variables before it starts the helper, which inherits them at that moment.
 */
#include "common/sessionfixture.h"
#include "media/canvasbridge.h"
#include "media/mediastore.h"
#include "platform/imageeditor.h"
#include "project/projectfixtures.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Studio::Project;

namespace {

// This text is also the switch in refusals(): a row that expects it is one where the editor must
// start.
const QString kWatching = QStringLiteral("Canvas で編集しています。Canvas で保存するとここに反映されます");
const QString kImagesOnly = QStringLiteral("Canvasで編集できるのは画像の素材です");

QString standIn()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + "/media/helpers/tavimor-canvas";
}

// The suffix of the path decides the file format. One flat colour, saved as PNG or BMP without
// loss, lets a test recognise a picture by any single pixel.
bool picture(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path);
}

// The size is what the document records and is not read from the file, so an asset can also be
// made for a file that does not exist.
QJsonObject imageAsset(const QString& id, const QString& path, QSize size = {64, 36})
{
    return {{"id", id},         {"type", "image"},          {"name", QFileInfo(path).fileName()},
            {"path", path},     {"width", size.width()},    {"height", size.height()},
            {"duration", 5}};
}

// The result is a copy of the document at this moment, so ask again after an edit. An unknown id
// gives an empty object, whose width reads 0 and fails the comparisons.
QJsonObject assetById(const Project& project, const QString& id)
{
    const QJsonArray assets = project.editSession().document().value("assets").toArray();
    for (const QJsonValue& value : assets) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

} // namespace

class TestCanvasBridge : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Numbers the folders case1, case2 and so on, one for each run of init().
    int counter = 0;
    QString folder;
    QString logFile;
    std::unique_ptr<Project> project;
    QList<qint64> reloads; // when the project was revised, in ms since the epoch

    // A project opened from a file, with these assets and every media registered.
    bool open(const QJsonArray& assets)
    {
        project = fixtures::newProject();
        fixtures::setDocumentKey(project->editSession(), "assets", assets);
        // Saving and loading again gives the project a file and leaves it without unsaved changes,
        // which sameSizeOnlyRevises() checks before it starts.
        const QString file = folder + "/film.vstudio";
        if (!project->save(file) || !project->load(file))
            return false;
        // The list is emptied and the signal connected only after the load, so that neither an
        // earlier project nor the loading itself counts as a reload.
        reloads.clear();
        connect(project.get(), &Project::frameChanged, this,
                [this] { reloads << QDateTime::currentMSecsSinceEpoch(); });
        return true;
    }

    // The file is read anew on each call, so the waiting checks see lines as the helper adds them.
    QStringList logLines() const
    {
        return QString::fromUtf8(fixtures::readAll(logFile)).split('\n', Qt::SkipEmptyParts);
    }
    bool editorDone() const { return logLines().contains("done"); }
    // Gives the time in the last "saved " line, in the same milliseconds as reloads, or 0 when
    // there is none. The prefix is six characters long, hence mid(6).
    qint64 lastSave() const
    {
        qint64 last = 0;
        for (const QString& line : logLines()) {
            if (line.startsWith("saved "))
                last = line.mid(6).toLongLong();
        }
        return last;
    }

    // Runs the stand-in directly, as a later save by any program.
    bool saveAgain(const QString& target)
    {
        // The helper runs with this process's current variables, so the picture and mode set for
        // the first save still apply. The call returns after the helper has exited, but the reload
        // comes later, so callers have to wait for it.
        QProcess editor;
        editor.start(standIn(), {"--link", target});
        return editor.waitForFinished(10000) && editor.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void locator();
    void refusals_data();
    void refusals();
    void threeSavesReloadOnce();
    void saveByRenameIsFollowed();
    void twoAssetsOnOneFile();
    void sameSizeOnlyRevises();
    void failedStartStillWatches();
    void reloadAssetRefusals();
};

void TestCanvasBridge::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    // A helper that is missing or not executable is reported here, rather than as a timeout in
    // every later test.
    QVERIFY2(QFileInfo(standIn()).isExecutable(), qPrintable(standIn()));
}

void TestCanvasBridge::init()
{
    // Qt Test runs init() before each data row too, so every row of refusals() has its own folder
    // and log, and a log left by another row cannot be mistaken for its own.
    folder = dir.filePath(QString("case%1").arg(++counter));
    QVERIFY(QDir().mkpath(folder));
    logFile = folder + "/editor.log";
    // Variables stay set for the whole process, so each one a test may change is put back to its
    // default here: one save, written in place, with no picture named.
    qputenv("STUDIO_CANVAS_EXE", standIn().toUtf8());
    qputenv("CANVAS_STANDIN_LOG", logFile.toUtf8());
    qputenv("CANVAS_STANDIN_MODE", "inplace");
    qputenv("CANVAS_STANDIN_SAVES", "1");
    qputenv("CANVAS_STANDIN_GAP_MS", "100");
    qunsetenv("CANVAS_STANDIN_PICTURE");
    QSettings().clear();
}

void TestCanvasBridge::cleanup()
{
    // Every editor started by a test has finished before the next one.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(logFile) || editorDone() || !logLines().constFirst().startsWith("args"),
                             10000);
    // The project goes only after the wait above, so it is still there while the editor finishes.
    project.reset();
}

void TestCanvasBridge::locator()
{
    // The environment variable is exclusive: a path that is no file means no editor.
    qputenv("STUDIO_CANVAS_EXE", QFile::encodeName(folder + "/nothing"));
    QCOMPARE(Studio::canvasExecutable(), QString());
    QVERIFY(!fixtures::newProject()->canvasAvailable());
    qputenv("STUDIO_CANVAS_EXE", standIn().toUtf8());
    QCOMPARE(Studio::canvasExecutable(), standIn());
    QVERIFY(fixtures::newProject()->canvasAvailable());

    // Without it: the install folder of the settings, then beside this program, then the search path.
    qunsetenv("STUDIO_CANVAS_EXE");
    const QString installed = folder + "/install";
    QVERIFY(QDir().mkpath(installed));
    QVERIFY(QFile::copy(standIn(), installed + "/tavimor-canvas"));
    // The folder is stored with a slash at its end; the path found must still contain just one.
    QSettings().setValue(Studio::platform::kImageEditorFolderKey, installed + "/");
    QCOMPARE(Studio::canvasExecutable(), installed + "/tavimor-canvas");
    // A stored folder without the program must not end the search, which goes on to the search
    // path set below.
    QSettings().setValue(Studio::platform::kImageEditorFolderKey, folder + "/elsewhere");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(installed) + ":" + path);
    QCOMPARE(Studio::canvasExecutable(), installed + "/tavimor-canvas");
    // The search path now holds only the case folder. The program lies one level down in
    // "install", so nothing may be found.
    qputenv("PATH", QFile::encodeName(folder));
    QCOMPARE(Studio::canvasExecutable(), QString());
    // The search path belongs to the whole process, and later tests start programs with it.
    qputenv("PATH", path);
}

void TestCanvasBridge::refusals_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("editor");
    QTest::addColumn<QString>("message");
    // "present" says whether the file is written, "asked" is the id passed to editInCanvas(), and
    // "editor" whether the variable names a program that exists. An id that is not in the project
    // gets the same message as an asset that is no picture.
    QTest::newRow("a video asset") << "video" << "clip.mp4" << true << "a1" << true << kImagesOnly;
    QTest::newRow("an audio asset") << "audio" << "song.wav" << true << "a1" << true << kImagesOnly;
    QTest::newRow("an unknown id") << "image" << "still.png" << true << "other" << true << kImagesOnly;
    QTest::newRow("PNG in capitals is taken") << "image" << "STILL.PNG" << true << "a1" << true << kWatching;
    QTest::newRow("WebP recorded as video is a picture") << "video" << "anim.webp" << true << "a1" << true << kWatching;
    // GIF and TIFF are pictures, yet they get a message of their own that lists the formats that
    // can be edited.
    QTest::newRow("GIF") << "image" << "anim.gif" << true << "a1" << true
                         << "PNG・JPEG・WebP・BMP の画像だけ Canvas で編集できます";
    QTest::newRow("TIFF") << "image" << "scan.tiff" << true << "a1" << true
                          << "PNG・JPEG・WebP・BMP の画像だけ Canvas で編集できます";
    QTest::newRow("a missing file") << "image" << "gone.jpg" << false << "a1" << true << "素材ファイルが見つかりません";
    QTest::newRow("no editor") << "image" << "still.bmp" << true << "a1" << false
                               << "Tavimor Canvas が見つかりません。インストールしてください";
}

void TestCanvasBridge::refusals()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(bool, present);
    QFETCH(QString, asked);
    QFETCH(bool, editor);
    QFETCH(QString, message);
    const QString path = folder + "/" + file;
    // The content is no real picture in any row, so the rows that start the editor also show that
    // the file is not decoded first.
    if (present)
        QVERIFY(fixtures::writeAll(path, "bytes"));
    QJsonObject asset = imageAsset("a1", path);
    asset["type"] = type;
    project = fixtures::newProject();
    fixtures::setDocumentKey(project->editSession(), "assets", QJsonArray{asset});
    // The helper is asked for no saves, so the test ends with the start and no reload follows.
    qputenv("CANVAS_STANDIN_SAVES", "0");
    if (!editor)
        qputenv("STUDIO_CANVAS_EXE", QFile::encodeName(folder + "/missing-editor"));
    QCOMPARE(project->canvasAvailable(), editor);

    const bool started = message == kWatching;
    QCOMPARE(project->editInCanvas(asked), started);
    QCOMPARE(project->messageText(), message);
    if (started) {
        QTRY_VERIFY_WITH_TIMEOUT(editorDone(), 10000);
        // The first log line holds the arguments as a compact JSON array, such as args
        // ["--link","/.../STILL.PNG"]. The path must arrive with its capitals unchanged.
        QCOMPARE(logLines().constFirst(), "args " + QJsonDocument(QJsonArray{"--link", path}).toJson(QJsonDocument::Compact));
    } else {
        QVERIFY(!QFileInfo::exists(logFile));
    }
}

// Three saves within 400 ms of each other reload the asset once, 400 ms after the last.
void TestCanvasBridge::threeSavesReloadOnce()
{
    const QString path = folder + "/still.png";
    QVERIFY(picture(path, {64, 36}, Qt::red));
    QVERIFY(picture(folder + "/edited.png", {80, 40}, Qt::blue));
    QVERIFY(open({imageAsset("a1", path)}));
    // Decoded once before the edit, so that the new picture must come from the file again.
    QCOMPARE(project->mediaStore()->frame("a1", 0, 64).pixelColor(10, 10), QColor(Qt::red));
    // An earlier edit, whose undo must not bring back the old size.
    QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "t", 0, 30)}));
    // Adding the clip may have sent frameChanged as well, so counting starts after it.
    reloads.clear();
    const int revision = project->revisionNumber();

    qputenv("CANVAS_STANDIN_PICTURE", QFile::encodeName(folder + "/edited.png"));
    // The saves are 120 ms apart, well inside the 400 ms of quiet, so each one must start the wait
    // again. With saves at 0, 120 and 240 ms the reload may come at 640 ms at the earliest.
    qputenv("CANVAS_STANDIN_SAVES", "3");
    qputenv("CANVAS_STANDIN_GAP_MS", "120");
    QVERIFY(project->editInCanvas("a1"));
    QTRY_VERIFY_WITH_TIMEOUT(editorDone(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 1, 5000);
    QVERIFY2(reloads.at(0) - lastSave() >= 400, qPrintable(QString::number(reloads.at(0) - lastSave())));
    // Waiting longer than the 400 ms of quiet gives a second reload time to show itself.
    QTest::qWait(600);
    QCOMPARE(reloads.size(), 1);
    // The new size and the new picture together make one revision, not two.
    QCOMPARE(project->revisionNumber(), revision + 1);

    // The new size is in the asset, the project is unsaved, the picture is the new one.
    const QJsonObject asset = assetById(*project, "a1");
    QCOMPARE(asset.value("width").toInt(), 80);
    QCOMPARE(asset.value("height").toInt(), 40);
    QVERIFY(project->isDirty());
    const QImage frame = project->mediaStore()->frame("a1", 0, 80);
    QCOMPARE(frame.size(), QSize(80, 40));
    QCOMPARE(frame.pixelColor(10, 10), QColor(Qt::blue));
    // This takes back the added clip. The width must stay 80 rather than return to the 64 recorded
    // when the clip was added, and redo must keep the new height too.
    project->undo();
    QCOMPARE(assetById(*project, "a1").value("width").toInt(), 80);
    project->redo();
    QCOMPARE(assetById(*project, "a1").value("height").toInt(), 40);
}

void TestCanvasBridge::saveByRenameIsFollowed()
{
    const QString path = folder + "/still.png";
    QVERIFY(picture(path, {64, 36}, Qt::red));
    QVERIFY(picture(folder + "/edited.png", {64, 36}, Qt::green));
    QVERIFY(open({imageAsset("a1", path)}));
    qputenv("CANVAS_STANDIN_MODE", "rename");
    qputenv("CANVAS_STANDIN_PICTURE", QFile::encodeName(folder + "/edited.png"));
    QVERIFY(project->editInCanvas("a1"));
    QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 1, 10000);
    // The helper must be done before the next line overwrites edited.png, the picture it saves
    // from.
    QTRY_VERIFY(editorDone());

    // The replaced file is watched again: the next save reloads too.
    QVERIFY(picture(folder + "/edited.png", {64, 36}, Qt::yellow));
    QVERIFY(saveAgain(path));
    QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 2, 5000);
    QCOMPARE(project->mediaStore()->frame("a1", 0, 64).pixelColor(10, 10), QColor(Qt::yellow));
}

void TestCanvasBridge::twoAssetsOnOneFile()
{
    const QString path = folder + "/shared.png";
    QVERIFY(picture(path, {64, 36}, Qt::red));
    QVERIFY(picture(folder + "/edited.png", {32, 32}, Qt::blue));
    QVERIFY(open({imageAsset("a1", path), imageAsset("a2", path), imageAsset("a3", folder + "/edited.png", {32, 32})}));
    qputenv("CANVAS_STANDIN_PICTURE", QFile::encodeName(folder + "/edited.png"));
    QVERIFY(project->editInCanvas("a1"));
    // Only a1 was opened for editing, but a2 uses the same file and must reload with it. The asset
    // a3 uses the file that is merely the source of the edit and must stay out, so the count is
    // two and not three.
    QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 2, 10000);
    QCOMPARE(assetById(*project, "a1").value("width").toInt(), 32);
    QCOMPARE(assetById(*project, "a2").value("width").toInt(), 32);
    QCOMPARE(project->mediaStore()->frame("a2", 0, 32).pixelColor(5, 5), QColor(Qt::blue));
}

void TestCanvasBridge::sameSizeOnlyRevises()
{
    const QString path = folder + "/still.bmp";
    QVERIFY(picture(path, {64, 36}, Qt::red));
    QVERIFY(picture(folder + "/edited.bmp", {64, 36}, Qt::cyan));
    QVERIFY(open({imageAsset("a1", path)}));
    QVERIFY(!project->isDirty());
    QCOMPARE(project->mediaStore()->frame("a1", 0, 64).pixelColor(10, 10), QColor(Qt::red));
    const QJsonObject before = project->editSession().document();
    const int revision = project->revisionNumber();
    // The spy is set up before the edit, so it holds only signals sent from here on.
    QSignalSpy changed(project.get(), &Project::changed);
    qputenv("CANVAS_STANDIN_PICTURE", QFile::encodeName(folder + "/edited.bmp"));
    QVERIFY(project->editInCanvas("a1"));
    QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 1, 10000);
    QCOMPARE(project->revisionNumber(), revision + 1);
    QVERIFY(!changed.isEmpty());
    // With the size unchanged there is nothing to record: the revision moves on and changed is
    // sent, but the document stays equal and the project needs no saving.
    QVERIFY(!project->isDirty());
    QCOMPARE(project->editSession().document(), before);
    QCOMPARE(project->mediaStore()->frame("a1", 0, 64).pixelColor(10, 10), QColor(Qt::cyan));
}

void TestCanvasBridge::failedStartStillWatches()
{
    const QString path = folder + "/still.png";
    QVERIFY(picture(path, {64, 36}, Qt::red));
    QVERIFY(open({imageAsset("a1", path)}));
    // A file that is there but cannot be run.
    QVERIFY(fixtures::writeAll(folder + "/broken-editor", "not a program"));
    qputenv("STUDIO_CANVAS_EXE", QFile::encodeName(folder + "/broken-editor"));
    // The start fails and is reported, yet the file has to be watched from this call on, since
    // nothing else in the test asks for it before the save below.
    QVERIFY(!project->editInCanvas("a1"));
    QCOMPARE(project->messageText(), QString("Tavimor Canvas を起動できませんでした"));

    qputenv("STUDIO_CANVAS_EXE", standIn().toUtf8());
    QVERIFY(picture(folder + "/edited.png", {64, 36}, Qt::magenta));
    qputenv("CANVAS_STANDIN_PICTURE", QFile::encodeName(folder + "/edited.png"));
    QVERIFY(saveAgain(path));
    QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 1, 5000);
    QCOMPARE(project->mediaStore()->frame("a1", 0, 64).pixelColor(10, 10), QColor(Qt::magenta));
}

void TestCanvasBridge::reloadAssetRefusals()
{
    const QString path = folder + "/still.png";
    QVERIFY(picture(path, {64, 36}, Qt::red));
    QVERIFY(open({imageAsset("a1", path), imageAsset("a2", folder + "/gone.png")}));
    const int revision = project->revisionNumber();
    // Neither an unknown id nor an asset whose file is gone may reload, and neither may move the
    // revision.
    QVERIFY(!project->reloadAsset("nobody"));
    QVERIFY(!project->reloadAsset("a2"));
    QCOMPARE(project->revisionNumber(), revision);
    // Reads the value anew on each call; index 0 is a1, the first asset given to open().
    const auto mediaRevision = [&] { return project->assets().at(0).toMap().value("mediaRevision").toULongLong(); };
    const quint64 before = mediaRevision();
    QVERIFY(project->reloadAsset("a1"));
    QCOMPARE(project->revisionNumber(), revision + 1);
    // Compared without waiting: a direct call to reloadAsset() has to finish its reload before it
    // returns, unlike one that follows a save.
    QCOMPARE(reloads.size(), 1);
    // The asset panel's thumbnail address follows a reload and a relink.
    QVERIFY(mediaRevision() > before);
    const quint64 reloaded = mediaRevision();
    // The copy has to exist before the asset is pointed at it. Its content is the same, so the
    // higher number below comes from the change of path alone.
    QVERIFY(QFile::copy(path, folder + "/moved.png"));
    QVERIFY(project->projectFiles().replaceAssetPath("a1", path, folder + "/moved.png"));
    QVERIFY(mediaRevision() > reloaded);
}

QTEST_MAIN(TestCanvasBridge)
#include "tst_canvasbridge.moc"
