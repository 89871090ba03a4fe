// The tracking dialog and the controller's other ways in, in the real main
// window with the stand-in worker: the time fields, the openings, the start
// button across box and class modes and its disabled look, picking a
// detection, the status strip's cancel, the close guard, the install dialog,
// the short dialog's face analysis and the inspector's matte button.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "project/projectfixtures.h"
#include "tracking/trackingfixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace Studio;
using trackingtest::Plan;
using windowtest::WindowFixture;

namespace {

const QString kTrackingEnd =
    QStringLiteral("トラッキング解析中です。終了すると解析を中止します。保存していない編集内容は失われます。");

// The window with the stand-in engine holding every model.
struct TrackingWindow {
    TrackingWindow()
        : f(UpdateService::builtIn(), engine.setup)
    {
    }

    // Must stay declared before the window: members are initialised in declaration order and the
    // window's constructor reads engine.setup. Destruction runs the other way round, so the window
    // is gone before the engine it was given.
    trackingtest::StandInEngine engine{trackingtest::everyModel()};
    WindowFixture f;
};

// The window with the engine the build installs: the real worker, no models.
struct ShippedWindow {
    ShippedWindow()
        : f(UpdateService::builtIn(), trackingtest::shippedSetup())
    {
    }

    WindowFixture f;
};

// An item inside the tracking dialog.
QQuickItem* control(const WindowFixture& f, const QString& name)
{
    // The search starts at the dialog's content item instead of the window's root. A missing
    // dialog gives null, the same answer as a missing control.
    QObject* dialog = f.object("trackingDialog");
    return dialog ? StudioTest::findItem(dialog->property("contentItem").value<QQuickItem*>(), name) : nullptr;
}

QVariant dialogValue(const WindowFixture& f, const char* name)
{
    return f.object("trackingDialog")->property(name);
}

bool isOpen(const WindowFixture& f)
{
    // Reads "opened", which in Qt Quick Controls turns true only after the enter transition has
    // finished, so callers poll for it after showFor().
    return f.object("trackingDialog")->property("opened").toBool();
}

void showFor(WindowFixture& f, const QString& id, bool removal = false)
{
    // Parameters of an untyped QML function are QVariants, so the id has to be passed as one for
    // the call to match. The call's own result is not looked at; tests see whether it took effect
    // through isOpen() or the project's message.
    QMetaObject::invokeMethod(f.object("trackingDialog"), removal ? "showRemoval" : "showFor", Q_ARG(QVariant, id));
}

QString text(const WindowFixture& f, const QString& name)
{
    QQuickItem* item = control(f, name);
    // A missing control yields a text such as "<no trackingEnd>", so a failing comparison names
    // the control where a null item would have crashed the test.
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

// Draws a box on the dialog's start frame with the mouse, from one corner to
// the other, both given as fractions of the frame.
void drawBox(WindowFixture& f, const QQuickItem* frame, const QRectF& fractions)
{
    const auto at = [frame](const QPointF& fraction) {
        // A fraction of 0.5 on a frame 400 wide becomes x = 200 in the item, then a scene position
        // rounded to whole pixels. The rounding means the region read back is only near the
        // fractions asked for, so tests compare it with a tolerance.
        return frame->mapToScene(QPointF(frame->width() * fraction.x(), frame->height() * fraction.y())).toPoint();
    };
    f.drag(at(fractions.topLeft()), at(fractions.bottomRight()));
}

// The clip menu opened with the right button on a clip's body.
bool openClipMenu(WindowFixture& f, const QString& id)
{
    QQuickItem* box = nullptr;
    // The lambda stores the item as it finds it, so box is valid once the wait succeeds. The
    // clip's item may appear some time after the document is opened, hence up to 3 seconds of
    // polling.
    if (!QTest::qWaitFor([&] { return (box = f.item(QStringLiteral("clip_") + id)) != nullptr; }, 3000))
        return false;
    QObject* menu = f.object("clipMenu");
    QTest::mouseClick(f.window, Qt::RightButton, {}, f.centreOf(box));
    return QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 3000);
}

// Clicks an entry of the open menu, found once it is laid out.
bool clickEntry(WindowFixture& f, const QString& text)
{
    QQuickItem* entry = nullptr;
    // Entries of a submenu can be found only once that submenu has been opened, so a nested entry
    // takes one call for each level, outermost first.
    if (!QTest::qWaitFor([&] { return (entry = f.menuEntry(text)) != nullptr; }, 3000))
        return false;
    f.click(entry);
    return true;
}

} // namespace

class TrackingDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void timeText_data();
    void timeText();
    void openingRanges_data();
    void openingRanges();
    void busyAndUnanalysableOpenings();
    void startButtonInBoxMode();
    void disabledStartButtonLooksDisabled();
    void startButtonInClassMode();
    void detectionChosenWithinTolerance();
    void statusStripCancels();
    void closeGuardAndInstallWhileTracking();
    void shortDialogAnalysesFaces();
    void inspectorStartsAMatte();
    void clipMenuEntries();
    void methodsWithoutModels();
    void csrtRunShowsItsTrack();

private:
    QJsonObject clip(const WindowFixture& f, const QString& id, int start, int duration, int track = 0) const
    {
        // The id doubles as the display name, which is why a track label later reads "v / ...".
        // The asset id must match the one openWith() puts into the document. Start and duration
        // are in frames; the expected times in openingRanges show 30 to the second.
        return f.clip("video", {{"id", id}, {"name", id}, {"assetId", "asset"}, {"track", track}, {"start", start},
                                {"duration", duration}});
    }
    bool openWith(WindowFixture& f, const QJsonArray& clips, double seconds = 40)
    {
        // The window is shown before the document is opened, and a failure at either step skips
        // the rest and returns false.
        return f.show() && f.open(WindowFixture::document(clips, {windowtest::videoAsset("asset", video, 64, 36, seconds)}));
    }
    // The dialog open on a clip "v" of that many frames, its start frame loaded.
    QQuickItem* openOnLoadedFrame(WindowFixture& f, int frames = 300)
    {
        // The QVERIFY macros return without a value and so cannot be used in a function that
        // returns a pointer. Failures are handed back as null, which each caller has to check
        // before using the frame.
        if (!openWith(f, {clip(f, "v", 0, frames)}))
            return nullptr;
        showFor(f, "v");
        QQuickItem* frame = nullptr;
        // Waits for three things in turn: the dialog is open, the frame item exists, and its
        // status is 1, the value of Image.Ready in QML. The order matters, because the status is
        // read through the pointer that the middle step has just set. Drawing before the image is
        // ready would not be a fair test of the box.
        const bool loaded = QTest::qWaitFor(
            [&] { return isOpen(f) && (frame = control(f, "trackingFrame")) && frame->property("status").toInt() == 1; },
            10000);
        return loaded ? frame : nullptr;
    }

    // Removed from disk together with the test object, so the video made once in initTestCase()
    // stays available to every test.
    QTemporaryDir media;
    QString video;
};

void TrackingDialogTest::initTestCase()
{
    QVERIFY(media.isValid());
    video = windowtest::makeVideo(media.filePath("clip.mp4"), 64, 36, 40);
    QVERIFY2(!video.isEmpty(), "ffmpeg could not make the test video");
}

void TrackingDialogTest::init()
{
    // Runs before each test and each data row. Settings or recovery files left by one test could
    // otherwise change how the next window starts, and results would depend on the order of the
    // tests.
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

void TrackingDialogTest::timeText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("seconds");
    // NaN in the second column marks text that must be refused. Accepted text is minutes and
    // seconds: "1:5" is 1 * 60 + 5 = 65, and blanks around the text are ignored. Refused are 60
    // seconds or more, a third part, a sign, an exponent and a second decimal point.
    QTest::newRow("1:5") << "1:5" << 65.0;
    QTest::newRow("0:04.25") << " 0:04.25 " << 4.25;
    QTest::newRow("1:60") << "1:60" << qQNaN();
    QTest::newRow("1:05:00") << "1:05:00" << qQNaN();
    QTest::newRow("-1:00") << "-1:00" << qQNaN();
    QTest::newRow("1:5e1") << "1:5e1" << qQNaN();
    QTest::newRow("two points") << "0:01.5.5" << qQNaN();
}

