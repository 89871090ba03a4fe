// The shared library's dialog and the work folder dialog in the real main
// window: colours, styles and logos applied to the selected clip or placed at
// the playhead, entries added from the selection and removed by the menu; the
// work folder's field, usage and copy mode.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "common/sessionfixture.h"
#include "media/localmedia.h"
#include "project/projectfixtures.h"
#include "workspace/sharedlibrary.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// Contents of library.json for every test: one colour whose name holds markup, two text styles
// sized 900 and 4 to fall outside the range a clip accepts, and one logo. The tests index into
// these lists and count from them (colours grow from 1, styles from 2, logos from 1), so an entry
// added or reordered here changes their expected numbers.
QByteArray libraryFile()
{
    const QJsonObject library{
        {"version", 1},
        {"colors", QJsonArray{QJsonObject{{"name", "<i>朱</i>"}, {"color", "#ffe05030"}}}},
        {"textStyles", QJsonArray{QJsonObject{{"name", "大見出し"}, {"font", "Noto Sans CJK JP"}, {"size", 900},
                                              {"color", "#ff3060f0"}, {"bold", true}, {"italic", true}},
                                  QJsonObject{{"name", "小"}, {"font", "Noto Sans CJK JP"}, {"size", 4},
                                              {"color", "#ff000000"}}}},
        {"logos", QJsonArray{QJsonObject{{"id", "0123456789ab"}, {"name", "社章"}, {"file", "0123456789ab.png"}}}},
    };
    return QJsonDocument(library).toJson();
}

} // namespace

class LibraryDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase once and init again before each test function; the remaining
    // private slots run as tests in the order declared.
    void initTestCase();
    void init();

    void appliesColoursAndStyles();
    void addsFromTheSelection();
    void placesALogo();
    void removesThroughTheMenu();
    void workFolderDialog();

private:
    QObject* openLibrary(WindowFixture& f);
    QQuickItem* itemIn(WindowFixture& f, const QString& name, int index = 0);
    void rightClick(WindowFixture& f, QQuickItem* item);

    // Lives as long as the test object and is deleted with its contents. The library folders,
    // mark.png and the work folder all sit inside it.
    QTemporaryDir folder;
    QString libraryFolder;
    // Numbers the library folders: library1 for the first test, library2 for the next, so entries
    // that one test adds or removes never reach another.
    int counter = 0;
};

void LibraryDialogTest::initTestCase()
{
    QVERIFY(folder.isValid());
}

void LibraryDialogTest::init()
{
    // Stored settings outlive a window, so a copy mode of "all" left by an earlier test or run
    // would break the default that workFolderDialog expects.
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
    libraryFolder = folder.filePath(QStringLiteral("library%1").arg(++counter));
    // Creates the library folder together with its logos subfolder, so it has to come before
    // either file is written.
    QVERIFY(QDir().mkpath(libraryFolder + "/logos"));
    QVERIFY(fixtures::writeAll(libraryFolder + "/library.json", libraryFile()));
    QImage logo(60, 30, QImage::Format_ARGB32);
    logo.fill(Qt::green);
    // The name must match the "file" of the logo entry in libraryFile(); placesALogo and
    // removesThroughTheMenu look for this exact path.
    QVERIFY(logo.save(libraryFolder + "/logos/0123456789ab.png"));
    // Set before the test body runs, and so before its WindowFixture is built.
    qputenv("VORNHELM_LIBRARY_DIR", libraryFolder.toUtf8());
}

// Opens the dialog through the menu as a user would and waits up to three seconds for it to report
// itself opened. Failure comes back as null because QVERIFY can't be used in a function that
// returns a value; callers wrap the call in QVERIFY instead.
QObject* LibraryDialogTest::openLibrary(WindowFixture& f)
{
    if (!f.chooseMenu("編集", "ライブラリ（Canvas と共通）…"))
        return nullptr;
    QObject* dialog = f.object("libraryDialog");
    if (!dialog || !QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000))
        return nullptr;
    // Settled in place, so that clicks land where the items are.
    QTest::qWait(100);
    return dialog;
}

