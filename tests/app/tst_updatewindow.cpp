// The main window's update parts on the real QML engine with the real updater
// against a local HTTPS update service: the banner in each state, the notice,
// the release notes and the install dialog with its save.
#include "app/errorreport.h"
#include "app/startup.h"
#include "app/updatefixture.h"
#include "app/updater.h"
#include "app/filedialogdriver.h"
#include "app/windowfixture.h"
#include "common/testfiles.h"
#include "project/projectfixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// The server keeps one folder per address, so the two loopback addresses act as two independent
// hosts of one process. UpdateServer::service() and clear() spell out the same two addresses.
const QString kPrimary = QStringLiteral("127.0.0.1");
const QString kFallback = QStringLiteral("127.0.0.2");
// Has to equal the path that UpdateServer::service() puts into both manifest URLs, otherwise a
// published manifest is not the one the updater asks for.
const QString kManifest = QStringLiteral("/updates/suite.json");
const QString kInstaller = QStringLiteral("/installers/studio-setup.exe");
// The expected texts in this file spell this version out, so a change here has to be carried into
// them as well.
const QString kRunning = QStringLiteral("0.4.17");
// Tags, an ampersand and a line break in one text: rendered as rich text they would vanish or
// change, so releaseNotesShowLiterally() can tell a literal display from an interpreted one.
const QString kNotes = QStringLiteral("<b>速く</b>なりました & <a href=\"x\">詳しく</a>\n2行目");
const QString kOffer =
    QStringLiteral("新しいバージョン v0.4.18 を利用できます（現在は v0.4.17）。ダウンロード後、自動でインストールして再起動します。");
const QString kInstallText = QStringLiteral("保存していない編集内容があります。\nインストールのためにStudioを終了し、完了後に自動で起動します。");

// The labels of the visible buttons below item, in the order they stand.
QStringList visibleButtons(QQuickItem* item)
{
    // Walks the item tree depth first. A null or hidden item ends its branch, so buttons below a
    // hidden parent are not listed whatever their own state.
    QStringList labels;
    if (!item || !item->isVisible())
        return labels;
    if (item->inherits("QQuickAbstractButton"))
        labels << item->property("text").toString();
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        labels << visibleButtons(child);
    return labels;
}

QQuickItem* visibleItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match)
{
    return WindowFixture::findVisible(root, match);
}

// Compares the whole label, not a part of it: "保存してインストール" does not match "保存せずにインストール" beside it.
// The result is null while no such button is visible, which press() polls for.
QQuickItem* button(QQuickItem* root, const QString& label)
{
    return visibleItem(root, [&](QQuickItem* item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == label;
    });
}

// Lets the window lay out and draw what changed, so that a click lands where
// the user would see the control.
void settle(WindowFixture& f)
{
    // The spy has to exist before update() is called, so that the frame it asks for is counted. A
    // frame that does not come within a second is no failure here; the callers check the outcome
    // themselves.
    QSignalSpy frame(f.window, &QQuickWindow::frameSwapped);
    f.window->update();
    frame.wait(1000);
}

// Clicks the visible button with this label below root, once it stands still.
[[nodiscard]] bool press(WindowFixture& f, QQuickItem* root, const QString& label)
{
    if (!QTest::qWaitFor([&] { return button(root, label) != nullptr; }, 5000))
        return false;
    // A dialog lays its buttons out again once its text has its size: a click
    // aimed before the row stands still lands on the neighbouring button.
    QQuickItem* found = nullptr;
    // Starts at a point where no button's centre is expected, so that two frames are compared
    // before a click. With centres (200,30), (180,30), (180,30) the third pass ends the loop.
    QPoint before(-1, -1);
    for (int frame = 0; frame < 50; ++frame) {
        settle(f);
        // Looked up afresh after each frame, because a new layout may have hidden or replaced the
        // button found before.
        found = button(root, label);
        if (!found)
            return false;
        const QPoint at = f.centreOf(found);
        // An item without a size can rest at one point before it is laid out, so an equal position
        // alone is not enough. After 50 frames the click goes to the last position even if the
        // button still moves.
        if (at == before && !found->size().isEmpty())
            break;
        before = at;
    }
    f.click(found);
    return true;
}