void TrackingDialogTest::timeText()
{
    QFETCH(QString, typed);
    QFETCH(double, seconds);
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    showFor(f, "v");
    QTRY_VERIFY(isOpen(f));
    // A known good start leaves the end field as the only thing that can make the range
    // unreadable.
    control(f, "trackingStart")->setProperty("text", "0:00");
    control(f, "trackingEnd")->setProperty("text", typed);
    const double parsed = dialogValue(f, "endTime").toDouble();
    // NaN is not equal to itself, so the refused rows are told apart with isnan and get checks of
    // their own.
    if (std::isnan(seconds)) {
        QVERIFY(std::isnan(parsed));
        QCOMPARE(text(f, "trackingLength"), QString("時刻を入力"));
        QVERIFY(!control(f, "trackingDetect")->isEnabled());
        control(f, "trackingRangeConfirmed")->setProperty("checked", true);
        QVERIFY(!control(f, "trackingBegin")->isEnabled());
    } else {
        QCOMPARE(parsed, seconds);
        // Holds even for "1:5", where 65 seconds lies well past the end of this 300 frame clip.
        // What is tested here is that the text can be read, not that the range fits the clip.
        QVERIFY(control(f, "trackingDetect")->isEnabled());
    }
    // Comes last so that warnings raised at any point of the test are covered.
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::openingRanges_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Times are timeline times at 30 frames a second: frame 3600 is 2:00 and 120 frames last 4
    // seconds. The second row shows the cap on the proposed range: 900 frames are 30 seconds, but
    // the end is set 10 seconds after the start. The third starts between whole seconds, 2715 / 30
    // = 90.5.
    QTest::newRow("4 s at 2:00") << 3600 << 120 << "2:00.000" << "2:04.000";
    QTest::newRow("30 s at 2:00") << 3600 << 900 << "2:00.000" << "2:10.000";
    QTest::newRow("90.5 s") << 2715 << 30 << "1:30.500" << "1:31.500";
}

