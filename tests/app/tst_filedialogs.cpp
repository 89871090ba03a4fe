/*
 * Drives the editor's file dialogs through a real window and checks what the user sees and what
 * comes out: titles, filters, start folder, button texts, imported files and saved names. A test
 * builds its own WindowFixture, opens a dialog by object name or by menu, and then works on the
 * QFileDialog widget that shownFileDialog() hands back. Two things outlive a single test: the
 * application's QSettings, where the last used folders are remembered, and one temporary
 * directory. The settings are cleared before each test, and the directory is shared by giving
 * tests subfolders of their own. The entry point sets the environment before the runner starts,
 * because the choice of dialog depends on it.
 */
#include "app/filedialogdriver.h"
#include "app/startup.h"
#include "app/windowfixture.h"
#include "media/localmedia.h"
#include "project/dialogfolders.h"
#include "project/projectfixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QQmlContext>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// The order matters: opensWithItsTitleFiltersAndFolder() uses the value as an index into its array
// of QFileDialog file modes, so a new entry needs a matching one there at the same position.
enum Mode { OneFile, SeveralFiles, SaveFile, Folder };

// Resolves symbolic links, so that a temporary folder reached through a link still equals the path
// the dialog reports. Qt returns an empty string for a path that does not exist, so two missing
// folders would compare equal; the expected folder has to exist when it is compared.
QString canonical(const QString& folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

// The accept button's label as Qt's Japanese translation words it.
QString acceptLabel(Mode mode)
{
    if (mode == SaveFile)
        return QCoreApplication::translate("QFileDialog", "&Save");
    // OneFile and SeveralFiles share the Open label. Without a loaded catalogue translate() gives
    // back the English source text, so a comparison with this result alone does not prove that the
    // text is Japanese.
    return QCoreApplication::translate("QFileDialog", mode == Folder ? "&Choose" : "&Open");
}

// Compared as a whole with the dialog's name filter, so the extensions, their order and the
// full-width punctuation all count.
const QString mediaFilter = QStringLiteral(
    "メディア (*.mp4 *.mov *.mkv *.webm *.avi *.m4v *.wav *.mp3 *.m4a *.flac *.ogg *.png *.jpg *.jpeg *.webp *.svg)");
const QString fcpFilter = QStringLiteral("Final Cut Pro XML（Premiere・Resolve用） (*.xml)");
// Serves twice: as the second filter expected of the interchange export, and as the text the type
// box must show once that filter is picked.
const QString edlFilter = QStringLiteral("EDL（CMX3600） (*.edl)");

} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class FileDialogsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void qtTextsAreJapanese();
    void opensWithItsTitleFiltersAndFolder_data();
    void opensWithItsTitleFiltersAndFolder();
    void mediaDialogImportsSeveralFilesChosenTogether();
    void saveDialogsTakeATypedNameWithOneClick_data();
    void saveDialogsTakeATypedNameWithOneClick();
    void folderDialogTakesTheFolderChosenInItsList();

private:
    // Opens one of the window's file dialogs as its menu entry or button does.
    QFileDialog* openDialog(WindowFixture& f, const QString& name);
    // A project saved in a folder of its own, so that it has a folder.
    bool openSavedProject(WindowFixture& f, const QString& folder);

    // Lives as long as the test object and is deleted with it, so files from earlier rows are
    // still there when later ones run. That is why paths below it carry the row's name or a folder
    // name used by one test.
    QTemporaryDir work;
};

void FileDialogsTest::initTestCase()
{
    // As the editor's start-up does, whatever the locale.
    installQtTranslations();
}

// QTest calls this before each test function and again before each table row. Rows share kinds:
// mediaDialog stores a remembered folder for "media", and logoPicker, of the same kind, must still
// start in its project's folder.
void FileDialogsTest::init()
{
    QSettings settings;
    settings.remove(QStringLiteral("dialogs"));
    windowtest::removeRecoveries();
}

QFileDialog* FileDialogsTest::openDialog(WindowFixture& f, const QString& name)
{
    QObject* dialog = f.object(name);
    // An unknown object name gives null, which callers check before they touch the dialog.
    if (!dialog)
        return nullptr;
    f.eval(QStringLiteral("open()"), dialog);
    return windowtest::shownFileDialog();
}

