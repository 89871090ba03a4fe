// The main window on the real QML engine with the real project, driven by key
// and mouse events: shortcuts and menus, the project switch and close
// questions, the sequence and seek dialogs, messages, the title, the program
// monitor and the recovery offer.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "project/projectfixtures.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// The fixed start of the window title; the project name follows it, and then " *" while there is
// unsaved work.
const QString kTitle = QStringLiteral("Tavimor Studio（ベータ版）  ·  ");

// Builds a shape clip on track 0. With the defaults it covers frames 0 to 59, so the tests that
// add a second clip start it at 60, directly behind the first.
QJsonObject shape(const WindowFixture& f, const QString& id, int start = 0, int duration = 60)
{
    return f.clip("shape", {{"id", id}, {"track", 0}, {"start", start}, {"duration", duration},
                            {"shapeWidth", 400}, {"shapeHeight", 300}});
}

// Sends the keys to the window, so they land in whichever item has the focus; a test has to wait
// for the field's focus first. Each byte becomes one key click, so the text must be ASCII.
void typeText(WindowFixture& f, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(f.window, *c);
}

// Counts in the session's composition and not in the timeline's items, so it shows what an edit
// did to the project itself.
int clipCount(const EditSession& session)
{
    return session.composition().value("clips").toArray().size();
}

} // namespace

// Each test builds its own WindowFixture and drives it from the outside, then reads the result
// from the project, the session or QML properties. The tests share just the video made once in
// initTestCase. Settings and autosaves outlive a window, which is why init clears them.
class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void splitsSelectedClipWithS();
    void typingInTextFieldSplitsNothing();
    void undoesAndRedoesWithKeys();
    void windowShortcuts_data();
    void windowShortcuts();
    void replacedShortcutTakesEffectAtOnce();
    void menuEntriesShowTheirKeys_data();
    void menuEntriesShowTheirKeys();
    void newProjectAsksWhenDirty();
    void demoOpensAtOnceWhenClean();
    void closeGuardAsksForUnsavedWork_data();
    void closeGuardAsksForUnsavedWork();
    void sequenceSettingsKeepTheRate_data();
    void sequenceSettingsKeepTheRate();
    void seekDialogOpensOnCurrentTimecode();
    void dropFrameEntryFollowsTheRate();
    void messageShowsLiterallyAndClears();
    void titleMarksUnsavedWork();
    void checkEntryFollowsTheProject();
    void menuFollowsSelectionAndTyping_data();
    void menuFollowsSelectionAndTyping();
    void offersRecoveriesAfterOneSecond();
    void monitorFitsSceneToPicture_data();
    void monitorFitsSceneToPicture();
    void previewWidthFollowsQuality();
    void emptyProjectShowsItsPanel();
    void droppedFilesReachImport();
    void updateBannerHiddenWhileIdle();

private:
    QTemporaryDir media;
    QString video;
};

void MainWindowTest::initTestCase()
{
    QVERIFY(media.isValid());
    video = windowtest::makeVideo(media.filePath("clip.mp4"));
    // A failure in initTestCase makes Qt Test skip all the tests, so without ffmpeg none of them
    // runs.
    QVERIFY2(!video.isEmpty(), "ffmpeg could not make the test video");
}

void MainWindowTest::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    // An autosave left by an earlier test would bring up the recovery dialog in the next window.
    windowtest::removeRecoveries();
}

