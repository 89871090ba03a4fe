// The production dialog in the real main window with the real project: its
// header for unsaved, dirty and read-only projects, a failed comparison, the
// image editor's mode, and each tab's buttons reaching their calls.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "project/projectfixtures.h"
#include "workspace/projectsafety.h"
#include "workspace/workspacepreferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// The id also serves as name and text. A test can thus tell from the text which saved state it
// has: "one" is the untouched title, any other text comes from a later edit.
QJsonObject title(const WindowFixture& f, const QString& id, int start = 0)
{
    return f.clip("text", {{"id", id}, {"name", id}, {"text", id}, {"track", 2}, {"start", start}, {"duration", 30},
                           {"font", "Noto Sans CJK JP"}});
}

} // namespace

// The tests share static helpers that drive the dialog, and each builds its own WindowFixture. The
// helpers that return a value report failure as null, empty or false, and the test checks that
// result itself.
class ProDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void unsavedProject();
    void dirtyProjectKeepsReviewClosed();
    void readOnlyProjectNamesTheHolder();
    void failedComparisonShowsTheError();
    void historyTab();
    void recoveryTab();
    void reviewTab();
    void preflightTab();
    void workspaceTab();
    void imageEditorMode();

private:
    // Opens the dialog from the File menu.
    static QObject* openDialog(WindowFixture& f);
    // A project saved twice with other content, so that the history holds one version.
    static QString savedWithHistory(WindowFixture& f);
    // Both helpers use the object without a null check, so the name must belong to something that
    // exists by then. For parts created with a list entry, such as "commentText", wait for
    // f.item() first.
    static QString text(WindowFixture& f, const QString& name) { return f.object(name)->property("text").toString(); }
    static bool enabled(WindowFixture& f, const QString& name) { return f.object(name)->property("enabled").toBool(); }
    static void showTab(WindowFixture& f, const QString& tab);
    // A file or folder chooser answered with a choice, as when the user picks it
    // (the chooser's own view is left out), then closed.
    static bool accept(QObject* chooser, const char* property, const QUrl& choice);
    // Clicks a button until its property turns true: the dialog may still be
    // settling into place when it reports itself open.
    static void clickUntil(WindowFixture& f, QQuickItem* button, const char* property);

    // Files here outlive the single test, so tests use different names in it. The counter gives
    // the package folder a name of its own.
    QTemporaryDir folder;
    int counter = 0;
};

void ProDialogTest::initTestCase()
{
    QVERIFY(folder.isValid());
}

void ProDialogTest::init()
{
    // Saved layouts, shortcuts and recovery files would otherwise carry over from one test to the
    // next, and this dialog shows them. They have to be cleared before the test builds its window.
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

QObject* ProDialogTest::openDialog(WindowFixture& f)
{
    if (!f.chooseMenu("ファイル", "制作管理・保存履歴…"))
        return nullptr;
    QObject* dialog = f.object("proDialog");
    // "opened" is true only after the opening transition, so the positions of the buttons have
    // mostly settled. The result is null if the menu entry, the dialog or the opening fails, and
    // callers check for that.
    if (!dialog || !QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000))
        return nullptr;
    return dialog;
}

QString ProDialogTest::savedWithHistory(WindowFixture& f)
{
    const QString path = f.folder.filePath(QStringLiteral("film.vstudio"));
    if (!f.open(WindowFixture::document({title(f, "one")})) || !f.project().save(path))
        return {};
    // The first save writes the text "one". The edit makes the second save differ from it, and
    // that save moves the earlier state into the history: one version with "one", while the
    // project file holds "two".
    fixtures::retitleFirstClip(f.project(), "two");
    if (!f.project().save())
        return {};
    // The canonical form has symbolic links resolved, which matters when the temporary folder is
    // reached through one; the dialog's path is compared with exactly this string. For a file that
    // does not exist it would be empty, which callers take as failure.
    return QFileInfo(path).canonicalFilePath();
}