bool FileDialogsTest::openSavedProject(WindowFixture& f, const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QString file = folder + QStringLiteral("/cut.vstudio");
    // Loading runs only if saving succeeded, so the result is true only when both worked.
    return f.project().save(file) && f.project().load(file);
}

void FileDialogsTest::qtTextsAreJapanese()
{
    // Qt's own words come from its Japanese catalogue, whatever the locale.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    // Only the word is looked for, since a Japanese translation may carry a shortcut letter beside
    // it.
    QVERIFY(QCoreApplication::translate("QFileDialog", "&Save").contains(QStringLiteral("保存")));
    QVERIFY(QCoreApplication::translate("QFileDialog", "&Open").contains(QStringLiteral("開く")));

    // The window's own dialogs show them on their standard buttons.
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.chooseMenu("編集", "タイムコードへ移動…"));
    QObject* seek = f.object("seekDialog");
    // A Qt Quick popup reports opened only after its enter transition has finished, hence the
    // wait.
    QTRY_VERIFY(seek->property("opened").toBool());
    // Takes the button as QML text, so "Dialog.Cancel" is evaluated as
    // standardButton(Dialog.Cancel) on the dialog. A missing button gives an empty string, which
    // fails the comparison instead of dereferencing null.
    auto text = [&](const char* button) {
        auto* item = qvariant_cast<QQuickItem*>(f.eval(QStringLiteral("standardButton(%1)").arg(button), seek));
        return item ? item->property("text").toString() : QString();
    };
    QCOMPARE(text("Dialog.Cancel"), QStringLiteral("キャンセル"));
    QCOMPARE(text("Dialog.Ok"), QCoreApplication::translate("QPlatformTheme", "OK"));
    QVERIFY(f.clickDialogButton(seek, "Dialog.Cancel"));
    QTRY_VERIFY(!seek->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void FileDialogsTest::opensWithItsTitleFiltersAndFolder_data()
{
    // The row's name is itself input: it is the object name of the dialog to open and the name of
    // the row's folder. The mode travels as int and is cast back to Mode where it is needed.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("suffix");

    const QStringList all{QStringLiteral("すべてのファイル (*)")};
    const QStringList cube{"3D LUT (*.cube)"};
    const QStringList srt{"SubRip (*.srt)"};
    const QStringList motion{"モーションテンプレート (*.vmotion)"};
    QTest::newRow("mediaDialog") << "media" << "動画・音声・画像を読み込む" << QStringList{mediaFilter} + all
                                 << int(SeveralFiles) << "";
    QTest::newRow("openDialog") << "project" << "プロジェクトを開く"
                                << QStringList{"Tavimor Studio (*.vstudio *.autosave)"} + all << int(OneFile) << "";
    QTest::newRow("saveDialog") << "project" << "プロジェクトを保存" << QStringList{"Tavimor Studio (*.vstudio)"}
                                << int(SaveFile) << "vstudio";
    QTest::newRow("lutDialog") << "lut" << "LUT（.cube）を読み込む" << cube << int(OneFile) << "";
    QTest::newRow("lutFileDialog") << "lut" << "LUT（.cube）を読み込む" << cube << int(OneFile) << "";
    QTest::newRow("subtitleDialog") << "subtitles" << "SRT字幕を読み込む" << srt << int(OneFile) << "";
    QTest::newRow("srtDialog") << "subtitles" << "台本にするSRTを読み込む" << srt << int(OneFile) << "";
    // With two filters offered, the expected default suffix is that of the first one, here srt and
    // in the next row xml.
    QTest::newRow("captionExportDialog") << "subtitles" << "言語別の字幕を書き出す"
                                         << QStringList{"SubRip (*.srt)", "WebVTT (*.vtt)"} << int(SaveFile) << "srt";
    QTest::newRow("interchangeExportDialog") << "interchange" << "XML・EDLを書き出す"
                                             << QStringList{fcpFilter, edlFilter} << int(SaveFile) << "xml";
    QTest::newRow("interchangeImportDialog") << "interchange" << "XML・EDLを読み込む"
                                             << QStringList{"XML・EDL (*.xml *.edl)"} << int(OneFile) << "";
    QTest::newRow("motionTemplateImportDialog") << "templates" << "モーションテンプレートを読み込む" << motion
                                                << int(OneFile) << "";
    QTest::newRow("motionTemplateExportDialog") << "templates" << "モーションテンプレートを書き出す" << motion
                                                << int(SaveFile) << "vmotion";
    QTest::newRow("exportDestination") << "export" << "書き出し先" << QStringList{"MP4 (*.mp4)"} << int(SaveFile)
                                       << "mp4";
    // An empty filter list means that the filters are not checked for this row, not that the
    // dialog must have none.
    QTest::newRow("retryDestination") << "export" << "再試行の出力先（新しい名前）" << QStringList{}
                                      << int(SaveFile) << "";
    QTest::newRow("logoPicker") << "media" << "ロゴの画像" << QStringList{"画像 (*.png *.jpg *.jpeg *.webp *.bmp)"}
                                << int(OneFile) << "";
    QTest::newRow("replacementDialog") << "media" << "素材の新しい場所を選択" << QStringList{} << int(OneFile) << "";
    QTest::newRow("restoreChooser") << "project" << "履歴を新しいプロジェクトとして復元"
                                    << QStringList{"Studio (*.vstudio)"} << int(SaveFile) << "vstudio";
    // A folder dialog is expected in accept-open mode, as only SaveFile rows ask for accept-save.
    QTest::newRow("stemFolderDialog") << "export" << "ステムの保存先" << QStringList{} << int(Folder) << "";
    QTest::newRow("collectChooser") << "project" << "プロジェクトと素材のコピーを保存する空のフォルダー"
                                    << QStringList{} << int(Folder) << "";
}

void FileDialogsTest::opensWithItsTitleFiltersAndFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, filters);
    QFETCH(int, mode);
    QFETCH(QString, suffix);
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    WindowFixture f;
    QVERIFY(f.show());
    const QString projectFolder = work.filePath(name + "/project");
    QVERIFY(openSavedProject(f, projectFolder));

    // First the open project's folder, then the folder last used for the kind.
    const QString remembered = work.filePath(name + "/remembered");
    QVERIFY(QDir().mkpath(remembered));
    // Both passes use the same window and the same saved project. In the second, the project's
    // folder is still available, so starting in the remembered one shows that it takes precedence.
    for (const QString& start : {projectFolder, remembered}) {
        // Written only now, so that the first pass runs with the settings init() left without a
        // remembered folder.
        if (start == remembered)
            QSettings().setValue(dialogFolderKey(kind), remembered);
        QFileDialog* dialog = openDialog(f, name);
        QVERIFY2(dialog, "no widget file dialog showed");
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(start));
        if (!filters.isEmpty())
            QCOMPARE(dialog->nameFilters(), filters);
        QCOMPARE(dialog->defaultSuffix(), suffix);
        QCOMPARE(dialog->acceptMode(), mode == SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Indexed by Mode: a SaveFile row has mode 2 and expects AnyFile, which lets the user name
        // a file that does not exist yet.
        const QFileDialog::FileMode fileModes[] = {QFileDialog::ExistingFile, QFileDialog::ExistingFiles,
                                                   QFileDialog::AnyFile, QFileDialog::Directory};
        QCOMPARE(dialog->fileMode(), fileModes[mode]);

        // Its buttons speak Japanese, the accept button naming what it does.
        QPushButton* accept = windowtest::fileDialogButton(dialog, QDialogButtonBox::AcceptRole);
        QVERIFY(accept);
        QCOMPARE(accept->text(), acceptLabel(Mode(mode)));
        // Catches a missing catalogue: both sides of the comparison above would then be the same
        // English text and agree.
        QVERIFY(accept->text() != (mode == SaveFile ? "&Save" : mode == Folder ? "&Choose" : "&Open"));
        QPushButton* cancel = windowtest::fileDialogButton(dialog, QDialogButtonBox::RejectRole);
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("キャンセル"));

        QVERIFY(windowtest::cancelFileDialog(dialog));
        // The next pass opens the same object again, so it must first have stopped being visible.
        QTRY_VERIFY(!f.object(name)->property("visible").toBool());
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void FileDialogsTest::mediaDialogImportsSeveralFilesChosenTogether()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString media = work.filePath("several/media");
    QVERIFY(QDir().mkpath(media));
    // Four pictures are written and three get picked; b.png stays out, which shows that the
    // selection is imported and not the whole folder.
    const QStringList names{"a.png", "b.png", "c.png", "d.png"};
    for (const QString& picture : names) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(media + "/" + picture));
    }

    QVERIFY(f.chooseMenu("ファイル", "素材を読み込む…"));
    QFileDialog* dialog = windowtest::shownFileDialog();
    QVERIFY(dialog);
    // The user goes to the folder by typing it, then picks three of its files.
    QVERIFY(windowtest::typeFileName(dialog, media));
    // Return on a typed folder path moves the dialog into that folder instead of accepting it, so
    // the dialog stays open for the selection.
    QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    QTRY_COMPARE(canonical(dialog->directory().absolutePath()), canonical(media));
    QVERIFY(windowtest::chooseInFileList(dialog, {"a.png", "c.png", "d.png"}));
    // The selection has to reach the dialog before the accept button is clicked.
    QTRY_COMPARE(dialog->selectedFiles().size(), 3);
    QVERIFY(windowtest::clickFileDialogButton(dialog, QDialogButtonBox::AcceptRole));
    QTRY_COMPARE(f.project().assets().size(), 3);
    QStringList imported;
    for (const QVariant& asset : f.project().assets())
        imported << asset.toMap().value("name").toString();
    // Sorted because the order of import is not part of what is checked.
    imported.sort();
    QCOMPARE(imported, (QStringList{"a.png", "c.png", "d.png"}));

    // The next opening starts where the files came from.
    QVERIFY(f.chooseMenu("ファイル", "素材を読み込む…"));
    dialog = windowtest::shownFileDialog();
    QVERIFY(dialog);
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(media));
    QVERIFY(windowtest::cancelFileDialog(dialog));
    // Cancelling must add nothing, so the count stays at three.
    QCOMPARE(f.project().assets().size(), 3);
    VERIFY_NO_QML_WARNINGS(f);
}