// Qt's widget dialog behind the window's save dialog, once it is on screen.
QFileDialog* shownSaveDialog(WindowFixture& f)
{
    // Waits for the QML dialog's own visible property first and only then looks for the widget
    // dialog that serves it. The result is null when the dialog does not show within 5 s.
    QObject* save = f.object(QStringLiteral("saveDialog"));
    if (!save || !QTest::qWaitFor([&] { return save->property("visible").toBool(); }, 5000))
        return nullptr;
    return windowtest::shownFileDialog();
}

// Answers the open save dialog as the user does: types the file into its name
// field and clicks its accept button.
[[nodiscard]] bool saveAs(WindowFixture& f, const QString& path)
{
    QFileDialog* dialog = shownSaveDialog(f);
    // The accept button is clicked only if the name was typed; otherwise the dialog stays open and
    // the caller gets false.
    return windowtest::typeFileName(dialog, path)
           && windowtest::clickFileDialogButton(dialog, QDialogButtonBox::AcceptRole);
}

// Closes the open save dialog with its cancel button.
[[nodiscard]] bool cancelSave(WindowFixture& f)
{
    return windowtest::cancelFileDialog(shownSaveDialog(f));
}

// A Qt Quick popup is a QObject and not an item, so searches for its buttons and labels have to
// start from its content item. A null popup gives null.
QQuickItem* popupContent(QObject* popup)
{
    return popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
}

// The bytes of a script that takes the installer's place. The tests take the file
// installer-run.json as the sign that it ran, so only tests that reach the ready state need these
// bytes; the others offer filler.
QByteArray standInInstaller()
{
    return fixtures::readAll(qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + "/app/installer_standin.py");
}

} // namespace

// One server process and one signing key serve all tests, while each test builds its own window
// from service(). What a test leaves in the settings, the updates folder or the server's folders
// is removed by init() before the next row.
class UpdateWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void bannerShowsTheUpdater_data();
    void bannerShowsTheUpdater();
    void bannerButtonsDriveTheUpdater();
    void noticeAnswersManualChecks_data();
    void noticeAnswersManualChecks();
    void noticeTellsOfTheUpdate();
    void releaseNotesShowLiterally();
    void readyUpdateAsksAboutUnsavedWork();
    void cancelledOrFailedSaveForgetsTheInstall_data();
    void cancelledOrFailedSaveForgetsTheInstall();
    void installsAfterTheSave_data();
    void installsAfterTheSave();
    void installsAtOnceWhenClean();

private:
    // Hands out the public half of the key that publish() signs with, so the window's updater can
    // verify the manifests made here.
    UpdateService service() const { return server.service(key); }
    void publish(const QString& address, const QJsonArray& apps) const;
    QJsonObject offer(const QString& version, const QByteArray& installer) const;
    // The window's updater holds the offer of 0.4.18 with its notes.
    [[nodiscard]] bool offered(WindowFixture& f, const QByteArray& installer = "installer");
    // The offer downloaded and verified; the window reacts to readyToInstall.
    [[nodiscard]] bool ready(WindowFixture& f);
    // Runs the editor's event loop with action first; the loop's result, or -1
    // when it did not end within 10 s.
    int runEditor(WindowFixture& f, const std::function<void()>& action);
    // Dirty work on a project that was never saved, or one opened from a file.
    [[nodiscard]] bool makeDirty(WindowFixture& f, bool saved);

    // Signs the manifests only. The server makes a separate key for its TLS certificate in
    // start().
    fixtures::SigningKey key;
    fixtures::UpdateServer server;
    QTemporaryDir work;
};