void MainWindowTest::splitsSelectedClipWithS()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    f.project().select("a");
    f.project().setFrame(30);

    // The cut falls on the playhead: 60 frames split at 30 give a clip at 0 and one at 30, each 30
    // long. The left part keeps the id.
    f.key(Qt::Key_S);
    const QJsonArray clips = f.session().composition().value("clips").toArray();
    QCOMPARE(clips.size(), 2);
    QCOMPARE(clips.at(0)["id"].toString(), QString("a"));
    QCOMPARE(clips.at(0)["duration"].toInt(), 30);
    QCOMPARE(clips.at(1)["start"].toInt(), 30);
    QCOMPARE(clips.at(1)["duration"].toInt(), 30);
    QVERIFY(f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::typingInTextFieldSplitsNothing()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    f.project().select("a");
    f.project().setFrame(30);
    // Checked before the focus moves, so the true value below is known to come from the text
    // field.
    QVERIFY(!f.eval("window.typing").toBool());

    QQuickItem* field = f.focusTextField();
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(f.eval("window.typing").toBool());

    f.key(Qt::Key_S);
    QCOMPARE(field->property("text").toString(), QString("s"));
    QCOMPARE(clipCount(f.session()), 1);
    // The opened document starts with an empty undo history, so any edit caused by the key would
    // show here as well as in the clip count.
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::undoesAndRedoesWithKeys()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({})));
    // The clip is added after opening because opening a document leaves nothing to undo. This
    // makes exactly one step, and canUndo is false again once it is taken back.
    QVERIFY(fixtures::addClips(f.project(), {shape(f, "a")}));
    QCOMPARE(clipCount(f.session()), 1);

    f.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(clipCount(f.session()), 0);
    QVERIFY(!f.project().canUndo());

    f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipCount(f.session()), 1);
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::windowShortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("frame");

    // Tool keys must change the tool and leave the playhead at 40; navigation keys must move the
    // playhead and leave the tool at slip. Each row therefore states both values.
    QTest::newRow("V") << int(Qt::Key_V) << "select" << 40;
    QTest::newRow("B") << int(Qt::Key_B) << "ripple" << 40;
    QTest::newRow("N") << int(Qt::Key_N) << "roll" << 40;
    QTest::newRow("Y") << int(Qt::Key_Y) << "slip" << 40;
    QTest::newRow("U") << int(Qt::Key_U) << "slide" << 40;
    QTest::newRow("Left") << int(Qt::Key_Left) << "slip" << 39;
    QTest::newRow("Right") << int(Qt::Key_Right) << "slip" << 41;
    QTest::newRow("Home") << int(Qt::Key_Home) << "slip" << 0;
    // The clip is 90 frames long and counting starts at 0, so the last frame is 89.
    QTest::newRow("End") << int(Qt::Key_End) << "slip" << 89;
}

void MainWindowTest::windowShortcuts()
{
    QFETCH(int, key);
    QFETCH(QString, tool);
    QFETCH(int, frame);

    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a", 0, 90)})));
    f.project().setFrame(40);
    QQuickItem* timeline = f.item("timeline");
    // Starting from slip makes a switch to another tool visible and gives the navigation rows a
    // value that has to survive.
    timeline->setProperty("editTool", "slip");

    f.key(key);
    QCOMPARE(timeline->property("editTool").toString(), tool);
    QCOMPARE(f.project().playheadFrame(), frame);
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::replacedShortcutTakesEffectAtOnce()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({})));
    QVERIFY(fixtures::addClips(f.project(), {shape(f, "a")}));
    // The project must be dirty before each key press; isDirty turning false is the sign that the
    // key saved.
    QVERIFY(f.project().isDirty());

    // The default key saves before the change.
    f.key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!f.project().isDirty());
    // Makes the project dirty again, so that the old key failing to save can be told from there
    // being nothing to save.
    QVERIFY(fixtures::addClips(f.project(), {shape(f, "b", 60)}));

    QVERIFY(f.project().workspacePreferences().setShortcut("Ctrl+S", "Ctrl+Alt+S"));
    f.key(Qt::Key_S, Qt::ControlModifier);
    // The old key has to stop working as soon as the new one is set, with no restart or new window
    // between.
    QVERIFY(f.project().isDirty());
    f.key(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!f.project().isDirty());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::menuEntriesShowTheirKeys_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("replacement");
    // The texts are the labels the window shows, in Japanese: File with Save, then Edit with Redo
    // and with Add marker. They have to match the menu letter for letter.
    QTest::newRow("save") << "ファイル" << "保存" << "Ctrl+S" << "Ctrl+Alt+S";
    QTest::newRow("redo") << "編集" << "やり直す" << "Ctrl+Shift+Z" << "Ctrl+Y";
    QTest::newRow("marker") << "編集" << "マーカーを追加" << "M" << "Shift+M";
}