// The index-th visible item of that name in the window.
QQuickItem* LibraryDialogTest::itemIn(WindowFixture& f, const QString& name, int index)
{
    // The name is tested first, so seen advances only on matching items. With index 1 the first
    // match compares 0 with 1 and is passed over, and the second compares 1 with 1 and is
    // returned. Rows may appear late, so callers usually wait with QTRY_VERIFY before using the
    // result.
    int seen = 0;
    return WindowFixture::findVisible(f.window, [&](QQuickItem* item) {
        return item->objectName() == name && seen++ == index;
    });
}

void LibraryDialogTest::rightClick(WindowFixture& f, QQuickItem* item)
{
    QTest::mouseClick(f.window, Qt::RightButton, {}, f.centreOf(item));
}

void LibraryDialogTest::appliesColoursAndStyles()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QJsonObject title = f.clip("text", {{"id", "t"}, {"track", 2}, {"start", 0}, {"duration", 60},
                                              {"text", "見出し"}, {"color", "#ffffffff"}});
    QVERIFY(f.open(WindowFixture::document({title})));
    QVERIFY(openLibrary(f));
    QCOMPARE(f.editor.library->colors().size(), 1);

    // A name from the file is shown as it is written, markup included.
    QTRY_VERIFY(itemIn(f, "colorSwatch"));
    QObject* tip = itemIn(f, "colorSwatch")->findChild<QObject*>("colorTip");
    QVERIFY(tip);
    auto* tipText = qvariant_cast<QObject*>(tip->property("contentItem"));
    QVERIFY(tipText);
    QCOMPARE(tipText->property("text").toString(), QString("<i>朱</i>"));
    // The text property reads the same whether or not markup is interpreted; only the format shows
    // that the tags are displayed literally.
    QCOMPARE(tipText->property("textFormat").toInt(), int(Qt::PlainText));

    // Nothing selected: the user is told what to select.
    QTRY_VERIFY(itemIn(f, "colorSwatch"));
    f.click(itemIn(f, "colorSwatch"));
    QTRY_COMPARE(f.project().messageText(), QString("テロップかシェイプを選んでからクリックしてください"));
    f.click(itemIn(f, "styleRow"));
    QTRY_COMPARE(f.project().messageText(), QString("テロップを選んでからクリックしてください"));
    // Both refused clicks must leave the clip as it was, which is why they come before the
    // selection is made.
    QCOMPARE(fixtures::clipById(f.session(), "t").value("color").toString(), QString("#ffffffff"));

    f.project().select("t");
    f.click(itemIn(f, "colorSwatch"));
    QTRY_COMPARE(fixtures::clipById(f.session(), "t").value("color").toString(), QString("#ffe05030"));

    f.click(itemIn(f, "styleRow"));
    QTRY_COMPARE(fixtures::clipById(f.session(), "t").value("font").toString(), QString("Noto Sans CJK JP"));
    // Once the font has arrived, the remaining fields are read from a single snapshot. The style's
    // own colour replaces the one the swatch has just set.
    QJsonObject clip = fixtures::clipById(f.session(), "t");
    QCOMPARE(clip.value("bold"), QJsonValue(true));
    QCOMPARE(clip.value("italic"), QJsonValue(true));
    QCOMPARE(clip.value("color").toString(), QString("#ff3060f0"));
    // 900 is clamped to 400 on the way in.
    QCOMPARE(clip.value("params").toObject().value("fontSize").toDouble(), 400.0);

    // Both styles use the same font, so the wait is on the size instead: 4 is raised to the
    // minimum of 8. This style has no bold entry, and that clears the bold set by the first style
    // instead of leaving it on.
    f.click(itemIn(f, "styleRow", 1));
    QTRY_COMPARE(fixtures::clipById(f.session(), "t").value("params").toObject().value("fontSize").toDouble(), 8.0);
    QCOMPARE(fixtures::clipById(f.session(), "t").value("bold"), QJsonValue(false));
    VERIFY_NO_QML_WARNINGS(f);
}