void UpdateWindowTest::initTestCase()
{
    // The editor that runs is the release before the offered one.
    QCoreApplication::setApplicationVersion(kRunning);
    QVERIFY(server.start());
    // Each reading is 60000 later than the one before, starting at 60000, so no two error reports
    // in the run get the same time.
    ErrorReport::instance()->setClock([] {
        static qint64 now = 0;
        return now += 60000;
    });
}

void UpdateWindowTest::init()
{
    // Qt Test calls this before each test function and each data row. The settings carry state
    // between windows, such as update/lastRunVersion, so a row has to start without them.
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
    QDir(Updater::updatesFolder()).removeRecursively();
    // Removes routes as well as files: a slow or 302 route left from one row would otherwise
    // disturb the downloads of the next.
    server.clear();
    // A record left by an earlier row would satisfy the tests that wait for an install and fail
    // those that require none.
    QFile::remove(work.filePath("installer-run.json"));
    qputenv("STUDIO_TEST_INSTALLER_RECORD", work.filePath("installer-run.json").toUtf8());
}

void UpdateWindowTest::publish(const QString& address, const QJsonArray& apps) const
{
    // The payload is stamped with the current time and expires a day later, so a manifest is
    // published by the test that needs it and not prepared in advance.
    server.put(address, kManifest, fixtures::signedManifest(key, fixtures::manifestPayload(apps)));
}

QJsonObject UpdateWindowTest::offer(const QString& version, const QByteArray& installer) const
{
    // The hash is taken from the very bytes to be served, so the download can pass verification.
    // The URL names the fallback address, while offered() stores the bytes, and the tests set
    // their installer routes, under the primary one.
    return fixtures::studioEntry(version, server.url(kFallback, kInstaller), fixtures::sha256Hex(installer), kNotes);
}

bool UpdateWindowTest::offered(WindowFixture& f, const QByteArray& installer)
{
    // Installer and manifest both have to be in place before the check starts. Routes that change
    // how the installer is served can be set before this call, as they live in files of their own.
    server.put(kPrimary, kInstaller, installer);
    publish(kPrimary, {offer("0.4.18", installer)});
    f.editor.updater->check(false);
    return QTest::qWaitFor([&] { return f.editor.updater->state() == "available"; }, 10000);
}

bool UpdateWindowTest::ready(WindowFixture& f)
{
    // Callers make the project dirty first. With a clean project the window goes on to install
    // without asking, and the state would not rest at "ready" for the tests to look at.
    if (!offered(f, standInInstaller()))
        return false;
    f.editor.updater->download();
    return QTest::qWaitFor([&] { return f.editor.updater->state() == "ready"; }, 10000);
}

int UpdateWindowTest::runEditor(WindowFixture& f, const std::function<void()>& action)
{
    // Both timers belong to this object. When the loop ends early, its destruction cancels the
    // pending 10 s timer, which could otherwise quit the event loop of a later test.
    QObject guard;
    // A zero timeout fires only once the loop inside run() turns, so the action finds the editor
    // already running and may end it.
    QTimer::singleShot(0, &guard, action);
    QTimer::singleShot(10000, &guard, [] { QCoreApplication::exit(-1); });
    return f.editor.run();
}

bool UpdateWindowTest::makeDirty(WindowFixture& f, bool saved)
{
    // The new clip starts where the first one ends: "a" takes 0 to 60 and "b" 60 to 120, so they
    // do not overlap. Without saved only "b" is added, to the empty project.
    const QJsonObject shape = f.clip("shape", {{"id", "a"}, {"track", 0}, {"start", 0}, {"duration", 60}});
    if (saved && !f.open(WindowFixture::document({shape})))
        return false;
    // Adding a clip after opening is what makes the project differ from its file; the document as
    // opened would count as saved.
    QJsonObject more = shape;
    more["id"] = "b";
    more["start"] = 60;
    return fixtures::addClips(f.project(), {more}) && f.project().isDirty();
}