// The key shows at the right of the entry, as desktop menus show it, and a
// reassignment shows at once, the menu still open.
void MainWindowTest::menuEntriesShowTheirKeys()
{
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(QString, original);
    QFETCH(QString, replacement);
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.openMenu(menu));
    QQuickItem* item = nullptr;
    // The assignment inside the macro is intended: the lookup is repeated until the entry exists,
    // and item keeps the last result. The extra parentheses mark it as deliberate.
    QTRY_VERIFY((item = f.menuEntry(entry)));
    QQuickItem* key = StudioTest::findItem(item, "menuKey");
    QVERIFY(key);
    QTRY_VERIFY(key->isVisible());
    QCOMPARE(key->property("text").toString(), original);
    f.settle();
    // Mapped into the entry's own coordinates, so both edges can be compared with the entry's
    // width: the label must start in the right half and end inside the entry.
    const QRectF keyBox = key->mapRectToItem(item, QRectF(0, 0, key->width(), key->height()));
    QVERIFY2(keyBox.left() > item->width() / 2, qPrintable(QString::number(keyBox.left())));
    QVERIFY(keyBox.right() <= item->width());

    QVERIFY(f.project().workspacePreferences().setShortcut(original, replacement));
    QTRY_COMPARE(key->property("text").toString(), replacement);
    // The first argument is still the default key, although the shortcut was already replaced: the
    // default identifies the command. An empty replacement takes the key away, and the label
    // hides.
    QVERIFY(f.project().workspacePreferences().setShortcut(original, ""));
    QTRY_VERIFY(!key->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::newProjectAsksWhenDirty()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    QVERIFY(fixtures::addClips(f.project(), {shape(f, "b", 60)}));
    // Kept to show that Cancel leaves the whole document as it was, and not just the number of
    // clips.
    const QJsonObject before = f.session().document();
    QObject* question = f.object("discardDialog");
    QVERIFY(question);

    QVERIFY(f.chooseMenu("ファイル", "新規プロジェクト"));
    // The new project waits for the answer: choosing the entry in a dirty project opens the
    // question first.
    QTRY_VERIFY(question->property("opened").toBool());
    QVERIFY(f.clickDialogButton(question, "Dialog.Cancel"));
    QTRY_VERIFY(!question->property("visible").toBool());
    QCOMPARE(f.session().document(), before);
    QVERIFY(f.project().isDirty());

    QVERIFY(f.chooseMenu("ファイル", "新規プロジェクト"));
    QVERIFY(f.clickDialogButton(question, "Dialog.Discard"));
    QTRY_COMPARE(clipCount(f.session()), 0);
    QVERIFY(!f.project().isDirty());
    // After Discard the new project is empty, clean and without a file path, so it is not tied to
    // the file of the project it replaced.
    QVERIFY(f.project().filePathText().isEmpty());
    QTRY_VERIFY(!question->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::demoOpensAtOnceWhenClean()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    QVERIFY(!f.project().isDirty());

    // The entry reads "Open sample". With nothing unsaved, the project switches without the
    // question that a dirty one gets.
    QVERIFY(f.chooseMenu("ファイル", "サンプルを開く"));
    QTRY_COMPARE(f.project().projectName(), QString("First Light"));
    QVERIFY(!f.object("discardDialog")->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::closeGuardAsksForUnsavedWork_data()
{
    QTest::addColumn<bool>("dirty");
    QTest::newRow("unsaved work") << true;
    QTest::newRow("saved") << false;
}

void MainWindowTest::closeGuardAsksForUnsavedWork()
{
    QFETCH(bool, dirty);

    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    if (dirty)
        QVERIFY(fixtures::addClips(f.project(), {shape(f, "b", 60)}));
    QObject* guard = f.object("closeGuard");
    QVERIFY(guard);

    // One call covers both rows. A clean project lets the window close, while unsaved work makes
    // the guard refuse and ask.
    f.window->close();
    if (!dirty) {
        QTRY_VERIFY(!f.window->isVisible());
        QVERIFY(!guard->property("visible").toBool());
        return;
    }
    // Checked at once and without retrying, because the refusal has to happen during the close
    // call itself.
    QVERIFY(f.window->isVisible());
    QTRY_VERIFY(guard->property("opened").toBool());
    QCOMPARE(guard->property("title").toString(), QString("変更を保存していません"));
    QCOMPARE(f.item("closeGuardText")->property("text").toString(), QString("保存していない編集内容があります。"));

    QVERIFY(f.clickDialogButton(guard, "Dialog.Discard"));
    QTRY_VERIFY(!f.window->isVisible());
    // Choosing Discard closes the window and leaves closeApproved set, which a window that closes
    // without the question does not need to check here.
    QVERIFY(f.eval("window.closeApproved").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::sequenceSettingsKeepTheRate_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("entries");

    // The list holds six rates. One that is not among them is added as a seventh and marked 現在
    // (current). The label is the fraction as a decimal without needless digits: 24000/1001 gives
    // 23.976, 25/2 gives 12.5 and 48/1 gives 48.
    QTest::newRow("23.976 is added") << 24000 << 1001 << "23.976（現在）" << 7;
    QTest::newRow("29.97 is listed") << 30000 << 1001 << "29.97" << 6;
    QTest::newRow("30 is listed") << 30 << 1 << "30" << 6;
    QTest::newRow("59.94 is listed") << 60000 << 1001 << "59.94" << 6;
    QTest::newRow("48 without decimals") << 48 << 1 << "48（現在）" << 7;
    QTest::newRow("12.5 without trailing zeros") << 25 << 2 << "12.5（現在）" << 7;
}

void MainWindowTest::sequenceSettingsKeepTheRate()
{
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(QString, label);
    QFETCH(int, entries);

    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject document = WindowFixture::document({shape(f, "a")});
    document["fpsNumerator"] = num;
    document["fpsDenominator"] = den;
    // Differs from the 1920 × 1080 that the other tests' documents have, so the dialog's fields
    // can show these numbers only by reading the project.
    document["width"] = 1280;
    document["height"] = 720;
    QVERIFY(f.open(document));

    QVERIFY(f.chooseMenu("シーケンス", "解像度・フレームレート…"));
    QObject* dialog = f.object("sequenceDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* rate = f.item("sequenceRate");
    QCOMPARE(rate->property("currentText").toString(), label);
    QCOMPARE(rate->property("count").toInt(), entries);
    QCOMPARE(f.item("sequenceWidth")->property("value").toInt(), 1280);
    QCOMPARE(f.item("sequenceHeight")->property("value").toInt(), 720);

    // OK without a change must write back the same values. The fraction has to stay exact:
    // 24000/1001 rebuilt from the label 23.976 would be a different rate.
    QVERIFY(f.clickDialogButton(dialog, "Dialog.Ok"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.session().document()["fpsNumerator"].toInt(), num);
    QCOMPARE(f.session().document()["fpsDenominator"].toInt(), den);
    QCOMPARE(f.project().canvasWidth(), 1280);
    QCOMPARE(f.project().canvasHeight(), 720);
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::seekDialogOpensOnCurrentTimecode()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a", 0, 900)})));
    // At 30 frames per second, 457 is 15 × 30 + 7, hence 00:00:15:07.
    f.project().setFrame(457);

    QVERIFY(f.chooseMenu("編集", "タイムコードへ移動…"));
    QObject* dialog = f.object("seekDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* field = f.item("seekField");
    const QString timecode = f.project().timecode(457);
    QCOMPARE(timecode, QString("00:00:15:07"));
    QCOMPARE(field->property("text").toString(), timecode);
    // The whole text is selected when the dialog opens, so typing replaces it and does not add to
    // it.
    QCOMPARE(field->property("selectedText").toString(), timecode);
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(f.eval("window.typing").toBool());

    // Typing over the selected text and OK moves the playhead.
    typeText(f, "00:00:20:15");
    QCOMPARE(field->property("text").toString(), QString("00:00:20:15"));
    QVERIFY(f.clickDialogButton(dialog, "Dialog.Ok"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // 20 × 30 + 15 = 615.
    QCOMPARE(f.project().playheadFrame(), 615);

    // A timecode past the end leaves the playhead and says why.
    QVERIFY(f.chooseMenu("編集", "タイムコードへ移動…"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The field is filled anew from the playhead each time the dialog opens: 615 reads as
    // 00:00:20:15.
    QCOMPARE(field->property("text").toString(), QString("00:00:20:15"));
    QTRY_VERIFY(field->hasActiveFocus());
    typeText(f, "00:00:30:00");
    // Return accepts the dialog like its OK button. The entry means frame 30 × 30 = 900, one past
    // the last frame, 899, of the 900-frame clip.
    f.key(Qt::Key_Return);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.project().playheadFrame(), 615);
    QCOMPARE(f.project().messageText(), QString("タイムコードが不正、またはシーケンスの範囲外です。"));
    QTRY_VERIFY(f.item("toast")->isVisible());
    // With the dialog gone the window no longer counts as typing, so keys act as shortcuts again.
    QVERIFY(!f.eval("window.typing").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::dropFrameEntryFollowsTheRate()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a", 0, 3600)})));
    QObject* entry = f.object("dropFrameTimecodeAction");
    QVERIFY(entry);
    f.project().configure(1920, 1080, 25, 1);
    QVERIFY(!entry->property("enabled").toBool());
    QVERIFY(!entry->property("checked").toBool());

    f.project().configure(1920, 1080, 30000, 1001);
    QTRY_VERIFY(entry->property("enabled").toBool());
    QVERIFY(f.chooseMenu("編集", "ドロップフレームのタイムコード"));
    QTRY_VERIFY(f.project().dropFrameTimecode());
    QVERIFY(entry->property("checked").toBool());
    // Drop-frame counting skips the labels ;00 and ;01 at the start of each minute except every
    // tenth. Frame 1799 is 00:00:59;29, so frame 1800 becomes 00:01:00;02. The semicolon marks
    // this way of counting.
    QCOMPARE(f.project().timecode(1800), QString("00:01:00;02"));

    // Back at 25 the entry is off and cannot be chosen.
    f.project().configure(1920, 1080, 25, 1);
    QVERIFY(!entry->property("enabled").toBool());
    // The entry was switched on at 29.97 and never switched off here, so the rate alone has to
    // clear the check mark.
    QVERIFY(!entry->property("checked").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::messageShowsLiterallyAndClears()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* toast = f.item("toast");
    QQuickItem* text = f.item("toastText");
    QVERIFY(toast && text);

    // Bold text, a local image, an entity and a link: a Text item that guessed the format would
    // render them, while the message has to appear character by character.
    const QString markup = QStringLiteral("<b>太字</b> <img src=\"file:///tmp/x.png\"> &amp; <a href=\"x\">x</a>");
    f.project().notify(markup);
    QTRY_VERIFY(toast->isVisible());
    QCOMPARE(text->property("text").toString(), markup);
    QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
    // A click on the message dismisses it: the project's message text is emptied and the toast
    // hides because of that.
    f.click(toast);
    QCOMPARE(f.project().messageText(), QString());
    QTRY_VERIFY(!toast->isVisible());

    // The message stays 5.5 s by the window's own timer, which runs on the
    // animation clock: under Xvfb frames can come faster than real time and it
    // ends up to a second early by the wall clock, and a loaded machine can
    // overshoot any wait. So the message must be there after 3 s only if the
    // wall clock agrees, and it must go by itself.
    QElapsedTimer shown;
    shown.start();
    f.project().notify(QStringLiteral("保存しました"));
    QTest::qWait(3000);
    if (shown.elapsed() < 3500)
        QCOMPARE(f.project().messageText(), QString("保存しました"));
    QTRY_VERIFY_WITH_TIMEOUT(f.project().messageText().isEmpty(), 8000);
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::titleMarksUnsavedWork()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    QCOMPARE(f.window->title(), kTitle + f.project().projectName());

    QVERIFY(fixtures::addClips(f.project(), {shape(f, "b", 60)}));
    // The title follows the dirty state at once, so it is compared without waiting; the star comes
    // with the edit and goes with the save.
    QCOMPARE(f.window->title(), kTitle + f.project().projectName() + " *");
    QVERIFY(f.project().save());
    QCOMPARE(f.window->title(), kTitle + f.project().projectName());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::checkEntryFollowsTheProject()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    QObject* entry = f.object("linearBlendingAction");
    QVERIFY(entry);
    QVERIFY(!entry->property("checked").toBool());

    QVERIFY(f.chooseMenu("編集", "描画モードをリニアで合成"));
    // The menu entry changes the project, and its check mark only mirrors that state. This is why
    // undo and redo below move the mark without the menu being used.
    QTRY_VERIFY(f.project().linearBlending());
    QVERIFY(entry->property("checked").toBool());

    // An undo takes the setting back, and the entry shows it.
    f.key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!f.project().linearBlending());
    QVERIFY(!entry->property("checked").toBool());
    f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(entry->property("checked").toBool());

    // Drop-frame timecode is offered only at 29.97 and 59.94.
    QVERIFY(!f.object("dropFrameTimecodeAction")->property("enabled").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::menuFollowsSelectionAndTyping_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("typing");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");

    // These entries need some selected clip, of either kind; the second group needs a video clip,
    // so a selected shape leaves it disabled. The third group turns off while a text field has the
    // focus.
    const QStringList clipEntries{"duplicateAction", "rippleDeleteAction", "beatsAction", "makeCompositionAction"};
    const QStringList videoEntries{"retimeAction", "stabilizeAction", "scenesAction"};
    const QStringList typingEntries{"undoAction", "duplicateAction", "selectAllAction", "markerAction"};
    // Redo is off because nothing has been undone, and undo is on because the test adds a clip
    // after opening the document.
    QTest::newRow("nothing selected") << "" << false << QStringList{"undoAction", "selectAllAction", "markerAction"}
                                      << clipEntries + videoEntries + QStringList{"redoAction"};
    QTest::newRow("a shape") << "shape" << false << clipEntries << videoEntries;
    QTest::newRow("a video") << "video" << false << clipEntries + videoEntries << QStringList{};
    // The video is selected here too, so duplicate would be on if nobody were typing, while ripple
    // delete, beats and retime stay on.
    QTest::newRow("typing") << "video" << true
                            << QStringList{"rippleDeleteAction", "beatsAction", "retimeAction", "seekAction"}
                            << typingEntries;
}

void MainWindowTest::menuFollowsSelectionAndTyping()
{
    QFETCH(QString, selected);
    QFETCH(bool, typing);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);

    WindowFixture f;
    QVERIFY(f.show());
    // Lies on track 1 over the same frames as the shape on track 0. The assetId has to match the
    // id given to videoAsset below.
    const QJsonObject clip = f.clip("video", {{"id", "video"}, {"assetId", "asset"}, {"track", 1}, {"start", 0},
                                              {"duration", 60}});
    QVERIFY(f.open(WindowFixture::document({shape(f, "shape"), clip}, {windowtest::videoAsset("asset", video)})));
    QVERIFY(fixtures::addClips(f.project(), {shape(f, "extra", 60)})); // something to undo
    // The clip ids equal the values of the row's selected column; the empty string selects
    // nothing.
    f.project().select(selected);
    if (typing)
        QVERIFY(f.focusTextField());
    QTRY_COMPARE(f.eval("window.typing").toBool(), typing);

    for (const QString& name : enabled) {
        QObject* action = f.object(name);
        // Names the entry in the failure, as the loop would otherwise not tell which one it was.
        QVERIFY2(action, qPrintable(name));
        QVERIFY2(action->property("enabled").toBool(), qPrintable(name));
    }
    for (const QString& name : disabled) {
        QObject* action = f.object(name);
        QVERIFY2(action, qPrintable(name));
        QVERIFY2(!action->property("enabled").toBool(), qPrintable(name));
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::offersRecoveriesAfterOneSecond()
{
    {
        // An editor that ends with unsaved work leaves its autosave behind.
        auto crashed = fixtures::newProject();
        QVERIFY(fixtures::addClips(*crashed, {fixtures::textClip(*crashed, "残した編集", 0, 30)}));
        // The block ends here, so this editor is gone before the window starts and only its
        // autosave remains to be found.
        QVERIFY(crashed->saveRecovery());
    }

    {
        // The offer waits a second on the window's animation clock, which can
        // run ahead of the wall clock under Xvfb: it must still be hidden only
        // while the wall clock, started before the window, says it is early.
        QElapsedTimer since;
        since.start();
        WindowFixture f;
        QVERIFY(f.show());
        QObject* dialog = f.object("recoveryDialog");
        QVERIFY(dialog);
        QTest::qWait(300);
        if (since.elapsed() < 600)
            QVERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 2000);
        // One editor saved one recovery, so exactly one entry is offered.
        QCOMPARE(dialog->property("entries").toList().size(), 1);
        // While this dialog is open the window counts as typing, which also disables entries such
        // as undo and duplicate.
        QVERIFY(f.eval("window.typing").toBool());

        // The file menu opens it again at any time.
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(f.chooseMenu("ファイル", "自動保存から復旧…"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        VERIFY_NO_QML_WARNINGS(f);
    }

    // Without autosaves nothing is offered.
    windowtest::removeRecoveries();
    WindowFixture quiet;
    QVERIFY(quiet.show());
    // Waits half a second beyond the one-second delay, so an offer would have appeared by now.
    QTest::qWait(1500);
    QVERIFY(!quiet.object("recoveryDialog")->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(quiet);
}

void MainWindowTest::monitorFitsSceneToPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("default size") << QSize(1580, 960);
    QTest::newRow("minimum size") << QSize(1220, 740);
}

void MainWindowTest::monitorFitsSceneToPicture()
{
    QFETCH(QSize, size);

    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    f.window->resize(size);
    QTRY_COMPARE(f.window->size(), size);
    QQuickItem* area = f.item("pictureArea");
    QQuickItem* scene = f.item("preview");
    QVERIFY(area && scene);
    QTRY_VERIFY(area->width() > 0);

    // The scale is the smaller of the two ratios, so the whole picture fits, with 32 pixels kept
    // free in each direction and never below 0.01. An area of 992 × 1000 gives min(960 / 1920, 968
    // / 1080) = 0.5.
    const double fit = std::max(0.01, std::min((area->width() - 32) / 1920.0, (area->height() - 32) / 1080.0));
    QTRY_COMPARE(scene->scale(), fit);
    // The scene item keeps the sequence's full size and only its scale changes, so positions
    // inside it stay in sequence pixels at every window size.
    QCOMPARE(scene->width(), 1920.0);
    QCOMPARE(scene->height(), 1080.0);
    QCOMPARE(scene->property("uiScale").toDouble(), fit);
    QVERIFY(scene->property("interactive").toBool());
    // The middle of the unscaled scene, mapped through its scale and position, must meet the
    // middle of the area. The tolerance covers rounding in that mapping.
    const QPointF centre = scene->mapToItem(area, QPointF(960, 540));
    QVERIFY(qAbs(centre.x() - area->width() / 2) < 0.01);
    QVERIFY(qAbs(centre.y() - area->height() / 2) < 0.01);
    // The handles' overlay lies exactly over the scene.
    QQuickItem* overlay = f.item("canvasInput");
    // Two opposite corners are compared, so a difference in either position or scale between
    // overlay and scene would show.
    QCOMPARE(overlay->mapToItem(area, QPointF(1920, 1080)), scene->mapToItem(area, QPointF(1920, 1080)));
    QCOMPARE(overlay->mapToItem(area, QPointF(0, 0)), scene->mapToItem(area, QPointF(0, 0)));
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::previewWidthFollowsQuality()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* scene = f.item("preview");
    QQuickItem* box = f.item("qualityBox");
    QCOMPARE(box->property("currentText").toString(), QString("1/2"));
    QCOMPARE(scene->property("previewWidth").toInt(), 960);

    // The preview width is the sequence width of 1920 times the chosen fraction; フル means full.
    // The box starts at 1/2, so every step in this order is a real change.
    const QList<std::pair<QString, int>> choices = {{"フル", 1920}, {"1/4", 480}, {"1/2", 960}};
    for (const auto& [text, width] : choices) {
        f.click(box);
        QQuickItem* entry = nullptr;
        // The search goes through the whole window for a visible list entry with this text. The
        // type check keeps the box itself, which can show the same text, from being taken for the
        // entry.
        QTRY_VERIFY((entry = windowtest::WindowFixture::findVisible(f.window, [&](QQuickItem* item) {
                         return item->inherits("QQuickItemDelegate") && item->property("text").toString() == text;
                     })));
        f.click(entry);
        QTRY_COMPARE(box->property("currentText").toString(), text);
        QCOMPARE(scene->property("previewWidth").toInt(), width);
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::emptyProjectShowsItsPanel()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* panel = f.item("emptyProjectPanel");
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QVERIFY(f.item("emptyImportButton")->isVisible());
    QVERIFY(f.item("emptyDemoButton")->isVisible());

    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    QVERIFY(!panel->isVisible());
    QVERIFY(f.open(WindowFixture::document({})));
    // The panel depends on the current project's content and not on its being the first one: it
    // returns as soon as an empty document is opened.
    QVERIFY(panel->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::droppedFilesReachImport()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QString picture = media.filePath("dropped.png");
    {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=32x32",
                                "-frames:v", "1", picture});
        // False as well when ffmpeg cannot be started, so the test stops here and does not go on
        // to drop a file that was never made.
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);
    }

    f.dropFiles(f.item("pictureArea"), {QUrl::fromLocalFile(picture)});
    // Waited for, since the import may finish after the drop event has been handled.
    QTRY_COMPARE(f.project().assets().size(), 1);
    QCOMPARE(f.project().assets().first().toMap().value("name").toString(), QString("dropped.png"));
    QCOMPARE(f.project().messageText(), QString("1個の素材を読み込みました"));
    // Dropping on the picture area only adds the file to the project's assets; no clip is placed
    // on the timeline.
    QVERIFY(f.project().clips().isEmpty());
    VERIFY_NO_QML_WARNINGS(f);
}

void MainWindowTest::updateBannerHiddenWhileIdle()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* banner = f.item("updateBanner");
    QVERIFY(banner);
    QVERIFY(!banner->isVisible());
    // An idle banner must also give up its height, or it would leave an empty strip in the window.
    QCOMPARE(banner->height(), 0.0);
    QCOMPARE(f.eval("window.notice").toString(), QString());
    // The text means "saved": a new project without edits already counts as saved.
    QCOMPARE(f.item("saveState")->property("text").toString(), QString("保存済み"));
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    // The close guard's tests close the window; the test goes on.
    return windowtest::runWindowTest<MainWindowTest>(argc, argv, false);
}

#include "tst_mainwindow.moc"