void FileDialogsTest::saveDialogsTakeATypedNameWithOneClick_data()
{
    // An empty filter leaves the type the dialog opens with. The suffix is the one the written
    // file must end in, although the typed name has none.
    QTest::addColumn<QString>("menuEntry");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("save project") << "名前を付けて保存…" << "" << "vstudio";
    QTest::newRow("interchange as XML") << "XML・EDLを書き出す（Premiere・Resolve用）…" << "" << "xml";
    // The same menu entry as the row above, but with the second type chosen, so the typed name
    // "cut" has to become cut.edl and not cut.xml.
    QTest::newRow("interchange as EDL") << "XML・EDLを書き出す（Premiere・Resolve用）…" << edlFilter << "edl";
}

void FileDialogsTest::saveDialogsTakeATypedNameWithOneClick()
{
    QFETCH(QString, menuEntry);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);

    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({f.clip("shape", {{"id", "a"}, {"track", 0}, {"start", 0},
                                                                 {"duration", 60}})})));
    const QString target = work.filePath(QStringLiteral("saved-%1/elsewhere").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(target));

    QVERIFY(f.chooseMenu("ファイル", menuEntry));
    QFileDialog* dialog = windowtest::shownFileDialog();
    QVERIFY(dialog);
    if (!filter.isEmpty()) {
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(types);
        // The next type in the list, chosen by key as in any combo box.
        types->setFocus();
        // One press moves one entry down, from the XML type to the EDL type; the comparison below
        // fails if the list order changes.
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentText(), filter);
    }
    // A name without its suffix, in another folder than the one offered.
    QVERIFY(windowtest::typeFileName(dialog, target + "/cut"));
    QPushButton* accept = windowtest::fileDialogButton(dialog, QDialogButtonBox::AcceptRole);
    // In save mode Qt's dialog can label this button Open while the name field holds a folder, so
    // the test waits for the Save label before it clicks.
    QTRY_COMPARE(accept->text(), acceptLabel(SaveFile));
    QVERIFY(windowtest::clickFileDialogButton(dialog, QDialogButtonBox::AcceptRole));
    QTRY_VERIFY(!dialog->isVisible());
    const QString written = target + "/cut." + suffix;
    // On a timeout the project's own message is printed as the reason. For the row "save project"
    // the awaited file is cut.vstudio.
    QTRY_VERIFY2(QFileInfo::exists(written), qPrintable(f.project().messageText()));
    // The suffix must be part of the name from the start, with no second file left under the bare
    // name.
    QVERIFY(!QFileInfo::exists(target + "/cut"));

    // The next opening starts in the folder of that file.
    QVERIFY(f.chooseMenu("ファイル", menuEntry));
    dialog = windowtest::shownFileDialog();
    QVERIFY(dialog);
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(target));
    QVERIFY(windowtest::cancelFileDialog(dialog));
    VERIFY_NO_QML_WARNINGS(f);
}