void ProDialogTest::clickUntil(WindowFixture& f, QQuickItem* button, const char* property)
{
    QVERIFY(button);
    QVERIFY(QTest::qWaitFor([&] {
        // The property is read before each click: a second click on a button that has already
        // turned could switch it back. The short wait afterwards lets the click take effect before
        // the property is read again.
        if (!button->property(property).toBool())
            f.click(button);
        QTest::qWait(50);
        return button->property(property).toBool();
    }, 5000));
}

bool ProDialogTest::accept(QObject* chooser, const char* property, const QUrl& choice)
{
    // The choice is set first because whatever handles "accepted" reads it from the chooser. The
    // signal is invoked by name like a method, and the close comes last. The chain stops at the
    // first step that fails and gives false.
    return chooser->setProperty(property, choice) && QMetaObject::invokeMethod(chooser, "accepted")
           && QMetaObject::invokeMethod(chooser, "close");
}

void ProDialogTest::showTab(WindowFixture& f, const QString& tab)
{
    clickUntil(f, f.item(tab), "checked");
}

void ProDialogTest::unsavedProject()
{
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = openDialog(f);
    QVERIFY(dialog);
    QCOMPARE(text(f, "proPath"), QString("未保存のプロジェクト"));
    QCOMPARE(text(f, "proLockState"), QString("このアプリで編集・保存できます"));
    QVERIFY(f.item("noVersions")->isVisible());
    QCOMPARE(f.object("versionList")->property("count").toInt(), 0);

    showTab(f, "reviewTab");
    // Author and comment are filled in so that empty fields cannot be the reason for the disabled
    // buttons. What remains is that the project has no file yet.
    f.object("reviewAuthor")->setProperty("text", "佐藤");
    f.object("commentField")->setProperty("text", "見出しを直す");
    QVERIFY(!enabled(f, "saveApprovalButton"));
    QVERIFY(!enabled(f, "addCommentButton"));
    // A project that was never saved is a different case from one with unsaved edits, so the
    // notice about edits stays hidden although the buttons are disabled.
    QVERIFY(!f.item("dirtyNotice")->isVisible());
    QCOMPARE(text(f, "approvalState"), QString("作業中"));
    // A fresh project has an empty main composition: the preflight ran on opening.
    QCOMPARE(dialog->property("findings").toList().at(0).toMap().value("message").toString(),
             QString("空のコンポジション：main"));
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::dirtyProjectKeepsReviewClosed()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString path = savedWithHistory(f);
    QVERIFY(!path.isEmpty());
    // An edit after the second save makes the project dirty while it still has its file, so the
    // path is shown as usual and only the review is held back.
    fixtures::retitleFirstClip(f.project(), "three");
    QVERIFY(f.project().isDirty());
    QVERIFY(openDialog(f));
    QCOMPARE(text(f, "proPath"), path);
    showTab(f, "reviewTab");
    f.object("reviewAuthor")->setProperty("text", "佐藤");
    f.object("commentField")->setProperty("text", "見出しを直す");
    QVERIFY(f.item("dirtyNotice")->isVisible());
    QCOMPARE(text(f, "dirtyNotice"), QString("未保存の編集があります。状態の承認は保存後に行ってください。"));
    QVERIFY(!enabled(f, "saveApprovalButton"));
    QVERIFY(!enabled(f, "addCommentButton"));

    // Saved, both open up.
    QVERIFY(f.project().save());
    // Saving with the dialog open is enough; it need not be reopened. The first button is waited
    // for, and the other controls are then expected to have followed the same change.
    QTRY_VERIFY(enabled(f, "saveApprovalButton"));
    QVERIFY(enabled(f, "addCommentButton"));
    QVERIFY(!f.item("dirtyNotice")->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::readOnlyProjectNamesTheHolder()
{
    const QString path = folder.filePath("held.vstudio");
    {
        // The inner block ends the maker before the child process takes the file, so the child is
        // the one holder when the window loads it.
        auto maker = fixtures::newProject();
        QVERIFY(fixtures::addClips(*maker, {fixtures::textClip(*maker, "held", 0, 30)}));
        QVERIFY(maker->save(path));
    }
    QProcess holder;
    QByteArray reply;
    // startChild() hands back the child's reply, so the project is already held by then. Loading
    // it earlier would let the window become the holder instead.
    QVERIFY(fixtures::startChild(holder, {"hold", path}, &reply));

    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.project().load(path));
    QVERIFY(openDialog(f));
    const QString owner = f.project().projectSafety().lockOwner();
    // The owner text contains the process id of the child, which ties the message to this holder
    // and not to some other one.
    QVERIFY(owner.contains(QString::number(holder.processId())));
    QCOMPARE(text(f, "proLockState"), "上書き不可：" + owner + "。編集結果は別名で保存してください。");
    QCOMPARE(f.object("proLockState")->property("color").value<QColor>(), QColor("#f3c774"));
    // Closing its input tells the child to end. Waiting for that matters because destroying a
    // QProcess that still runs kills the process.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::failedComparisonShowsTheError()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString path = savedWithHistory(f);
    QVERIFY(!path.isEmpty());
    const QString version = f.project().projectSafety().versions().at(0).toMap().value("path").toString();
    QByteArray bytes = fixtures::readAll(version);
    // One extra blank leaves the JSON content the same but changes the bytes. The damage is
    // therefore found by comparing the file's bytes with what was stored, not by a failure to
    // parse it.
    bytes.append(' ');
    QVERIFY(fixtures::writeAll(version, bytes));

    QVERIFY(openDialog(f));
    QTRY_COMPARE(f.object("versionList")->property("count").toInt(), 1);
    // The button is part of a list entry and may not exist when the count is already 1, so it is
    // looked up again on each attempt and tested for null first.
    QTRY_VERIFY(f.item("compareVersionButton") && f.item("compareVersionButton")->isVisible());
    f.click(f.item("compareVersionButton"));
    QObject* window = f.object("compareWindow");
    QTRY_VERIFY(window->property("opened").toBool());
    QVERIFY(f.item("noDifferences")->isVisible());
    // The label that normally says there are no differences carries the error here, so an empty
    // list is not mistaken for two equal versions. The footer repeats the same text.
    QCOMPARE(text(f, "noDifferences"), QString("選択した保存履歴の破損を検出しました。"));
    QCOMPARE(text(f, "proFooter"), QString("選択した保存履歴の破損を検出しました。"));
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::historyTab()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString path = savedWithHistory(f);
    QVERIFY(!path.isEmpty());
    QObject* dialog = openDialog(f);
    QVERIFY(dialog);
    QTRY_COMPARE(f.object("versionList")->property("count").toInt(), 1);
    QVERIFY(!f.item("noVersions")->isVisible());

    // The version and the edit differ in the first title's text.
    QTRY_VERIFY(f.item("compareVersionButton") && f.item("compareVersionButton")->isVisible());
    f.click(f.item("compareVersionButton"));
    QObject* window = f.object("compareWindow");
    QTRY_VERIFY(window->property("opened").toBool());
    const QVariantList differences = dialog->property("differences").toList();
    // The history holds "one" and the project "two", so exactly one field differs. The path leads
    // from the sequence "main" through the clip "one" to its text; the clip keeps its name "one"
    // after the edit.
    QCOMPARE(differences.size(), 1);
    QCOMPARE(differences.at(0).toMap().value("path").toString(), QString("シーケンス / main / クリップ / one / 文章"));
    QCOMPARE(f.object("differenceList")->property("count").toInt(), 1);
    QVERIFY(!f.item("noDifferences")->isVisible());
    QVERIFY(f.clickDialogButton(window, "Dialog.Close"));
    // The comparison window has to be gone before the click on the restore button of the dialog
    // behind it, or it could still take that click.
    QTRY_VERIFY(!window->property("visible").toBool());

    // Restoring asks for a new file and copies the version there.
    f.click(f.item("restoreVersionButton"));
    QObject* chooser = f.object("restoreChooser");
    QTRY_VERIFY(chooser->property("visible").toBool());
    QCOMPARE(chooser->property("defaultSuffix").toString(), QString("vstudio"));
    QCOMPARE(chooser->property("nameFilters").toStringList(), QStringList{"Studio (*.vstudio)"});
    const QString restored = folder.filePath("restored.vstudio");
    QVERIFY(accept(chooser, "file", QUrl::fromLocalFile(restored)));
    QTRY_VERIFY(QFileInfo::exists(restored));
    QCOMPARE(text(f, "proFooter"), QString("新しいファイルへ復元しました。「開く」から確認できます。"));
    // The restored file has the text of the first save, so it was copied from the history and not
    // from the current project, whose text is "two".
    QCOMPARE(fixtures::firstClipText(fixtures::readJson(restored)), QString("one"));
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::recoveryTab()
{
    // An autosave whose editor went away without saving is offered.
    {
        // The recovery is written by a project that is gone when the block ends. A recovery whose
        // editor is still alive would belong to a running session, so the window is built
        // afterwards.
        auto gone = fixtures::newProject();
        QVERIFY(fixtures::addClips(*gone, {fixtures::textClip(*gone, "rescued", 0, 30)}));
        QVERIFY(gone->saveRecovery());
    }
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = openDialog(f);
    QVERIFY(dialog);
    QTRY_VERIFY(f.object("recoveryChoice")->property("count").toInt() >= 1);
    QVERIFY(enabled(f, "recoverButton"));
    f.click(f.item("recoverButton"));
    // A successful recovery closes the dialog by itself. The message is read from the dialog
    // object, which still exists while hidden.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(dialog->property("statusMessage").toString(), QString("復旧しました。名前を付けて保存してください。"));
    QCOMPARE(fixtures::firstClipText(f.session().document()), QString("rescued"));
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::reviewTab()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString path = savedWithHistory(f);
    QVERIFY(!path.isEmpty());
    // Set before the dialog opens, because the frame it suggests for a comment is the playhead's:
    // "12" below.
    f.project().setFrame(12);
    QObject* dialog = openDialog(f);
    QVERIFY(dialog);
    showTab(f, "reviewTab");
    QCOMPARE(text(f, "anchorFrame"), QString("12"));
    QVERIFY(!f.item("anchorX")->isVisible());

    f.object("reviewAuthor")->setProperty("text", "佐藤");
    // The state is chosen by its position in the box; index 2 ends up as "approved" in the
    // project.
    f.object("approvalChoice")->setProperty("currentIndex", 2);
    f.click(f.item("saveApprovalButton"));
    QTRY_COMPARE(text(f, "approvalState"), QString("承認済み"));
    QCOMPARE(f.project().projectSafety().approval(), QString("approved"));

    // The tags are there on purpose. The list must show them as typed, which is why the text is
    // compared with them included and the format has to be PlainText.
    f.object("commentField")->setProperty("text", "<b>ここ</b>の字幕");
    f.click(f.item("addCommentButton"));
    QTRY_COMPARE(f.object("commentList")->property("count").toInt(), 1);
    // A comment that was accepted empties its field, so the next one starts blank.
    QCOMPARE(text(f, "commentField"), QString());
    const QVariantMap comment = f.project().projectSafety().comments().at(0).toMap();
    QCOMPARE(comment.value("time").toDouble(), 12.0);
    QCOMPARE(comment.value("context").toString(), QString("main"));
    QTRY_VERIFY(f.item("commentText"));
    QCOMPARE(text(f, "commentText"), QString("佐藤 · frame 12\n<b>ここ</b>の字幕"));
    QCOMPARE(f.object("commentText")->property("textFormat").toInt(), int(Qt::PlainText));

    f.click(f.item("resolvedCheck"));
    QTRY_VERIFY(f.project().projectSafety().comments().at(0).toMap().value("resolved").toBool());
    // A resolved comment stays in the list and is dimmed to half opacity.
    QTRY_COMPARE(f.object("commentText")->property("opacity").toDouble(), 0.5);

    // Moves the playhead away from the comment, so that finding it at 12 afterwards is the work of
    // the button.
    f.project().setFrame(0);
    f.click(f.item("goToCommentButton"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.project().playheadFrame(), 12);
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::preflightTab()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({title(f, "one")})));
    QObject* dialog = openDialog(f);
    QVERIFY(dialog);
    showTab(f, "preflightTab");
    QCOMPARE(f.object("findingList")->property("count").toInt(), 2);

    // The edit leaves the number of findings at 2. The check after the click therefore also looks
    // at the severity of the first one.
    fixtures::retitleFirstClip(f.project(), "changed");
    f.click(f.item("recheckButton"));
    QTRY_COMPARE(f.object("findingList")->property("count").toInt(), 2);
    QCOMPARE(dialog->property("findings").toList().at(0).toMap().value("severity").toString(), QString("warning"));

    f.click(f.item("collectButton"));
    QObject* chooser = f.object("collectChooser");
    QTRY_VERIFY(chooser->property("visible").toBool());
    // The package goes into a new, empty folder, and this chooser takes its choice through
    // "folder" where the restoring one uses "file".
    const QString package = folder.filePath(QStringLiteral("package-%1").arg(++counter));
    QVERIFY(QDir().mkpath(package));
    QVERIFY(accept(chooser, "folder", QUrl::fromLocalFile(package)));
    const QString answer = "プロジェクトと素材をコピーしてSHA256を照合しました。元のプロジェクトは変更していません。";
    // The answer appears after the files have been copied and their SHA256 sums compared, so it is
    // waited for before the manifest is looked for.
    QTRY_COMPARE(text(f, "proFooter"), answer);
    QVERIFY(QFileInfo::exists(package + "/manifest.json"));
    VERIFY_NO_QML_WARNINGS(f);
}

void ProDialogTest::workspaceTab()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(openDialog(f));
    showTab(f, "workspaceTab");
    Vornhelm::WorkspacePreferences& preferences = f.project().workspacePreferences();

    // The size comes before the save because the layout records the window's width at that moment.
    // A layout with 1400 can then be told apart from the 1300 set later.
    f.window->resize(1400, 900);
    f.object("layoutName")->setProperty("text", "編集");
    f.click(f.item("saveLayoutButton"));
    QTRY_COMPARE(preferences.layoutNames(), QStringList{"編集"});
    QCOMPARE(preferences.loadLayout("編集").value("width").toInt(), 1400);
    QTRY_VERIFY(enabled(f, "restoreLayoutButton"));

    // Without this change the restore would have nothing to do and the check for 1400 would pass
    // even if the button did nothing.
    f.window->resize(1300, 850);
    f.click(f.item("restoreLayoutButton"));
    QTRY_COMPARE(f.window->width(), 1400);

    // The first shortcut row takes a new key and gives it back on reset.
    const QVariantMap first = preferences.shortcutList().at(0).toMap();
    // The original key identifies the shortcut even after it has been given another one. Before
    // any change, and again after the reset, looking it up returns the original itself.
    const QString original = first.value("original").toString();
    QTRY_VERIFY(f.item("shortcutField"));
    f.object("shortcutField")->setProperty("text", "Ctrl+Alt+Shift+F9");
    f.click(f.item("shortcutButton"));
    QTRY_COMPARE(preferences.shortcut(original), QString("Ctrl+Alt+Shift+F9"));
    f.click(f.item("resetShortcutsButton"));
    QTRY_COMPARE(preferences.shortcut(original), original);

    f.click(f.item("deleteLayoutButton"));
    QTRY_VERIFY(preferences.layoutNames().isEmpty());
    // Deleting the one saved layout leaves nothing to choose, so the delete button is disabled as
    // well.
    QTRY_VERIFY(!enabled(f, "deleteLayoutButton"));
    VERIFY_NO_QML_WARNINGS(f);
}