void LibraryDialogTest::addsFromTheSelection()
{
    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject title = f.clip("text", {{"id", "t"}, {"name", "タイトル"}, {"track", 2}, {"start", 0}, {"duration", 60},
                                        {"text", "見出し"}, {"color", "#ff112233"}, {"font", "Noto Serif CJK JP"},
                                        {"bold", true}});
    // QJsonObject hands out values by copy, so the nested params are taken out, changed and put
    // back.
    QJsonObject params = title.value("params").toObject();
    params["fontSize"] = 72;
    title["params"] = params;
    QVERIFY(f.open(WindowFixture::document({title})));
    QVERIFY(openLibrary(f));
    QVERIFY(!f.object("addSelectedColorButton")->property("enabled").toBool());
    QVERIFY(!f.object("addStyleButton")->property("enabled").toBool());

    f.project().select("t");
    QTRY_VERIFY(f.object("addStyleButton")->property("enabled").toBool());
    f.click(f.item("addSelectedColorButton"));
    QTRY_COMPARE(f.editor.library->colors().size(), 2);
    // The new colour is named after the clip. The whole map is compared, so an additional key
    // would fail too.
    QCOMPARE(f.editor.library->colors().at(1).toMap(), (QVariantMap{{"name", "タイトル"}, {"color", "#ff112233"}}));

    f.click(f.item("addStyleButton"));
    QTRY_COMPARE(f.editor.library->textStyles().size(), 3);
    const QVariantMap style = f.editor.library->textStyles().at(2).toMap();
    // Unlike a colour, a style is named after its font and size, not after the clip.
    QCOMPARE(style.value("name").toString(), QString("Noto Serif CJK JP 72"));
    QCOMPARE(style.value("size").toDouble(), 72.0);
    QCOMPARE(style.value("bold").toBool(), true);
    QCOMPARE(style.value("italic").toBool(), false);
    QTRY_VERIFY(itemIn(f, "styleRow", 2));

    // The colour picker's answer goes to the library with no name.
    f.click(f.item("addColorButton"));
    QObject* picker = f.object("libraryColorPicker");
    QTRY_VERIFY(picker->property("visible").toBool());
    QVERIFY(picker->setProperty("selectedColor", QColor(10, 20, 30)));
    // Emitting the signal stands in for the user pressing OK. It doesn't close the picker, hence
    // the separate close.
    QVERIFY(QMetaObject::invokeMethod(picker, "accepted"));
    QVERIFY(QMetaObject::invokeMethod(picker, "close"));
    QTRY_COMPARE(f.editor.library->colors().size(), 3);
    // With no name given, the colour's own code is used: 10, 20, 30 with full alpha gives FF 0A 14
    // 1E.
    QCOMPARE(f.editor.library->colors().at(2).toMap().value("name").toString(), QString("#FF0A141E"));

    // The file picker's answer is read as a picture.
    f.click(f.item("addLogoButton"));
    QObject* files = f.object("logoPicker");
    QTRY_VERIFY(files->property("visible").toBool());
    QCOMPARE(files->property("nameFilters").toStringList(), QStringList{"画像 (*.png *.jpg *.jpeg *.webp *.bmp)"});
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::yellow);
    const QString source = folder.filePath("mark.png");
    QVERIFY(picture.save(source));
    QVERIFY(files->setProperty("file", QUrl::fromLocalFile(source)));
    QVERIFY(QMetaObject::invokeMethod(files, "accepted"));
    QVERIFY(QMetaObject::invokeMethod(files, "close"));
    QTRY_COMPARE(f.editor.library->logos().size(), 2);
    // The logo's name is the file name without its extension: mark.png becomes "mark".
    QCOMPARE(f.editor.library->logos().at(1).toMap().value("name").toString(), QString("mark"));
    VERIFY_NO_QML_WARNINGS(f);
}