void FileDialogsTest::folderDialogTakesTheFolderChosenInItsList()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString parent = work.filePath("work-folders");
    QVERIFY(QDir().mkpath(parent + "/chosen"));
    QVERIFY(QDir().mkpath(parent + "/other"));
    // Borrowed from the fixture's editor, so it is valid only while f lives.
    LocalMedia* media = f.editor.localMedia.get();
    // From here on, work means this path and no longer the temporary directory member; parent has
    // to be built before it.
    const QString work = parent + "/current";
    QVERIFY(QDir().mkpath(work));
    QVERIFY(media->setFolder(work));

    // The work folder's dialog opens in the work folder; a work folder that
    // is gone leaves the usual start (here the videos or the home folder),
    // never the program's folder.
    QFileDialog* dialog = openDialog(f, "workFolderPicker");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("作業フォルダを選ぶ"));
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(work));
    QVERIFY(windowtest::cancelFileDialog(dialog));
    // The folder is deleted while it is still the one set as work folder, which creates the case
    // of a work folder that is gone.
    QVERIFY(QDir(work).removeRecursively());
    dialog = openDialog(f, "workFolderPicker");
    QVERIFY(dialog);
    QVERIFY(canonical(dialog->directory().absolutePath()) != canonical(QDir::currentPath()));
    // The fallback is the same folder the project offers for the media kind, given as a URL and
    // therefore turned into a local path.
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(f.project().dialogFolder("media").toLocalFile()));
    QVERIFY(windowtest::cancelFileDialog(dialog));

    // One click on a folder in the list and one on the accept button choose
    // it, not the folder the list shows.
    QVERIFY(media->setFolder(parent));
    dialog = openDialog(f, "workFolderPicker");
    QVERIFY(dialog);
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(parent));
    // The list shows parent, and "chosen" has a sibling "other", so the result below can only come
    // from the entry selected here.
    QVERIFY(windowtest::chooseInFileList(dialog, {"chosen"}));
    QCOMPARE(windowtest::fileDialogButton(dialog, QDialogButtonBox::AcceptRole)->text(), acceptLabel(Folder));
    QVERIFY(windowtest::clickFileDialogButton(dialog, QDialogButtonBox::AcceptRole));
    QTRY_VERIFY(!dialog->isVisible());
    // Taking the folder on display would leave the work folder at parent, and this wait would then
    // time out.
    QTRY_COMPARE(canonical(media->folder()), canonical(parent + "/chosen"));
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    // No desktop's dialogs: Qt's widget dialog serves, as on a bare X display.
    qputenv("QT_QPA_PLATFORMTHEME", "");
    // Both variables must be settled before the runner is called, because Qt picks its platform
    // theme, and with it native or widget dialogs, when the application object is created.
    qunsetenv("XDG_CURRENT_DESKTOP");
    return windowtest::runWindowTest<FileDialogsTest>(argc, argv, false);
}

#include "tst_filedialogs.moc"