void TrackingDialogTest::openingRanges()
{
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(QString, from);
    QFETCH(QString, to);
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", start, duration)}));
    showFor(f, "v");
    QTRY_VERIFY(isOpen(f));
    QCOMPARE(f.object("trackingDialog")->property("title").toString(), QString("対象を選んでトラッキング"));
    QCOMPARE(text(f, "trackingStart"), from);
    QCOMPARE(text(f, "trackingEnd"), to);
    // The range is only a proposal, so the dialog must not open with it already confirmed.
    QVERIFY(!control(f, "trackingRangeConfirmed")->property("checked").toBool());
    QVERIFY(text(f, "trackingClipRange").startsWith("動画の範囲 " + from + " ～ "));
    // The default when every model is present. Without models the dialog starts on "csrt" instead,
    // as methodsWithoutModels() checks.
    QCOMPARE(control(f, "trackingMethod")->property("currentValue").toString(), QString("rfdetr"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::busyAndUnanalysableOpenings()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QJsonObject document = WindowFixture::document({clip(f, "v", 0, 300), clip(f, "locked", 0, 300, 1)},
                                                   {windowtest::videoAsset("asset", video, 64, 36, 40)});
    // QJsonObject and QJsonArray hand out copies, so each level is taken out, changed and then put
    // back from the inside outwards. Leaving out one of the assignments would lose the lock
    // without any error.
    QJsonObject compositions = document["compositions"].toObject();
    QJsonObject main = compositions["main"].toObject();
    QJsonArray tracks = main["tracks"].toArray();
    QJsonObject second = tracks[1].toObject();
    second["locked"] = true;
    tracks[1] = second;
    main["tracks"] = tracks;
    compositions["main"] = main;
    document["compositions"] = compositions;
    QVERIFY(f.show());
    QVERIFY(f.open(document));

    showFor(f, "locked");
    // That something does not open cannot be polled for, since the check would pass at once. The
    // fixed wait gives a wrongly opened dialog time to show itself.
    QTest::qWait(100);
    QVERIFY(!isOpen(f));
    QCOMPARE(f.project().messageText(), QString("ロックされていない動画クリップを選択してください。"));

    // The tests rely on this plan to keep the run going until cancel() ends it, so the busy state
    // can be examined without racing against a finish.
    Plan plan(QJsonObject{{"cancel", "cooperative"}});
    QVERIFY(f.editor.tracking->begin("v", 0, 1, trackingtest::wholePicture(), "csrt", true));
    // Asks for the removal variant, while the run in progress is a tracking one: any run blocks
    // both ways of opening the dialog.
    showFor(f, "v", true);
    QTest::qWait(100);
    QVERIFY(!isOpen(f));
    QCOMPARE(f.project().messageText(), QString("解析中です。画面下部から進行状況の確認・中止ができます。"));
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::startButtonInBoxMode()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QQuickItem* frame = openOnLoadedFrame(f);
    QVERIFY(frame);
    QQuickItem* begin = control(f, "trackingBegin");
    QCOMPARE(begin->property("text").toString(), QString("解析を開始"));
    QVERIFY(!begin->isEnabled());

    // A box drawn on the start frame.
    f.reveal(frame);
    // Corners at 20% and 60% across, 25% and 75% down, so the box is 0.4 wide and 0.5 high.
    const QRectF box(QPointF(0.2, 0.25), QPointF(0.6, 0.75));
    drawBox(f, frame, box);
    const QVariantList region = dialogValue(f, "region").toList();
    QCOMPARE(region.size(), 4);
    // The region is stored as x, y, width, height. The third value tells this from a pair of
    // corners: it must be near 0.6 - 0.2 = 0.4, not near 0.6. The tolerance covers the rounding of
    // mouse positions to pixels.
    QVERIFY(std::abs(region[0].toDouble() - 0.2) < 0.05);
    QVERIFY(std::abs(region[2].toDouble() - 0.4) < 0.05);
    // A box alone is not enough; the button needs the confirmed range as well.
    QVERIFY(!begin->isEnabled());
    f.reveal(control(f, "trackingRangeConfirmed"));
    f.click(control(f, "trackingRangeConfirmed"));
    QVERIFY(control(f, "trackingRangeConfirmed")->property("checked").toBool());
    QVERIFY(begin->isEnabled());

    // Changing the start time empties the box and the confirmation.
    control(f, "trackingStart")->setProperty("text", "0:01");
    QVERIFY(dialogValue(f, "region").toList().isEmpty());
    QVERIFY(!control(f, "trackingRangeConfirmed")->property("checked").toBool());
    QVERIFY(!begin->isEnabled());
    control(f, "trackingStart")->setProperty("text", "0:00");
    // Changing the time also changes the start frame, so the image has to be ready again before a
    // new box is drawn on it.
    QTRY_COMPARE(frame->property("status").toInt(), 1);
    drawBox(f, frame, box);
    f.click(control(f, "trackingRangeConfirmed"));
    QVERIFY(begin->isEnabled());

    // CSRT runs on the CPU whatever device was chosen.
    QVERIFY(f.chooseEntry(control(f, "trackingMethod"), "CSRT — 囲んだ領域を追跡"));
    QVERIFY(!control(f, "trackingDevice")->isEnabled());
    QCOMPARE(control(f, "trackingDevice")->property("displayText").toString(), QString("CPU（CSRT）"));
    // Choosing another method withdraws the confirmation but keeps the box: ticking the range
    // again, without drawing, is enough for the start below to work.
    QVERIFY(!begin->isEnabled());
    f.click(control(f, "trackingRangeConfirmed"));
    Plan plan(QJsonObject{{"cancel", "cooperative"}});
    f.reveal(begin);
    f.click(begin);
    QTRY_VERIFY(!isOpen(f));
    QVERIFY(f.editor.tracking->busy());
    // The request reaches the record some time after the controller reports busy, so it is waited
    // for before its fields are read.
    QTRY_VERIFY(plan.record().contains("request"));
    QCOMPARE(plan.request().value("method").toString(), QString("csrt"));
    // The untouched end time still covers the whole clip: 10 seconds at 30 frames a second.
    QCOMPARE(plan.request().value("count").toInt(), 300);
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    VERIFY_NO_QML_WARNINGS(f);
}

// A click on the start button before the range is confirmed does nothing, so
// the button has to look disabled: its pixels differ from the enabled ones.
void TrackingDialogTest::disabledStartButtonLooksDisabled()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QQuickItem* frame = openOnLoadedFrame(f);
    QVERIFY(frame);
    f.reveal(frame);
    // With the box in place the confirmation is the only thing missing, so the two pictures differ
    // by the button's state and not by its label or position.
    drawBox(f, frame, QRectF(QPointF(0.2, 0.25), QPointF(0.6, 0.75)));
    QQuickItem* begin = control(f, "trackingBegin");
    QVERIFY(!begin->isEnabled());

    // Grabs the window and cuts out the button. The grab is in device pixels while item positions
    // are logical: at a scale of 2, a button at (100, 50) is cut from (200, 100). Settling first
    // keeps a half finished scroll or repaint out of the picture, and the common format makes both
    // grabs comparable.
    const auto pixels = [&] {
        f.reveal(begin);
        f.settle();
        const QImage shot = f.window->grabWindow();
        const qreal scale = shot.width() / qreal(f.window->width());
        const QRectF box = begin->mapRectToScene(QRectF(0, 0, begin->width(), begin->height()));
        return shot.copy(QRectF(box.topLeft() * scale, box.size() * scale).toRect()).convertToFormat(QImage::Format_RGB32);
    };
    const QImage disabled = pixels();
    f.click(control(f, "trackingRangeConfirmed"));
    QTRY_VERIFY(begin->isEnabled());
    const QImage enabled = pixels();

    // The loop reads both images at the same coordinates, so their sizes must match before it
    // starts.
    QCOMPARE(disabled.size(), enabled.size());
    int differing = 0;
    for (int y = 0; y < enabled.height(); ++y) {
        for (int x = 0; x < enabled.width(); ++x) {
            const QRgb a = disabled.pixel(x, y);
            const QRgb b = enabled.pixel(x, y);
            // The measure is the largest change in any one channel. From (200, 200, 200) to (230,
            // 240, 249) the changes are 30, 40 and 49, so the pixel counts; with 248 as the last
            // value it would not.
            const int change = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                         std::abs(qBlue(a) - qBlue(b))});
            if (change > 48)
                ++differing;
        }
    }
    // The label's strokes change colour, not a stray pixel or two.
    QVERIFY2(differing > 40, qPrintable(QString("%1 pixels differ").arg(differing)));
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::startButtonInClassMode()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    showFor(f, "v", true);
    QTRY_VERIFY(isOpen(f));
    QCOMPARE(f.object("trackingDialog")->property("title").toString(), QString("対象を選んで消去（LaMa）"));
    QQuickItem* begin = control(f, "trackingBegin");
    QCOMPARE(begin->property("text").toString(), QString("消去を開始"));

    QVERIFY(f.chooseEntry(control(f, "removalTarget"), "種類を選ぶ（複数可）"));
    QVERIFY(!dialogValue(f, "selectBox").toBool());
    QVERIFY(control(f, "removalScan")->isVisible());
    // Ticks the confirmation while no class is chosen, to show that the range alone does not
    // enable the button in this mode.
    f.click(control(f, "trackingRangeConfirmed"));
    QVERIFY(!begin->isEnabled());

    // A class the scan did not find, added by hand.
    QVERIFY(f.chooseEntry(control(f, "removalAdd"), "バス"));
    QCOMPARE(dialogValue(f, "chosen").toList(), QVariantList{5});
    const QVariantList chips = dialogValue(f, "chips").toList();
    QCOMPARE(chips.size(), 1);
    QCOMPARE(chips[0].toMap().value("label").toString(), QString("バス（追加）"));
    // The list returns to its first entry after each addition, so it serves as a way to add
    // classes and does not show a current choice.
    QCOMPARE(control(f, "removalAdd")->property("currentIndex").toInt(), 0);
    // The box was ticked before the class was added, and a click toggles it. That the button is
    // enabled afterwards shows that adding a class had cleared the confirmation; otherwise this
    // click would have removed the tick.
    f.click(control(f, "trackingRangeConfirmed"));
    QVERIFY(begin->isEnabled());

    // Back in box mode a box is needed again.
    QVERIFY(f.chooseEntry(control(f, "removalTarget"), "囲んだ1つを追跡"));
    f.click(control(f, "trackingRangeConfirmed"));
    QVERIFY(!begin->isEnabled());
    // The class chosen earlier survives the trip through box mode: it is not added again, yet the
    // request below still carries id 5.
    QVERIFY(f.chooseEntry(control(f, "removalTarget"), "種類を選ぶ（複数可）"));
    f.click(control(f, "trackingRangeConfirmed"));

    Plan plan(QJsonObject{{"cancel", "cooperative"}});
    f.reveal(begin);
    f.click(begin);
    QTRY_VERIFY(!isOpen(f));
    QTRY_VERIFY(plan.record().contains("request"));
    const QJsonObject request = plan.request();
    QCOMPARE(request.value("method").toString(), QString("remove"));
    QCOMPARE(request.value("classIds").toArray(), QJsonArray{5});
    // No box is drawn in class mode, so the request covers the whole picture: origin 0, 0 and size
    // 1, 1 in fractions.
    QCOMPARE(request.value("box").toArray(), (QJsonArray{0, 0, 1, 1}));
    QCOMPARE(request.value("model").toString(), QString("yolo26-seg"));
    QCOMPARE(request.value("padding").toDouble(), 0.08);
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::detectionChosenWithinTolerance()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QQuickItem* frame = openOnLoadedFrame(f);
    QVERIFY(frame);
    {
        Plan plan(QJsonObject{
            {"result",
             QJsonObject{{"detections", QJsonArray{QJsonObject{{"box", QJsonArray{0.1, 0.2, 0.3, 0.4}},
                                                               {"classId", 0},
                                                               {"score", 0.874}}}}}}});
        f.reveal(control(f, "trackingDetect"));
        f.click(control(f, "trackingDetect"));
        QTRY_VERIFY(!f.editor.tracking->busy());
    }
    QCOMPARE(f.editor.tracking->frameDetections().size(), 1);
    QQuickItem* detection = nullptr;
    // The delegate is recognised by having both a "picked" and a "modelData" property. It is
    // created after the result arrives, hence the polling.
    QTRY_VERIFY((detection = WindowFixture::findVisible(frame, [](QQuickItem* item) {
                     return item->property("picked").isValid() && item->property("modelData").isValid();
                 })));
    QVERIFY(!detection->property("picked").toBool());
    QQuickItem* tag = WindowFixture::findVisible(
        detection, [](QQuickItem* item) { return item->objectName() == QLatin1String("trackingDetectionTag"); });
    QVERIFY(tag);
    // Class 0 is shown by its Japanese name and the score 0.874 as a whole percentage, 87%.
    QCOMPARE(tag->property("text").toString(), QString("人物 87%"));
    f.click(detection);
    // One click does the work of several steps: it copies the detection's box into the region,
    // confirms the range and moves the focus to the start button, so the run can be started
    // straight from the keyboard.
    QCOMPARE(dialogValue(f, "region").toList(), (QVariantList{0.1, 0.2, 0.3, 0.4}));
    QVERIFY(control(f, "trackingRangeConfirmed")->property("checked").toBool());
    QVERIFY(detection->property("picked").toBool());
    QVERIFY(control(f, "trackingBegin")->hasActiveFocus());
    QVERIFY(control(f, "trackingBegin")->isEnabled());

    // A detection counts as picked while the region matches its box within a small tolerance,
    // which absorbs floating point noise. Being 0.0000005 off in x still matches, while 0.000001
    // off in y does not, so the limit lies between these two.
    f.object("trackingDialog")->setProperty("region", QVariantList{0.1 + 5e-7, 0.2, 0.3, 0.4});
    QVERIFY(detection->property("picked").toBool());
    f.object("trackingDialog")->setProperty("region", QVariantList{0.1, 0.200001, 0.3, 0.4});
    QVERIFY(!detection->property("picked").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::statusStripCancels()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    QVERIFY(!f.item("cancelTrackingButton")->isVisible());
    // The worker reports progress as one JSON object per line, and the newline ends the message.
    // The numbers agree with each other: frame 5 of 20 is 0.25.
    Plan plan(QJsonObject{
        {"writes", QJsonArray{QJsonArray{"{\"progress\": 0.25, \"frame\": 5, \"count\": 20, \"lost\": 1}\n", 0}}},
        {"cancel", "cooperative"}});
    QVERIFY(f.editor.tracking->begin("v", 0, 1, trackingtest::wholePicture(), "csrt", true));
    QTRY_VERIFY(f.item("cancelTrackingButton")->isVisible());
    QTRY_COMPARE(f.item("trackingProgressBar")->property("value").toDouble(), 0.25);
    // Only the beginning is compared; whatever the strip adds after the count of lost frames is
    // left open here.
    QVERIFY(f.item("trackingStatusLabel")->property("text").toString().startsWith("CPU · 5 / 20 フレーム ・ 見失い 1"));
    QCOMPARE(f.item("cancelTrackingButton")->property("text").toString(), QString("解析を中止"));
    f.click(f.item("cancelTrackingButton"));
    QTRY_VERIFY(!f.editor.tracking->busy());
    QTRY_VERIFY(!f.item("cancelTrackingButton")->isVisible());
    QCOMPARE(f.project().messageText(), QString("解析を中止しました（編集内容は変更していません）"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::closeGuardAndInstallWhileTracking()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    // With no unsaved edits, the running analysis is the only reason for the close guard to appear
    // below.
    QVERIFY(!f.project().isDirty());
    Plan plan(QJsonObject{{"cancel", "cooperative"}});
    QVERIFY(f.editor.tracking->begin("v", 0, 1, trackingtest::wholePicture(), "csrt", true));

    f.eval("window.beginInstall()");
    QObject* install = f.object("installDialog");
    QTRY_VERIFY(install->property("opened").toBool());
    // The warning has to come first, followed by a line break and the dialog's own text.
    QVERIFY(f.item("installDialogText")->property("text").toString().startsWith(kTrackingEnd + "\n"));
    QMetaObject::invokeMethod(install, "close");
    QTRY_VERIFY(!install->property("visible").toBool());

    f.window->close();
    QObject* guard = f.object("closeGuard");
    QTRY_VERIFY(guard->property("opened").toBool());
    // The close request must be held back: the window stays up until the guard has been answered.
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.item("closeGuardText")->property("text").toString(), kTrackingEnd);
    QVERIFY(f.clickDialogButton(guard, "Dialog.Cancel"));
    // Waits for "visible" and not for "opened", so the dialog has fully left the screen before the
    // test goes on.
    QTRY_VERIFY(!guard->property("visible").toBool());
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::shortDialogAnalysesFaces()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    f.project().select("v");
    QObject* dialog = f.object("shortDialog");
    QMetaObject::invokeMethod(dialog, "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* analyse = f.item("shortAnalyseFaces");
    QTRY_VERIFY(analyse->isEnabled());
    Plan plan(QJsonObject{{"cancel", "cooperative"}});
    f.reveal(analyse);
    f.click(analyse);
    QTRY_VERIFY(f.editor.tracking->busy());
    QCOMPARE(analyse->property("text").toString(), QString("解析中…"));
    // The button is locked during the run so that a second analysis cannot be started from it;
    // after the cancel it must be usable again.
    QVERIFY(!analyse->isEnabled());
    QVERIFY(f.item("shortAnalysisProgress")->isVisible());
    QTRY_VERIFY(plan.record().contains("request"));
    QCOMPARE(plan.request().value("method").toString(), QString("faces"));
    QCOMPARE(f.editor.tracking->automationState().value("method").toString(), QString("faces"));
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    QTRY_VERIFY(analyse->isEnabled());
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::inspectorStartsAMatte()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    f.project().select("v");
    // The matte button is looked for with the inspector on page 1, and visibility is checked too,
    // because the item may exist without being shown.
    f.item("inspector")->setProperty("page", 1);
    QQuickItem* matte = nullptr;
    QTRY_VERIFY((matte = f.item("matteButton")) && matte->isVisible());
    QCOMPARE(matte->property("text").toString(), QString("背景を切り抜く（人物を解析）"));
    Plan plan(QJsonObject{{"cancel", "cooperative"}});
    f.reveal(matte);
    f.click(matte);
    QTRY_VERIFY(f.editor.tracking->busy());
    QCOMPARE(matte->property("text").toString(), QString("解析中…"));
    QVERIFY(!matte->isEnabled());
    QTRY_VERIFY(plan.record().contains("request"));
    QCOMPARE(plan.request().value("method").toString(), QString("matte"));
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::clipMenuEntries()
{
    TrackingWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    QObject* dialog = f.object("trackingDialog");

    QVERIFY(openClipMenu(f, "v"));
    QVERIFY(clickEntry(f, "対象をトラッキング…"));
    QTRY_VERIFY(isOpen(f));
    QVERIFY(!dialog->property("removalMode").toBool());
    QMetaObject::invokeMethod(dialog, "close");
    // The dialog has to be gone before the next right click, which is aimed at a clip in the
    // window behind it.
    QTRY_VERIFY(!dialog->property("visible").toBool());

    QVERIFY(openClipMenu(f, "v"));
    // Opens the submenu; the entry clicked next lies inside it.
    QVERIFY(clickEntry(f, "音声・AIツール"));
    QVERIFY(clickEntry(f, "物体を消去（LaMa）…"));
    QTRY_VERIFY(isOpen(f));
    QVERIFY(dialog->property("removalMode").toBool());
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // Only the matte entry starts a run directly. The two entries before it just open the dialog,
    // so the plan is not needed until here.
    Plan plan(QJsonObject{{"cancel", "cooperative"}});
    QVERIFY(openClipMenu(f, "v"));
    QVERIFY(clickEntry(f, "音声・AIツール"));
    QVERIFY(clickEntry(f, "背景を切り抜く（人物を残す）"));
    QTRY_VERIFY(f.editor.tracking->busy());
    QCOMPARE(f.project().selectedIdText(), QString("v"));
    QTRY_VERIFY(plan.record().contains("request"));
    QCOMPARE(plan.request().value("method").toString(), QString("matte"));
    // While it runs the entry is off.
    QVERIFY(openClipMenu(f, "v"));
    QVERIFY(clickEntry(f, "音声・AIツール"));
    QQuickItem* matte = nullptr;
    QTRY_VERIFY((matte = f.menuEntry("背景を切り抜く（人物を残す）")));
    QVERIFY(!matte->isEnabled());
    // One Escape for the submenu and one for the clip menu around it.
    f.key(Qt::Key_Escape);
    f.key(Qt::Key_Escape);
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::methodsWithoutModels()
{
    ShippedWindow w;
    WindowFixture& f = w.f;
    QVERIFY(openWith(f, {clip(f, "v", 0, 300)}));
    showFor(f, "v");
    QTRY_VERIFY(isOpen(f));
    QStringList ready;
    QStringList unavailable;
    for (const QVariant& entry : dialogValue(f, "methodChoices").toList()) {
        const QVariantMap method = entry.toMap();
        (method.value("ready").toBool() ? ready : unavailable) << method.value("value").toString();
        // The suffix saying that the model is missing must appear on exactly the entries that are
        // not ready, so both directions are checked in one comparison.
        QCOMPARE(method.value("text").toString().endsWith("（モデルがないため使えません）"),
                 !method.value("ready").toBool());
    }
    // Comparing whole lists fixes the order as well as the contents, which the indexes set further
    // down depend on.
    QCOMPARE(ready, (QStringList{"csrt", "face"}));
    QCOMPARE(unavailable, (QStringList{"yolo", "rfdetr", "objectmatte"}));
    QQuickItem* methods = control(f, "trackingMethod");
    QCOMPARE(methods->property("currentValue").toString(), QString("csrt"));

    // The list shows them but will not take them, by pointer or by key.
    QVERIFY(f.chooseEntry(methods, "RF-DETR Large — 精度重視・推奨（処理は重め）（モデルがないため使えません）"));
    QCOMPARE(methods->property("currentValue").toString(), QString("csrt"));
    // Closes the list explicitly, so the index changes below are not made with it still open.
    QMetaObject::invokeMethod(methods->property("popup").value<QObject*>(), "close");
    // Setting the index takes the place of moving through the list by key. Index 1 is a method
    // without its model and is turned back to "csrt", while index 3 is ready and is accepted.
    methods->setProperty("currentIndex", 1);
    QCOMPARE(methods->property("currentValue").toString(), QString("csrt"));
    methods->setProperty("currentIndex", 3);
    QCOMPARE(methods->property("currentValue").toString(), QString("face"));
    QCOMPARE(control(f, "trackingDevice")->property("displayText").toString(), QString("CPU（顔検出）"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TrackingDialogTest::csrtRunShowsItsTrack()
{
    ShippedWindow w;
    WindowFixture& f = w.f;
    // Sixty frames, 2 seconds, keep the run short, since the real worker tracks every frame here
    // and no plan supplies a result.
    QQuickItem* frame = openOnLoadedFrame(f, 60);
    QVERIFY(frame);
    QCOMPARE(control(f, "trackingMethod")->property("currentValue").toString(), QString("csrt"));
    f.reveal(frame);
    drawBox(f, frame, QRectF(QPointF(0.3, 0.3), QPointF(0.7, 0.7)));
    f.reveal(control(f, "trackingRangeConfirmed"));
    f.click(control(f, "trackingRangeConfirmed"));
    QQuickItem* begin = control(f, "trackingBegin");
    QTRY_VERIFY(begin->isEnabled());
    f.reveal(begin);
    f.click(begin);
    // If the start is refused the dialog stays open, and the project's message is printed to say
    // why.
    QTRY_VERIFY2(!isOpen(f), qPrintable(f.project().messageText()));
    QVERIFY(f.editor.tracking->busy());
    // Real tracking can take longer than the default 5 seconds of the QTRY macros, so this wait
    // allows a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!f.editor.tracking->busy(), 60000);

    // The outcome: the message, the clip's track list, and the choices of
    // the follow and mosaic dialogs.
    const QString status = f.editor.tracking->status();
    // The count of lost frames depends on how the tracker does on this video, so only the text
    // before the number is fixed.
    QVERIFY2(status.startsWith("解析完了。見失い "), qPrintable(status));
    QTRY_COMPARE(f.item("toastText")->property("text").toString(), status);
    QVERIFY(f.item("toast")->isVisible());
    const QVariantList tracks = f.project().motionTracks();
    QCOMPARE(tracks.size(), 1);
    const QString label = tracks[0].toMap().value("label").toString();
    // The label is made of the clip's name, the method and a running number. The mosaic dialog
    // must show the same label below.
    QCOMPARE(label, QString("v / CSRT #1"));

    QObject* follow = f.object("followDialog");
    QMetaObject::invokeMethod(follow, "showFor", Q_ARG(QVariant, QString("v")));
    QTRY_VERIFY(follow->property("opened").toBool());
    // The finished track has to reach the dialog without reopening the document.
    QCOMPARE(follow->property("tracks").toList().size(), 1);
    QCOMPARE(f.item("followExplanation")->property("text").toString(),
             QString("解析済みの対象を選択してください。追従はこの素材が表示される期間に適用します。"));
    QMetaObject::invokeMethod(follow, "close");
    QTRY_VERIFY(!follow->property("visible").toBool());

    QObject* mosaic = f.object("mosaicDialog");
    QMetaObject::invokeMethod(mosaic, "showFor", Q_ARG(QVariant, QString("v")));
    QTRY_VERIFY(mosaic->property("opened").toBool());
    const QVariantList clipTracks = mosaic->property("clipTracks").toList();
    QCOMPARE(clipTracks.size(), 1);
    QCOMPARE(clipTracks[0].toMap().value("label").toString(), label);
    QMetaObject::invokeMethod(mosaic, "close");
    QTRY_VERIFY(!mosaic->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

// The returned value is the process's exit code, by which whatever started the program tells a
// pass from a failure.
int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<TrackingDialogTest>(argc, argv);
}

#include "tst_trackingdialog.moc"