void UpdateWindowTest::bannerShowsTheUpdater_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("buttons");

    // The lists are compared as a whole, so the order of the buttons counts as much as their
    // labels.
    QTest::newRow("available") << "available" << QStringList{"更新内容", "ダウンロードしてインストール", "後で"};
    QTest::newRow("downloading") << "downloading" << QStringList{"中止"};
    QTest::newRow("ready") << "ready" << QStringList{"今すぐインストールして再起動"};
    QTest::newRow("error") << "error" << QStringList{"再試行", "後で"};
    // Not a state of the updater: a dismissed offer stays "available", and only the banner goes
    // away.
    QTest::newRow("dismissed") << "dismissed" << QStringList{};
}

void UpdateWindowTest::bannerShowsTheUpdater()
{
    QFETCH(QString, state);
    QFETCH(QStringList, buttons);

    WindowFixture f(service());
    QVERIFY(f.show());
    Updater& updater = *f.editor.updater;
    QQuickItem* banner = f.item("updateBanner");
    QQuickItem* text = f.item("updateBannerText");
    QVERIFY(banner && text);
    QVERIFY(!banner->isVisible());

    QByteArray installer(200000, 'i');
    if (state == "ready") {
        // A ready update on unsaved work waits for the install dialog.
        QVERIFY(makeDirty(f, false));
        installer = standInInstaller();
    }
    if (state == "downloading")
        server.route(kPrimary, kInstaller, {{"slow", true}});
    // A redirect instead of the file makes the download fail, while the manifest is still served
    // normally and the offer can be found.
    if (state == "error")
        server.route(kPrimary, kInstaller, {{"status", 302}});
    QVERIFY(offered(f, installer));
    if (state == "dismissed")
        updater.dismiss();
    if (state != "available" && state != "dismissed")
        updater.download();
    // Waits for a first progress report, so that the percentage below is not just the starting
    // value.
    if (state == "downloading")
        QTRY_VERIFY(updater.progress() > 0);
    QTRY_COMPARE(updater.state(), state == "dismissed" ? QStringLiteral("available") : state);

    QCOMPARE(banner->isVisible(), state != "dismissed");
    // A dismissed banner has to give up its height too, or an empty strip would remain in the
    // window.
    QCOMPARE(banner->implicitHeight(), state == "dismissed" ? 0.0 : 40.0);
    QCOMPARE(visibleButtons(banner), buttons);
    QCOMPARE(banner->property("color").value<QColor>(), QColor(state == "error" ? "#3a2429" : "#1d3434"));
    QQuickItem* progressBar = visibleItem(banner, [](QQuickItem* item) { return item->inherits("QQuickProgressBar"); });
    QCOMPARE(progressBar != nullptr, state == "downloading");

    if (state == "available" || state == "dismissed")
        QCOMPARE(text->property("text").toString(), kOffer);
    if (state == "downloading") {
        // Read together, between two progress reports.
        const double progress = updater.progress();
        // The text rounds while the bar keeps the exact value: a progress of 0.376 reads 38% and
        // the bar stands at 0.376.
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("v0.4.18 をダウンロードしています… %1%").arg(qRound(progress * 100)));
        QCOMPARE(progressBar->property("value").toDouble(), progress);
    }
    if (state == "ready")
        QCOMPARE(text->property("text").toString(), QStringLiteral("インストールの準備ができました"));
    if (state == "error")
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("ダウンロードに失敗しました。時間をおいて再度お試しください"));
    const QString sign = state == "error" ? QStringLiteral("⚠") : QStringLiteral("↑");
    // A dismissed banner has no visible sign to look for, so the check is passed over for that
    // row.
    QVERIFY(state == "dismissed"
            || visibleItem(banner, [&](QQuickItem* item) { return item->property("text").toString() == sign; }));
    VERIFY_NO_QML_WARNINGS(f);
}