// The image editor hands the same dialog video false: point anchors and ".vcanvas" copies.
void ProDialogTest::imageEditorMode()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString path = savedWithHistory(f);
    QVERIFY(!path.isEmpty());
    // The arguments are text, author, time and the point x, y. A time of -1 marks a comment that
    // belongs to a point in the picture and not to a frame.
    QVERIFY(f.project().projectSafety().addComment("左上のロゴ", "鈴木", -1, 120, 48));
    // A second dialog is built inside the running window, with the same project as its backend but
    // just these two properties set. The point fields and the "vcanvas" suffix below show that it
    // runs in the other mode.
    auto* dialog = qvariant_cast<QObject*>(
        f.eval("Qt.createQmlObject('import \"../pro\"; ProDialog { safety: studio.safety; backend: studio }', "
               "window.contentItem, 'qrc:/qml/canvasHost.qml')"));
    QVERIFY(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
    QTRY_VERIFY(dialog->property("opened").toBool());

    // Looks in this dialog alone, because the main window has a production dialog with the same
    // object names and f.item() could return a part of that one. findChild() follows QObject
    // parents; the second search goes through the items of the content and finds those with
    // another parent.
    auto child = [&](const QString& name) {
        auto* found = dialog->findChild<QQuickItem*>(name);
        return found ? found : StudioTest::findItem(qvariant_cast<QQuickItem*>(dialog->property("contentItem")), name);
    };
    clickUntil(f, child("reviewTab"), "checked");
    QTRY_VERIFY(child("anchorX")->isVisible());
    QVERIFY(child("anchorY")->isVisible());
    QVERIFY(!child("anchorFrame")->isVisible());
    QTRY_VERIFY(child("commentText"));
    // The same list entry that reads "frame 12" for a video comment gives the point here, taken
    // from x = 120 and y = 48.
    QCOMPARE(child("commentText")->property("text").toString(), QString("鈴木 · (120, 48)\n左上のロゴ"));

    auto* chooser = dialog->findChild<QObject*>("restoreChooser");
    QCOMPARE(chooser->property("defaultSuffix").toString(), QString("vcanvas"));
    QCOMPARE(chooser->property("nameFilters").toStringList(), QStringList{"Canvas (*.vcanvas)"});

    // A comment from this mode anchors to the point.
    child("reviewAuthor")->setProperty("text", "鈴木");
    child("anchorX")->setProperty("text", "33");
    child("anchorY")->setProperty("text", "44");
    child("commentField")->setProperty("text", "影を薄く");
    f.click(child("addCommentButton"));
    QTRY_COMPARE(f.project().projectSafety().comments().size(), 2);
    const QVariantMap added = f.project().projectSafety().comments().at(1).toMap();
    // The new comment follows the rule of the one added by hand above: time -1, with the place in
    // x and y.
    QCOMPARE(added.value("time").toDouble(), -1.0);
    QCOMPARE(added.value("x").toDouble(), 33.0);
    QCOMPARE(added.value("y").toDouble(), 44.0);
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    // Deleted before the last check, so that warnings from taking the dialog down are counted too.
    delete dialog;
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    // As the class with Q_OBJECT stands in this source file, its moc output is included below;
    // without it the test class would not link.
    return windowtest::runWindowTest<ProDialogTest>(argc, argv, false);
}

#include "tst_prodialog.moc"