void LibraryDialogTest::placesALogo()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({})));
    f.project().setFrame(15);
    QVERIFY(openLibrary(f));
    QTRY_VERIFY(itemIn(f, "logoTile"));
    f.click(itemIn(f, "logoTile"));
    const QString path = libraryFolder + "/logos/0123456789ab.png";
    QTRY_COMPARE(f.project().clips().size(), 1);
    const QJsonArray assets = f.session().document().value("assets").toArray();
    QCOMPARE(assets.size(), 1);
    // The asset refers to the picture inside the library folder itself.
    QCOMPARE(assets.at(0).toObject().value("path").toString(), path);
    const QVariantMap clip = f.project().clips().at(0).toMap();
    QCOMPARE(clip.value("assetId").toString(), assets.at(0).toObject().value("id").toString());
    // At the playhead, on the first track that is not audio: the default document's first one.
    QCOMPARE(clip.value("start").toInt(), 15);
    QCOMPARE(clip.value("track").toInt(), 0);
    VERIFY_NO_QML_WARNINGS(f);
}

void LibraryDialogTest::removesThroughTheMenu()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(openLibrary(f));
    QTRY_VERIFY(itemIn(f, "styleRow", 1));
    // Index 1 is the second style, so the first must be the one that remains.
    rightClick(f, itemIn(f, "styleRow", 1));
    QObject* menu = f.object("libraryMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    f.click(f.item("libraryRemove"));
    QTRY_COMPARE(f.editor.library->textStyles().size(), 1);
    QCOMPARE(f.editor.library->textStyles().at(0).toMap().value("name").toString(), QString("大見出し"));

    // The same menu serves styles and logos. Without waiting for it to close, the next check for
    // "opened" could be met by the earlier opening.
    QTRY_VERIFY(!menu->property("visible").toBool());
    rightClick(f, itemIn(f, "logoTile"));
    QTRY_VERIFY(menu->property("opened").toBool());
    f.click(f.item("libraryRemove"));
    QTRY_VERIFY(f.editor.library->logos().isEmpty());
    // Removing a logo deletes its picture as well as its entry.
    QVERIFY(!QFileInfo::exists(libraryFolder + "/logos/0123456789ab.png"));
    VERIFY_NO_QML_WARNINGS(f);
}

void LibraryDialogTest::workFolderDialog()
{
    WindowFixture f;
    QVERIFY(f.show());
    LocalMedia& media = *f.editor.localMedia;
    const QString work = folder.filePath("work");
    QVERIFY(media.setFolder(work));
    // 1536 bytes is 1.5 KB, so the label's "1 KB" below shows that the size is rounded down.
    QVERIFY(fixtures::writeAll(work + "/abc-clip.mp4", QByteArray(1536, 'x')));
    QVERIFY(f.chooseMenu("編集", "素材の作業フォルダ…"));
    QObject* dialog = f.object("mediaSettings");
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The field shows the path with backslashes, while the code keeps forward slashes; replace
    // works on a copy, leaving work unchanged.
    QCOMPARE(f.object("workFolderField")->property("text").toString(), QString(work).replace('/', '\\'));
    QCOMPARE(f.object("usageLabel")->property("text").toString(), QString("使用量：1 KB（1個）"));
    QCOMPARE(f.object("copyModeChoice")->property("currentIndex").toInt(), 0);
    QVERIFY(f.object("defaultFolderButton")->property("enabled").toBool());

    // "すべての素材" is the second choice.
    QVERIFY(QMetaObject::invokeMethod(f.object("copyModeChoice"), "activated", Q_ARG(int, 1)));
    QCOMPARE(media.mode(), QString("all"));
    QCOMPARE(QSettings().value("media/copyMode").toString(), QString("all"));

    f.click(f.item("defaultFolderButton"));
    QTRY_COMPARE(media.folder(), media.defaultFolder());
    // Returning to the default removes the stored key instead of saving the default path under it.
    QVERIFY(!QSettings().contains("media/folder"));
    QTRY_VERIFY(!f.object("defaultFolderButton")->property("enabled").toBool());
    // The test doesn't control what the default folder holds, so the expected text is taken from
    // media and not written out as a fixed figure.
    QCOMPARE(f.object("usageLabel")->property("text").toString(), "使用量：" + media.usage());
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<LibraryDialogTest>(argc, argv, false);
}

#include "tst_librarydialog.moc"
