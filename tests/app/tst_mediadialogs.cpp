// The media-task dialogs in the real main window against the real tasks:
// missing media and the new place of a file, the source monitor, the retime,
// stabilise and scene dialogs starting real tasks, the asset panel's task entries and the task
// controls of the status bar. A gated stand-in "ffmpeg" keeps a task running
// for as long as a test needs it to.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "project/projectfixtures.h"
#include "tasks/taskfixtures.h"

#include <QColor>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// A missing object gives the marker "<no name>" instead of a null access, so a failing QCOMPARE
// prints which name was not found, as in "<no sourceIn>".
QString textOf(const WindowFixture& f, const QString& name)
{
    QObject* item = f.object(name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

// An item inside a dialog's content, where names repeat between dialogs.
QQuickItem* inside(const WindowFixture& f, const QString& dialog, const QString& name)
{
    QObject* object = f.object(dialog);
    // The search starts at this dialog's contentItem, not at the window: "taskStatusLine" exists
    // in the scenes dialog as well as in the stabilise dialog, and a search of the window could
    // return the other one. The result is null when the dialog or the item is not there.
    return object ? StudioTest::findItem(object->property("contentItem").value<QQuickItem*>(), name) : nullptr;
}

// Reads "visible", which the file chooser "replacementDialog" has as well as the ordinary dialogs.
// An unknown name counts as closed, so wait for a dialog to be open before relying on !isOpen() to
// show that it closed.
bool isOpen(const WindowFixture& f, const QString& dialog)
{
    QObject* object = f.object(dialog);
    return object && object->property("visible").toBool();
}

// The asset record states 4 seconds, which matches the tone made in initTestCase(). The record is
// built without touching the file, so a test can also point it at a file that holds no sound.
QJsonObject soundAsset(const QString& id, const QString& path)
{
    return QJsonObject{{"id", id},         {"type", "audio"}, {"name", "tone.wav"},
                       {"path", path},     {"duration", 4},   {"hasAudio", true}};
}

// Opens a project whose one video clip "v" shows the file at path, and
// selects that clip.
bool openVideoClip(WindowFixture& f, const QString& path, int duration = 60)
{
    // The clip refers to its asset by the id "asset", so the document below has to carry an asset
    // of that same id. At 30 frames a second the default of 60 frames covers the first 2 seconds
    // of the 4-second video.
    const QJsonObject clip = f.clip("video", {{"id", "v"}, {"assetId", "asset"}, {"track", 1}, {"start", 0},
                                              {"duration", duration}});
    if (!f.open(WindowFixture::document({clip}, {windowtest::videoAsset("asset", path)})))
        return false;
    // Selection goes by clip id and follows the open, because the clip "v" exists in the project
    // only once the document is loaded. The retime, stabilise and scene tests work on this
    // selected clip.
    f.project().select("v");
    return true;
}

// Opens the asset panel's context menu on the card of the only asset.
bool openAssetMenu(WindowFixture& f)
{
    QQuickItem* card = nullptr;
    // The card may not exist yet or may still have no height just after an import or an open.
    // Waiting for a height above 0 keeps centreOf() from giving a point that the laid-out card
    // does not cover.
    const bool laidOut = QTest::qWaitFor(
        [&] {
            card = WindowFixture::findVisible(f.window, [](QQuickItem* item) {
                return item->objectName() == QLatin1String("assetCard") && item->height() > 0;
            });
            return card != nullptr;
        },
        5000);
    if (!laidOut)
        return false;
    QTest::mouseClick(f.window, Qt::RightButton, {}, f.centreOf(card));
    QObject* menu = f.object("assetMenu");
    // "opened" turns true only when the enter transition has ended, later than "visible". Entries
    // clicked before that could still be moving.
    if (!menu || !QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 3000))
        return false;
    // Entries shown or hidden for this asset move into place on the next
    // polish: two frames drawn after the menu opened.
    for (int frame = 0; frame < 2; ++frame) {
        // The spy is made before update() so that the frame cannot pass unnoticed. update() asks
        // for a frame even if nothing in the scene changed; without it an idle window might draw
        // none and the wait would time out.
        QSignalSpy drawn(f.window, &QQuickWindow::frameSwapped);
        f.window->update();
        if (!drawn.wait(3000))
            return false;
    }
    return true;
}

// While it lives, every ffmpeg the tasks start waits for the gate file before
// the real ffmpeg does the work.
class GatedFfmpeg
{
public:
    GatedFfmpeg()
        : path(taskfixtures::standInBin())
        , gate(folder.filePath("open"))
    {
        // A child process gets a copy of the environment when it starts. The variables must be set
        // before the task is started; a process already running is not affected by them.
        qputenv("FFMPEG_STANDIN_AWAIT", gate.toLocal8Bit());
        qputenv("FFMPEG_STANDIN_REAL", "1");
    }
    ~GatedFfmpeg()
    {
        open();
        qunsetenv("FFMPEG_STANDIN_AWAIT");
        qunsetenv("FFMPEG_STANDIN_REAL");
    }
    // The environment belongs to the whole process, so the one object that set the variables must
    // be the one that clears them. A copy would clear them a second time, possibly while another
    // gate is in use.
    GatedFfmpeg(const GatedFfmpeg&) = delete;
    GatedFfmpeg& operator=(const GatedFfmpeg&) = delete;

    void open()
    {
        // The file's existence is the signal; it stays empty. Calling open() again does no harm,
        // which matters because the destructor calls it even after a test has done so. Once open,
        // a gate stays open for later tasks too.
        QFile file(gate);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }

private:
    // The order of these members matters: gate is built from folder, so folder has to be declared
    // before it. Reordering them would make the constructor use a directory object that does not
    // exist yet.
    taskfixtures::SearchPath path;
    QTemporaryDir folder;
    QString gate;
};

} // namespace

class MediaDialogsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void missingMediaIsListedAndRelinked();
    void sourceMonitorMarksAndPlacesARange();
    void remappedKeyInsertsFromTheSourceMonitor();
    void sourceMonitorTellsAPlayerError();
    void retimeDialogStartsRealTasks();
    void freezeNeedsAVideoClip();
    void stabilizeDialogStartsRealTasks();
    void sensitivityWord_data();
    void sensitivityWord();
    void runningTaskDisablesTheStartButtons();
    void assetEntriesStartRealTasks();
    void statusBarCancelsTheRunningTask();

private:
    // Lives as long as the test object, so the paths in video and sound stay valid for each test.
    // Tests add files of their own under other names and leave the two shared ones unchanged.
    QTemporaryDir media;
    QString video;
    QString sound;
};

void MediaDialogsTest::initTestCase()
{
    // A failed check in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // against media that was never made.
    QVERIFY(media.isValid());
    video = windowtest::makeVideo(media.filePath("clip.mp4"));
    QVERIFY2(!video.isEmpty(), "ffmpeg could not make the test video");
    sound = media.filePath("tone.wav");
    // The tone lasts 4 seconds, the same length that soundAsset() writes into its record. Change
    // both together.
    QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", sound}));
}

void MediaDialogsTest::init()
{
    // Runs before each test function and thus before its window is built. Settings and recovery
    // files outlive a window; left in place, what one test stored could change what the next one
    // finds at start.
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

void MediaDialogsTest::missingMediaIsListedAndRelinked()
{
    // This file is never created, which is what makes the asset count as missing. The copy made
    // below plays the part of the same video found at another place.
    const QString gone = media.filePath("moved-away.mp4");
    const QString moved = media.filePath("found-again.mp4");
    // QFile::copy() does not overwrite an existing file, so a leftover must go first. That
    // remove() fails when there is none does not matter.
    QFile::remove(moved);
    QVERIFY(QFile::copy(video, moved));

    WindowFixture f;
    QVERIFY(f.show());
    const QJsonObject clip = f.clip("video", {{"id", "v"}, {"assetId", "asset"}, {"track", 1}, {"start", 0},
                                              {"duration", 60}});
    QVERIFY(f.open(WindowFixture::document({clip}, {windowtest::videoAsset("asset", gone)})));

    QVERIFY(f.chooseMenu("ファイル", "見つからない素材を再指定…"));
    QTRY_VERIFY(isOpen(f, "missingMediaDialog"));
    // The relink button belongs to the entry of a missing asset, so it appears only after the list
    // has been filled. Hence the wait before the texts of the entry are read.
    QTRY_VERIFY(f.item("missingRelink"));
    // The name comes from the asset record and not from the path: the missing file is called
    // moved-away.mp4, yet the entry reads "clip.mp4".
    QCOMPARE(textOf(f, "missingName"), QString("clip.mp4"));
    QCOMPARE(textOf(f, "missingPath"), gone);
    QVERIFY(!f.item("missingEmpty")->isVisible());
    QVERIFY(f.eval("workflow.showing").toBool());

    f.click(f.item("missingRelink"));
    QTRY_VERIFY(isOpen(f, "replacementDialog"));
    QObject* replacement = f.object("replacementDialog");
    QCOMPARE(replacement->property("title").toString(), QString("素材の新しい場所を選択"));

    // What the file dialog hands over when the user picks the file.
    QObject* workflow = f.object("workflow");
    QVariant done;
    // A function written in QML takes and returns QVariant as seen from C++, so both the argument
    // and the return value are wrapped. With plain QUrl or bool types invokeMethod() would not
    // find a match.
    QVERIFY(QMetaObject::invokeMethod(workflow, "relinkChosen", Q_RETURN_ARG(QVariant, done),
                                      Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(moved)))));
    QVERIFY(done.toBool());
    // Nobody chose anything in the file dialog itself, so it is still open and the test has to
    // close it.
    QMetaObject::invokeMethod(replacement, "close");
    QTRY_VERIFY(!isOpen(f, "replacementDialog"));

    // Relinking changes the path inside the existing asset. The clip is still there and still
    // points at the id "asset", so the timeline needs no change when a file moves.
    QCOMPARE(f.project().assets().first().toMap().value("path").toString(), moved);
    QCOMPARE(f.project().clips().size(), 1);
    QCOMPARE(f.project().clips().first().toMap().value("assetId").toString(), QString("asset"));
    QTRY_VERIFY(f.item("missingEmpty")->isVisible());
    QCOMPARE(textOf(f, "missingEmpty"), QString("見つからない素材はありません"));
    // With nothing missing any more the entry goes away together with its button, and the notice
    // takes its place.
    QVERIFY(!f.item("missingRelink"));
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::sourceMonitorMarksAndPlacesARange()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({})));
    // The import ends later than this call returns, so the asset count is waited for. Its id is
    // made during the import and has to be read back before anything can refer to it.
    f.project().importFiles({video});
    QTRY_COMPARE(f.project().assets().size(), 1);
    const QString id = f.project().assets().first().toMap().value("id").toString();

    QVERIFY(openAssetMenu(f));
    f.click(f.menuEntry("素材を確認して範囲を選ぶ…"));
    QTRY_VERIFY(isOpen(f, "sourceMonitor"));
    QVERIFY(f.eval("workflow.showing").toBool());
    QCOMPARE(textOf(f, "sourceName"), QString("clip.mp4"));
    QCOMPARE(textOf(f, "sourceIn"), QString("0.000"));
    QCOMPARE(textOf(f, "sourceOut"), QString("4.000"));
    QCOMPARE(textOf(f, "sourcePosition"), QString("0.000 秒"));
    QTRY_COMPARE(f.item("sourceStill")->property("status").toInt(), 1); // Image.Ready

    // Frame steps of the asset's rate; marks from the position.
    f.click(f.item("sourceFrameOn"));
    // Two steps at 30 frames a second give 2/30 = 0.0667 s, shown as 0.067. One step back gives
    // 1/30 = 0.0333 s, shown as 0.033. Marking in at the first and out at the second puts the out
    // one frame before the in.
    f.click(f.item("sourceFrameOn"));
    QCOMPARE(textOf(f, "sourcePosition"), QString("0.067 秒"));
    f.click(f.item("sourceMarkIn"));
    QCOMPARE(textOf(f, "sourceIn"), QString("0.067"));
    f.click(f.item("sourceFrameBack"));
    QCOMPARE(textOf(f, "sourcePosition"), QString("0.033 秒"));
    f.click(f.item("sourceMarkOut"));
    QCOMPARE(textOf(f, "sourceOut"), QString("0.033"));

    // An out before the in places nothing.
    for (const char* button : {"insertSourceRange", "overwriteSourceRange", "placeSourceRange"})
        QVERIFY2(!f.item(button)->isEnabled(), button);
    // The comma key is the keyboard way to insert. It must respect the same condition as the
    // disabled buttons, so the timeline stays empty.
    f.key(Qt::Key_Comma);
    QCOMPARE(f.project().clips().size(), 0);

    // The out typed into its field.
    QQuickItem* out = f.item("sourceOut");
    f.click(out);
    // The keys go to the item with the active focus, so the field must have it before typing.
    // Ctrl+A selects the old text, "2" replaces it, and Return commits the value, which the field
    // then shows as 2.000.
    QTRY_VERIFY(out->hasActiveFocus());
    f.key(Qt::Key_A, Qt::ControlModifier);
    f.key(Qt::Key_2);
    f.key(Qt::Key_Return);
    QCOMPARE(textOf(f, "sourceOut"), QString("2.000"));
    for (const char* button : {"insertSourceRange", "overwriteSourceRange", "placeSourceRange"})
        QVERIFY2(f.item(button)->isEnabled(), button);

    f.click(f.item("insertSourceRange"));
    QTRY_VERIFY(!isOpen(f, "sourceMonitor"));
    QCOMPARE(f.project().clips().size(), 1);
    QVariantMap placed = f.project().clips().first().toMap();
    QCOMPARE(placed.value("assetId").toString(), id);
    QCOMPARE(placed.value("start").toInt(), 0);
    // The in mark is still at frame 2 and the out is now at frame 60, hence 60 - 2 = 58 frames.
    // Computing from the rounded text 0.067 would give 57.99 instead, so a plain truncation of
    // that figure would lose a frame.
    QCOMPARE(placed.value("duration").toInt(), 58); // (2 - 2/30) s at 30 fps

    // Overwrite at the playhead, over the clip just placed: the whole asset.
    f.project().setFrame(0);
    f.eval(QStringLiteral("workflow.openSource('%1')").arg(id));
    QTRY_VERIFY(isOpen(f, "sourceMonitor"));
    // Opening the source again starts with fresh marks: the out is back at the asset's end and not
    // at the 2.000 typed before.
    QCOMPARE(textOf(f, "sourceOut"), QString("4.000"));
    f.click(f.item("overwriteSourceRange"));
    QTRY_VERIFY(!isOpen(f, "sourceMonitor"));
    QCOMPARE(f.project().clips().size(), 1);
    QCOMPARE(f.project().clips().first().toMap().value("duration").toInt(), 120);

    // A free track: a second clip beside it.
    f.eval(QStringLiteral("workflow.openSource('%1')").arg(id));
    QTRY_VERIFY(isOpen(f, "sourceMonitor"));
    f.click(f.item("placeSourceRange"));
    QTRY_VERIFY(!isOpen(f, "sourceMonitor"));
    // The clip from the overwrite is kept and the new one is added to it, in contrast to the
    // overwrite, which left the count at 1.
    QCOMPARE(f.project().clips().size(), 2);
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::remappedKeyInsertsFromTheSourceMonitor()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({})));
    f.project().importFiles({video});
    QTRY_COMPARE(f.project().assets().size(), 1);
    const QString id = f.project().assets().first().toMap().value("id").toString();
    // The first argument is the original key, which serves as the name of the shortcut; the second
    // is the key that now triggers it. On failure the preferences' lastError is printed.
    QVERIFY2(f.project().workspacePreferences().setShortcut(",", "Ctrl+Alt+I"),
             qPrintable(f.project().workspacePreferences().property("lastError").toString()));

    f.eval(QStringLiteral("workflow.openSource('%1')").arg(id));
    QTRY_VERIFY(isOpen(f, "sourceMonitor"));
    // After the remapping the old key has to be dead: the monitor stays open and nothing is
    // placed. Checking this before the new key is pressed keeps the two effects apart.
    f.key(Qt::Key_Comma);
    QVERIFY(isOpen(f, "sourceMonitor"));
    QCOMPARE(f.project().clips().size(), 0);

    f.key(Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(!isOpen(f, "sourceMonitor"));
    QCOMPARE(f.project().clips().size(), 1);
    // No marks were set, so the range is the whole asset: 4 s * 30 = 120 frames.
    QCOMPARE(f.project().clips().first().toMap().value("duration").toInt(), 120);
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::sourceMonitorTellsAPlayerError()
{
    const QString broken = media.filePath("broken.wav");
    {
        // The inner block closes the file, which flushes the bytes to disk before the monitor
        // tries to play it. 4096 times "x" is no valid sound file, so the asset exists and is not
        // missing, yet cannot be decoded.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({}, {soundAsset("broken", broken)})));

    f.eval("workflow.openSource('broken')");
    QTRY_VERIFY(isOpen(f, "sourceMonitor"));
    // The player reports its error some time after the dialog has opened, hence the long wait.
    // Just the prefix is compared, because the rest is the player's own wording.
    QTRY_VERIFY2_WITH_TIMEOUT(f.project().property("message").toString().startsWith("素材プレビュー: "),
                              qPrintable(f.project().property("message").toString()), 15000);
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::retimeDialogStartsRealTasks()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(openVideoClip(f, video));
    // Made after the project is open, so the gate applies to processes started from here on. A
    // held task cannot finish between the click and the checks of its status.
    GatedFfmpeg ffmpeg;

    // Each start closes the dialog and shows its task in the status bar.
    const auto start = [&](const char* button, const QString& status) {
        f.eval("workflow.openRetime()");
        // Waiting for the button to be enabled also covers the time a task cancelled just before
        // may need to end, since start buttons are disabled while a task runs.
        if (!QTest::qWaitFor([&] { return isOpen(f, "retimeDialog") && f.item(button)->isEnabled(); }, 5000))
            return QStringLiteral("%1 not offered").arg(QLatin1String(button));
        f.click(f.item(button));
        if (!QTest::qWaitFor([&] { return !isOpen(f, "retimeDialog"); }, 5000))
            return QStringLiteral("the dialog stayed open: ") + f.project().property("message").toString();
        if (!f.project().mediaBusy())
            return QStringLiteral("no task runs");
        if (!QTest::qWaitFor([&] { return textOf(f, "mediaStatusLabel") == status; }, 5000))
            return textOf(f, "mediaStatusLabel");
        return QString();
    };
    QCOMPARE(start("reverseButton", "逆再生の素材を作成しています"), QString());
    // The gate is still closed, so this task would wait on and keep the start buttons disabled. It
    // is cancelled to make room for the next one.
    f.project().cancelMediaTask();
    QCOMPARE(start("rampButton", "速度を徐々に変える素材を作成しています"), QString());
    f.project().cancelMediaTask();

    // Opening applies no preset: every slider at 1; the preset chosen from
    // its box sets the five sliders.
    f.eval("workflow.openRetime()");
    QTRY_VERIFY(isOpen(f, "retimeDialog"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(textOf(f, QStringLiteral("curveValue%1").arg(i)), QString("1.0倍"));
    QQuickItem* presets = f.item("curvePreset");
    f.click(presets);
    QObject* popup = presets->property("popup").value<QObject*>();
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* choice = nullptr;
    // The entries of the box appear once its popup is open, so the search is repeated until one is
    // found. Checking for the delegate class as well as the text keeps out other items that might
    // show the same words.
    QTRY_VERIFY((choice = WindowFixture::findVisible(f.window, [](QQuickItem* item) {
                     return item->inherits("QQuickItemDelegate")
                            && item->property("text").toString() == QStringLiteral("スロー→速く→スロー");
                 })));
    f.click(choice);
    // The preset is slow, fast, slow: the middle slider, index 2, goes to 3.0 and the first to
    // 0.4. Both differ from the 1.0 checked above, so these values can only come from the choice.
    QTRY_COMPARE(textOf(f, "curveValue2"), QString("3.0倍"));
    QCOMPARE(textOf(f, "curveValue0"), QString("0.4倍"));
    f.click(f.item("curveButton"));
    QTRY_VERIFY(!isOpen(f, "retimeDialog"));
    QTRY_COMPARE(textOf(f, "mediaStatusLabel"), QString("速度の曲線に合わせた素材を作成しています"));
    // Opened only now, after the status text was read: had the gate been open earlier, the real
    // ffmpeg might have finished before the label could be compared. This task runs to its end and
    // has up to 60 seconds for it.
    ffmpeg.open();
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().mediaBusy(), 60000);
    QCOMPARE(f.project().property("message").toString(), QString("速度の曲線を適用しました"));
    const QVariantMap curved = f.project().clips().first().toMap();
    // The finished clip stores five points, one for each slider, and not just the name of the
    // preset.
    QCOMPARE(curved.value("speedCurve").toList().size(), 5);

    // The freeze succeeds and closes the dialog.
    f.eval("workflow.openRetime()");
    QTRY_VERIFY(isOpen(f, "retimeDialog"));
    f.project().setFrame(30);
    f.click(f.item("freezeButton"));
    QTRY_VERIFY(!isOpen(f, "retimeDialog"));
    // The freeze starts from the video clip that the curve task left behind. Afterwards the first
    // clip is of type "image".
    QCOMPARE(f.project().clips().first().toMap().value("type").toString(), QString("image"));
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::freezeNeedsAVideoClip()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QJsonObject clip = f.clip("audio", {{"id", "a"}, {"assetId", "tone"}, {"track", 2}, {"start", 0},
                                              {"duration", 60}});
    QVERIFY(f.open(WindowFixture::document({clip}, {soundAsset("tone", sound)})));
    f.project().select("a");

    // Changing the speed makes sense for sound too, so that action stays available with an audio
    // clip selected, while stabilising and scene detection do not. Inside the dialog the same
    // split shows: reversing is offered, freezing is not.
    QVERIFY(f.object("retimeAction")->property("enabled").toBool());
    QVERIFY(!f.object("stabilizeAction")->property("enabled").toBool());
    QVERIFY(!f.object("scenesAction")->property("enabled").toBool());
    QVERIFY(f.chooseMenu("編集", "速度と時間の変更…"));
    QTRY_VERIFY(isOpen(f, "retimeDialog"));
    QVERIFY(!f.item("freezeButton")->isEnabled());
    QVERIFY(f.item("reverseButton")->isEnabled());
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::stabilizeDialogStartsRealTasks()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(openVideoClip(f, video));
    // Declared before the variables that hold paths into it, so it is destroyed after them and the
    // folder outlasts the settings that point there.
    QTemporaryDir run;
    const QString requests = run.filePath("requests");
    taskfixtures::Variable runtime("STUDIO_TRACKING_RUNTIME", taskfixtures::standInRuntime());
    taskfixtures::Variable record("RUNTIME_STANDIN_RECORD", requests);
    taskfixtures::Variable gate("RUNTIME_STANDIN_AWAIT", run.filePath("go"));
    taskfixtures::Variable play("RUNTIME_STANDIN_PLAY", "zoom=1.08");

    QVERIFY(f.chooseMenu("編集", "手ぶれ補正…"));
    QTRY_VERIFY(isOpen(f, "stabilizeDialog"));
    QVERIFY(f.item("smoothnessRow")->isVisible());
    QVERIFY(!f.item("stabilizeCancel")->isVisible());
    QVERIFY(!inside(f, "stabilizeDialog", "taskStatusLine")->isVisible());
    f.click(f.item("stabilizeButton"));
    QTRY_VERIFY(!isOpen(f, "stabilizeDialog"));
    QVERIFY(f.project().mediaBusy());
    QTRY_COMPARE(textOf(f, "mediaStatusLabel"), QString("手ぶれを補正しています"));
    // Reopened while it runs: its own status line and the cancel button.
    f.eval("workflow.openStabilize()");
    QTRY_VERIFY(isOpen(f, "stabilizeDialog"));
    QTRY_VERIFY(inside(f, "stabilizeDialog", "taskStatusLine")->isVisible());
    QVERIFY(f.item("stabilizeCancel")->isVisible());
    // Lets the waiting runtime continue. The file stays in place, so the second run further down
    // is not held up.
    QVERIFY(fixtures::writeAll(run.filePath("go"), "go"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().mediaBusy(), 60000);
    QCOMPARE(f.project().property("message").toString(),
             QString("手ぶれを補正しました（はみ出しを隠すため 108% に拡大）"));
    // The record holds one JSON line for each request. Nothing in the dialog was changed before
    // the first start, so these three values are the dialog's own starting values.
    const QJsonObject first = fixtures::jsonLines(requests).first().value("request").toObject();
    QCOMPARE(first.value("smoothness").toInt(), 30);
    QCOMPARE(first.value("crop").toString(), QString("auto"));
    QCOMPARE(first.value("mode").toString(), QString("smooth"));

    // The smoothness is sent also while its row is hidden.
    f.item("stabilizeMethod")->setProperty("currentIndex", 1);
    f.item("stabilizeEdge")->setProperty("currentIndex", 1);
    QTRY_VERIFY(!f.item("smoothnessRow")->isVisible());
    // This is the dialog reopened during the first run. The end of that task did not close it, so
    // the second start needs no openStabilize().
    f.click(f.item("stabilizeButton"));
    QTRY_VERIFY(!isOpen(f, "stabilizeDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().mediaBusy(), 60000);
    QCOMPARE(fixtures::jsonLines(requests).size(), 2);
    const QJsonObject second = fixtures::jsonLines(requests).at(1).value("request").toObject();
    QCOMPARE(second["smoothness"].toInt(), 30);
    QCOMPARE(second["crop"].toString(), QString("none"));
    QCOMPARE(second["mode"].toString(), QString("lock"));
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::sensitivityWord_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("word");
    // The rows sit on both sides of each change of word: 6 and 7 for the first, 19 and 20 for the
    // second. The values 2 and 40 test well away from those borders.
    QTest::newRow("2") << 2 << "敏感";
    QTest::newRow("6") << 6 << "敏感";
    QTest::newRow("7") << 7 << "ふつう";
    QTest::newRow("19") << 19 << "ふつう";
    QTest::newRow("20") << 20 << "大きな変化だけ";
    QTest::newRow("40") << 40 << "大きな変化だけ";
}

void MediaDialogsTest::sensitivityWord()
{
    QFETCH(int, value);
    QFETCH(QString, word);
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(openVideoClip(f, video));
    f.eval("workflow.openScenes()");
    QTRY_VERIFY(isOpen(f, "scenesDialog"));
    QCOMPARE(textOf(f, "sensitivityWord"), QString("ふつう")); // 10 to begin with
    // Setting the property stands in for dragging the control. The word must follow the value at
    // once, so it is compared without waiting.
    f.item("sceneSensitivity")->setProperty("value", value);
    QCOMPARE(textOf(f, "sensitivityWord"), word);
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::runningTaskDisablesTheStartButtons()
{
    WindowFixture f;
    QVERIFY(f.show());
    // 120 frames make the clip span the whole 4-second video.
    QVERIFY(openVideoClip(f, video, 120));
    GatedFfmpeg ffmpeg;

    QVERIFY(f.chooseMenu("編集", "シーンの切り替わりを検出…"));
    QTRY_VERIFY(isOpen(f, "scenesDialog"));
    f.item("sceneSensitivity")->setProperty("value", 12);
    f.item("sceneAction")->setProperty("currentIndex", 1);
    f.click(f.item("detectScenesButton"));
    QTRY_VERIFY(!isOpen(f, "scenesDialog")); // started: true closes it
    QVERIFY(f.project().mediaBusy());

    // Every start button waits for the running task.
    f.eval("workflow.openScenes()");
    QTRY_VERIFY(isOpen(f, "scenesDialog"));
    QVERIFY(!f.item("detectScenesButton")->isEnabled());
    // The expected line is built from the project's own state: the status, two spaces and the
    // rounded percentage, so a progress of 0.256 would read "26%". The closed gate keeps the task
    // from moving on while the two are compared.
    const QString line = f.project().property("mediaStatus").toString() + "  "
                         + QString::number(qRound(f.project().property("mediaProgress").toDouble() * 100)) + "%";
    QQuickItem* status = inside(f, "scenesDialog", "taskStatusLine");
    QVERIFY(status);
    QVERIFY(status->isVisible());
    QCOMPARE(status->property("text").toString(), line);
    QCOMPARE(status->property("color").value<QColor>(), QColor("#8ee2cb"));
    // Closing a dialog leaves the task running: the two dialogs opened after this one still find
    // their start buttons disabled.
    QVERIFY(f.clickDialogButton(f.object("scenesDialog"), "Dialog.Close"));
    QTRY_VERIFY(!isOpen(f, "scenesDialog"));

    f.eval("workflow.openRetime()");
    QTRY_VERIFY(isOpen(f, "retimeDialog"));
    for (const char* button : {"reverseButton", "freezeButton", "rampButton", "curveButton"})
        QVERIFY2(!f.item(button)->isEnabled(), button);
    QVERIFY(f.clickDialogButton(f.object("retimeDialog"), "Dialog.Close"));
    QTRY_VERIFY(!isOpen(f, "retimeDialog"));

    f.eval("workflow.openStabilize()");
    QTRY_VERIFY(isOpen(f, "stabilizeDialog"));
    QVERIFY(!f.item("stabilizeButton")->isEnabled());
    // The cancel button shows for whichever task is running. Here that is the scene detection, not
    // a stabilisation started from this dialog.
    QVERIFY(f.item("stabilizeCancel")->isVisible());
    QVERIFY(f.clickDialogButton(f.object("stabilizeDialog"), "Dialog.Close"));
    QTRY_VERIFY(!isOpen(f, "stabilizeDialog"));

    // The real ffmpeg finishes the detection; the buttons come back.
    ffmpeg.open();
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().mediaBusy(), 60000);
    f.eval("workflow.openScenes()");
    QTRY_VERIFY(isOpen(f, "scenesDialog"));
    QVERIFY(f.item("detectScenesButton")->isEnabled());
    QVERIFY(!inside(f, "scenesDialog", "taskStatusLine")->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::assetEntriesStartRealTasks()
{
    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject asset = windowtest::videoAsset("asset", video);
    QVERIFY(f.open(WindowFixture::document({}, {asset})));
    // Held by pointer because the gate has to be replaced halfway through: a gate that was opened
    // once does not close again.
    auto ffmpeg = std::make_unique<GatedFfmpeg>();

    // Without "hdr" the conversion is not offered.
    QVERIFY(openAssetMenu(f));
    QVERIFY(!f.item("convertHdrEntry")->isVisible());
    // A hidden entry must also give up its height, or the menu would show a gap in its place.
    QCOMPARE(f.item("convertHdrEntry")->height(), 0.0);
    f.click(f.menuEntry("プロキシを作成（最大960px）"));
    // The task starts once its child process runs, which a loaded machine delays.
    QTRY_VERIFY_WITH_TIMEOUT(f.project().mediaBusy(), 30000);

    // While it runs the entries wait.
    QVERIFY(openAssetMenu(f));
    // The menu itself can still be opened during a task; it is the entries that are disabled.
    QVERIFY(!f.menuEntry("プロキシを作成（最大960px）")->isEnabled());
    QVERIFY(!f.menuEntry("すべての動画で映っている物を調べる")->isEnabled());
    // The menu must be gone before openAssetMenu() is used again, since that clicks on the card
    // and the open menu could take the click.
    f.key(Qt::Key_Escape);
    QTRY_VERIFY(!f.object("assetMenu")->property("visible").toBool());

    ffmpeg->open();
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().mediaBusy(), 60000);
    QTRY_VERIFY(!f.project().assets().first().toMap().value("proxyPath").toString().isEmpty());
    QVERIFY(openAssetMenu(f));
    // The entry is found by its text, so a result here shows that the wording changed from making
    // a proxy to making it anew once the asset has a proxyPath.
    QVERIFY(f.menuEntry("プロキシを作り直す"));
    f.key(Qt::Key_Escape);
    QTRY_VERIFY(!f.object("assetMenu")->property("visible").toBool());

    // An asset marked "hdr" offers the conversion, which starts the task.
    ffmpeg.reset();
    ffmpeg = std::make_unique<GatedFfmpeg>();
    asset["hdr"] = "pq";
    QVERIFY(f.open(WindowFixture::document({}, {asset})));
    QVERIFY(openAssetMenu(f));
    QQuickItem* hdr = f.item("convertHdrEntry");
    QVERIFY(hdr->isVisible());
    QVERIFY(hdr->height() > 0);
    QVERIFY(hdr->isEnabled());
    f.click(hdr);
    QTRY_VERIFY2_WITH_TIMEOUT(f.project().mediaBusy(), qPrintable(f.project().property("message").toString()), 30000);
    // The new gate was never opened, so the conversion is still waiting and is cancelled in the
    // middle of its run.
    f.project().cancelMediaTask();
    QTRY_VERIFY(!f.project().mediaBusy());
    VERIFY_NO_QML_WARNINGS(f);
}

void MediaDialogsTest::statusBarCancelsTheRunningTask()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({}, {windowtest::videoAsset("asset", video)})));
    // With no task running the three controls are hidden, so their appearance below can be put
    // down to the proxy task.
    QVERIFY(!f.item("cancelMediaTaskButton")->isVisible());
    QVERIFY(!f.item("mediaProgressBar")->isVisible());
    QVERIFY(!f.item("mediaStatusLabel")->isVisible());
    GatedFfmpeg ffmpeg;

    // Started through the project directly, since this test is about the status bar and not about
    // the menu. The call returns true when the request was accepted; the controls may follow a
    // little later.
    QVERIFY(f.project().createProxy("asset"));
    QTRY_VERIFY(f.item("cancelMediaTaskButton")->isVisible());
    QVERIFY(f.item("mediaProgressBar")->isVisible());
    QCOMPARE(textOf(f, "mediaStatusLabel"), QString("プロキシを作成しています（最大960px）"));
    QCOMPARE(textOf(f, "cancelMediaTaskButton"), QString("素材処理を中止"));

    f.click(f.item("cancelMediaTaskButton"));
    QTRY_VERIFY(!f.project().mediaBusy());
    QTRY_VERIFY(!f.item("cancelMediaTaskButton")->isVisible());
    // A cancelled task must leave the asset as it was, so no path to an unfinished proxy may be
    // stored.
    QVERIFY(f.project().assets().first().toMap().value("proxyPath").toString().isEmpty());
    // The gate opening now changes nothing.
    ffmpeg.open();
    // There is no event to wait for when nothing is supposed to happen. The fixed 300 ms give a
    // late result time to show up before the state is checked again.
    QTest::qWait(300);
    QVERIFY(!f.project().mediaBusy());
    QVERIFY(f.project().assets().first().toMap().value("proxyPath").toString().isEmpty());
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    // The class with Q_OBJECT is defined in this source file and not in a header, so the moc
    // output has to be included below for the test's meta-object to be compiled in.
    return windowtest::runWindowTest<MediaDialogsTest>(argc, argv);
}

#include "tst_mediadialogs.moc"