void UpdateWindowTest::bannerButtonsDriveTheUpdater()
{
    WindowFixture f(service());
    QVERIFY(f.show());
    Updater& updater = *f.editor.updater;
    QQuickItem* banner = f.item("updateBanner");
    // press() draws several frames before it clicks. The slow route keeps the download running
    // long enough for the state to be read and the cancel button to be hit.
    server.route(kPrimary, kInstaller, {{"slow", true}});
    QVERIFY(offered(f, QByteArray(200000, 'i')));
    QTRY_VERIFY(banner->isVisible());

    QVERIFY(press(f, banner, "ダウンロードしてインストール"));
    QCOMPARE(updater.state(), QStringLiteral("downloading"));
    QVERIFY(press(f, banner, "中止"));
    // Cancelling gives up the download but not the offer, so the user can start again or postpone
    // it.
    QCOMPARE(updater.state(), QStringLiteral("available"));
    // The answer of the cancel reaches the notice.
    QCOMPARE(f.eval("window.notice").toString(), QStringLiteral("ダウンロードを中止しました"));

    QVERIFY(press(f, banner, "後で"));
    QVERIFY(updater.dismissed());
    QTRY_VERIFY(!banner->isVisible());
    QCOMPARE(banner->implicitHeight(), 0.0);

    // Hidden for the dismissed version until a manual check.
    updater.check(false);
    // The check has to be over before the banner is looked at, since it finds the same version
    // again and that is the moment at which the banner could wrongly return.
    QTRY_VERIFY(!updater.checking());
    QVERIFY(!banner->isVisible());
    QVERIFY(f.chooseMenu("ヘルプ", "更新を確認"));
    QTRY_VERIFY(!updater.checking());
    QTRY_VERIFY(banner->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void UpdateWindowTest::noticeAnswersManualChecks_data()
{
    // An empty version means that this address publishes no manifest for the row.
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("notice");

    QTest::newRow("an offer") << "0.4.18" << "" << "新しいバージョン v0.4.18 があります";
    QTest::newRow("up to date") << "0.4.17" << "" << "最新バージョン（v0.4.17）を使用しています";
    QTest::newRow("no service") << "" << ""
                                << "現在の更新先と予備の更新先から、有効な更新情報を取得できませんでした";
    // The leading zero in the last part makes the version malformed. The notice then names the
    // fallback's format instead of the general message that no valid information was found.
    QTest::newRow("malformed fallback") << "" << "0.4.018" << "予備の更新情報の形式が不正です";
}

void UpdateWindowTest::noticeAnswersManualChecks()
{
    QFETCH(QString, primary);
    QFETCH(QString, fallback);
    QFETCH(QString, notice);

    if (!primary.isEmpty())
        publish(kPrimary, {offer(primary, "installer")});
    if (!fallback.isEmpty())
        publish(kFallback, {offer(fallback, "installer")});
    WindowFixture f(service());
    QVERIFY(f.show());
    QStringList notices;
    connect(f.editor.updater.get(), &Updater::changed, this, [&] {
        const QString shown = f.eval("window.notice").toString();
        // The signal can come several times with the same text on show. Keeping only changes
        // leaves the texts in the order the user sees them, with the first answer to the menu at
        // index 0.
        if (notices.isEmpty() || notices.constLast() != shown)
            notices << shown;
    });

    QVERIFY(f.chooseMenu("ヘルプ", "更新を確認"));
    QTRY_VERIFY(!f.editor.updater->checking());
    // value(0) gives an empty string when nothing was recorded, so that case fails the comparison
    // instead of reading past the end.
    QCOMPARE(notices.value(0), QStringLiteral("更新を確認しています…"));
    QCOMPARE(f.eval("window.notice").toString(), notice);
    QVERIFY(f.item("notice")->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void UpdateWindowTest::noticeTellsOfTheUpdate()
{
    // Written before the window exists, so that its start looks like the first run after an update
    // from the older version.
    QSettings().setValue("update/lastRunVersion", "0.4.16");
    {
        WindowFixture f(service());
        QVERIFY(f.show());
        QCOMPARE(f.eval("window.notice").toString(), QStringLiteral("v0.4.16 から v0.4.17 に更新しました"));
        QVERIFY(f.item("notice")->isVisible());
        VERIFY_NO_QML_WARNINGS(f);
    }
    // The first window is gone by the end of the block above. This second start shows that the
    // message appears once: the first start has already recorded the running version.
    WindowFixture next(service());
    QVERIFY(next.show());
    QCOMPARE(next.eval("window.notice").toString(), QString());
    QCOMPARE(next.item("saveState")->property("text").toString(), QStringLiteral("保存済み"));
    QVERIFY(visibleItem(next.window->contentItem(),
                        [](QQuickItem* item) { return item->property("text").toString() == "v0.4.17"; }));
}

void UpdateWindowTest::releaseNotesShowLiterally()
{
    WindowFixture f(service());
    QVERIFY(f.show());
    QVERIFY(offered(f));
    QQuickItem* banner = f.item("updateBanner");
    QVERIFY(press(f, banner, "更新内容"));

    QObject* dialog = f.object("releaseNotesDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("v0.4.18 の更新内容"));
    // Matches the label by its raw text property, so notes that were escaped or stripped on the
    // way would not be found.
    QQuickItem* notes = visibleItem(popupContent(dialog), [](QQuickItem* item) {
        return item->inherits("QQuickLabel") && item->property("text").toString() == kNotes;
    });
    QVERIFY(notes);
    QCOMPARE(notes->property("textFormat").toInt(), int(Qt::PlainText));
    // The notes hold one line break, so two lines mean that the break was kept and neither line
    // was wrapped.
    QCOMPARE(notes->property("lineCount").toInt(), 2);
    QVERIFY(f.clickDialogButton(dialog, "Dialog.Close"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void UpdateWindowTest::readyUpdateAsksAboutUnsavedWork()
{
    WindowFixture f(service());
    QVERIFY(f.show());
    QVERIFY(makeDirty(f, true));
    QVERIFY(ready(f));

    QObject* dialog = f.object("installDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("更新をインストール"));
    QCOMPARE(f.item("installDialogText")->property("text").toString(), kInstallText);
    QQuickItem* content = popupContent(dialog);
    QCOMPARE(visibleButtons(content), (QStringList{"保存してインストール", "保存せずにインストール", "後で"}));
    // The open question holds the install back: the update is still only ready and not installing.
    QCOMPARE(f.editor.updater->state(), QStringLiteral("ready"));

    QVERIFY(press(f, content, "後で"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // Putting the install off keeps the verified download, so the banner can offer it again
    // without another one.
    QCOMPARE(f.editor.updater->state(), QStringLiteral("ready"));
    QVERIFY(!QFile::exists(work.filePath("installer-run.json")));

    // The banner's install asks again.
    QVERIFY(press(f, f.item("updateBanner"), "今すぐインストールして再起動"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void UpdateWindowTest::cancelledOrFailedSaveForgetsTheInstall_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("save cancelled") << true;
    QTest::newRow("save failed") << false;
}

void UpdateWindowTest::cancelledOrFailedSaveForgetsTheInstall()
{
    QFETCH(bool, cancel);

    WindowFixture f(service());
    QVERIFY(f.show());
    QVERIFY(makeDirty(f, false));
    QVERIFY(ready(f));
    QObject* dialog = f.object("installDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    // Made before the save dialog opens, so that the failing row has a folder to remove while the
    // dialog is up.
    QVERIFY(QDir(work.path()).mkpath("gone"));
    QVERIFY(press(f, popupContent(dialog), "保存してインストール"));

    QObject* save = f.object("saveDialog");
    QTRY_VERIFY(save->property("visible").toBool());
    // The window remembers the wish to install in this flag while the save dialog is open. Both
    // outcomes below have to clear it, or the next ordinary save would end the editor.
    QVERIFY(f.eval("window.installAfterSave").toBool());
    if (cancel) {
        QVERIFY(cancelSave(f));
    } else {
        // The folder goes while the dialog is open, so that the save fails.
        QVERIFY(QDir(work.filePath("gone")).removeRecursively());
        QVERIFY(saveAs(f, work.filePath("gone/project.vstudio")));
    }
    QTRY_VERIFY(!save->property("visible").toBool());
    QVERIFY(!f.eval("window.installAfterSave").toBool());
    QVERIFY(f.project().isDirty());
    QCOMPARE(f.editor.updater->state(), QStringLiteral("ready"));

    // A later save is only a save. (A name of its own per row: the dialog
    // would ask before replacing the file of the row before.)
    const QString file = work.filePath(QStringLiteral("later-%1.vstudio").arg(cancel ? "cancelled" : "failed"));
    f.eval("window.saveProject()");
    QVERIFY(saveAs(f, file));
    QTRY_VERIFY(!f.project().isDirty());
    QVERIFY(QFile::exists(file));
    QCOMPARE(f.editor.updater->state(), QStringLiteral("ready"));
    // Gives an install started by mistake time to leave its record before its absence is checked.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(work.filePath("installer-run.json")));
    VERIFY_NO_QML_WARNINGS(f);
}

void UpdateWindowTest::installsAfterTheSave_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("never saved: the save dialog") << false;
    QTest::newRow("saved before") << true;
}

void UpdateWindowTest::installsAfterTheSave()
{
    QFETCH(bool, saved);

    WindowFixture f(service());
    QVERIFY(f.show());
    QVERIFY(makeDirty(f, saved));
    QVERIFY(ready(f));
    QObject* dialog = f.object("installDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QObject* save = f.object("saveDialog");
    // For a project opened from a file the save must go back to that file, so its path is noted
    // before the editor runs.
    const QString file = saved ? f.project().filePathText() : work.filePath("first.vstudio");

    const int code = runEditor(f, [&] {
        // The button is pressed in both rows, and only then does a saved project return, as no
        // dialog follows. An early return after a failure leaves the loop to the 10 s timer, and
        // the code -1 fails the test.
        if (!press(f, popupContent(dialog), "保存してインストール") || saved)
            return;
        // Nothing is installed while the save dialog is open.
        if (!QTest::qWaitFor([&] { return save->property("visible").toBool(); }, 3000)
            || f.editor.updater->state() != "ready")
            return;
        (void)saveAs(f, file);
    });
    QCOMPARE(code, 0);
    QCOMPARE(f.editor.updater->state(), QStringLiteral("installing"));
    QVERIFY(!f.project().isDirty());
    QCOMPARE(f.project().filePathText(), file);
    // Polled because the installer is a program of its own and may write its record after the
    // editor's loop has ended.
    QTRY_VERIFY(QFile::exists(work.filePath("installer-run.json")));
    VERIFY_NO_QML_WARNINGS(f);
}

void UpdateWindowTest::installsAtOnceWhenClean()
{
    WindowFixture f(service());
    QVERIFY(f.show());
    // Stops at the offer instead of calling ready(): with nothing unsaved the finished download
    // leads straight to the install, which has to happen inside the editor's loop.
    QVERIFY(offered(f, standInInstaller()));
    QElapsedTimer clock;
    const int code = runEditor(f, [&] {
        clock.start();
        f.editor.updater->download();
    });
    QCOMPARE(code, 0);
    QCOMPARE(f.editor.updater->state(), QStringLiteral("installing"));
    QVERIFY(!f.object("installDialog")->property("visible").toBool());
    // The clock starts with the download, so a run that finished sooner than 300 ms after it
    // fails.
    QVERIFY(clock.elapsed() >= 300);
    QTRY_VERIFY(QFile::exists(work.filePath("installer-run.json")));
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<UpdateWindowTest>(argc, argv, false);
}

#include "tst_updatewindow.moc"
