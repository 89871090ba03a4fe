// The timeline, its mixer and the multicam angle viewer in the real main window
// over projects of generated media, driven by mouse, keys and drops: drags,
// trims, snapping, shortcuts, zoom and grid, rows, the clip menu, dropped
// files, the mixer strips and the angles. Operations are checked by what
// they change.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "common/sessionfixture.h"
#include "project/projectfixtures.h"
#include "speech/transcribecontroller.h"
#include "tasks/taskfixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// The view's defaults: 66 pixels a second at 30 frames a second.
constexpr double kPixelsPerSecond = 66;
// A double, so that expressions such as 200 / kFps in the tests below divide as floating point.
// With an integer 30, 200 / 30 would truncate to 6 seconds and the expected pixel positions would
// be off by up to a second's width.
constexpr double kFps = 30;

// Rounds to the nearest frame: 44 pixels give 20 frames, 33 give 15 and 22 give 10 exactly, while
// 300 pixels give 136.36 and so 136. The tests compare this with what a drag or seek produced, so
// its rounding has to agree with the view's.
int framesFor(int pixels)
{
    return int(std::lround(pixels / kPixelsPerSecond * kFps));
}

// Looks the clip up in the session again at each call, so a test must call it again after an edit
// or undo; an object kept from before stays as it was. The result is empty once the clip is gone,
// which the menu's delete check relies on.
QJsonObject clipOf(WindowFixture& f, const QString& id)
{
    return fixtures::clipById(f.session(), id);
}

// The view names each clip box after the clip's id. The result is null while no such box exists,
// which openWith uses to wait for the first one.
QQuickItem* clipItem(const WindowFixture& f, const QString& id)
{
    return f.item(QStringLiteral("clip_") + id);
}

// A point of a clip box in window coordinates: its body or one of its edges.
QPoint bodyOf(const WindowFixture& f, const QString& id)
{
    // The position is computed from the box as it is laid out now, so it has to be asked for again
    // after a zoom, a scroll or a move. A missing box gives the point (0, 0) instead of a crash,
    // and the mouse action then misses the clip.
    QQuickItem* box = clipItem(f, id);
    return box ? box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint() : QPoint();
}

// Aims 2 pixels inside the box at half its height. A press there takes the trim handle, where the
// middle of the box would start a move and a point on the border itself could fall outside the
// clip.
QPoint edgeOf(const WindowFixture& f, const QString& id, bool left)
{
    QQuickItem* box = clipItem(f, id);
    if (!box)
        return {};
    return box->mapToScene(QPointF(left ? 2 : box->width() - 2, box->height() / 2)).toPoint();
}

// A clip without an asset: it needs no media and has no source limit, so its edges can be pulled
// freely. The id doubles as the name, which is what the clip menu shows as its title.
QJsonObject shape(const WindowFixture& f, const QString& id, int track, int start, int duration)
{
    return f.clip("shape", {{"id", id}, {"name", id}, {"track", track}, {"start", start}, {"duration", duration}});
}

// Refers to the asset with the id "asset", which openWith adds to the document. sourceIn is in
// seconds of source while start and duration are in frames; at 30 frames a second a sourceIn of
// 1.0 leaves 30 frames before the clip's first picture.
QJsonObject video(const WindowFixture& f, const QString& id, int track, int start, int duration, double sourceIn)
{
    return f.clip("video", {{"id", id}, {"name", id}, {"assetId", "asset"}, {"track", track}, {"start", start},
                            {"duration", duration}, {"sourceIn", sourceIn}});
}

QJsonObject withMarkers(QJsonObject document, const QJsonArray& markers)
{
    // Qt's JSON objects are values: toObject() returns a copy. Each level that is taken out has to
    // be stored back into its parent, innermost first, or the change would be lost when the copy
    // goes out of scope.
    QJsonObject compositions = document["compositions"].toObject();
    QJsonObject main = compositions["main"].toObject();
    main["markers"] = markers;
    compositions["main"] = main;
    document["compositions"] = compositions;
    return document;
}

// Hands the track array of the main composition to the callback and writes the result back through
// each level. The callback may replace, append or insert tracks; since clips name their track by
// index, inserting at the front shifts the meaning of the indexes already in use.
QJsonObject withTracks(QJsonObject document, const std::function<void(QJsonArray&)>& change)
{
    QJsonObject compositions = document["compositions"].toObject();
    QJsonObject main = compositions["main"].toObject();
    QJsonArray tracks = main["tracks"].toArray();
    change(tracks);
    main["tracks"] = tracks;
    compositions["main"] = main;
    document["compositions"] = compositions;
    return document;
}

// Merges the given members over the track: keys that are already there are overwritten, new ones
// are added and the rest stays. The result has to be assigned back to the array element, because
// the track comes in by value.
QJsonObject setTrack(QJsonObject track, const QJsonObject& members)
{
    for (auto it = members.begin(); it != members.end(); ++it)
        track[it.key()] = it.value();
    return track;
}

// The visible entries of a menu, top to bottom, as text (a "!" before a
// disabled one).
QStringList menuEntries(QObject* menu)
{
    QStringList entries;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        // The menu is known here only as a QObject, so its itemAt is called by name through the
        // meta-object. The item stays null if the call fails and is then skipped by the check
        // below.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        // Separators are not menu items and hidden entries are not offered to the user, so neither
        // counts. The lists the tests expect therefore hold just the entries that can be read in
        // the open menu.
        if (!item || !item->isVisible() || !item->inherits("QQuickMenuItem"))
            continue;
        entries << (item->isEnabled() ? QString() : QStringLiteral("!")) + item->property("text").toString();
    }
    return entries;
}

// A submenu of the open menu, opened by a click on its entry.
QObject* openSubMenu(WindowFixture& f, const QString& title)
{
    QQuickItem* entry = f.menuEntry(title);
    if (!entry)
        return nullptr;
    // The submenu is read from its entry before the click, so there is an object whose "opened"
    // can be watched afterwards. An entry without a submenu gives null, which is reported only
    // after the click has been made.
    QObject* menu = entry->property("subMenu").value<QObject*>();
    f.click(entry);
    // Opening can take several frames, so the event loop runs for up to 3 seconds until the menu
    // says it is open. Clicking or listing entries earlier would meet items that are not yet in
    // place.
    if (!menu || !QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 3000))
        return nullptr;
    return menu;
}

// The clip menu opened with the right button on a clip's body.
QObject* openClipMenu(WindowFixture& f, const QString& id)
{
    QObject* menu = f.object("clipMenu");
    // The menu object is shared by the clips, so what it shows depends on the clip under this
    // click. The click also selects that clip, as the clipMenu test checks.
    QTest::mouseClick(f.window, Qt::RightButton, {}, bodyOf(f, id));
    if (!QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 3000))
        return nullptr;
    return menu;
}

void sendWheel(WindowFixture& f, const QPoint& at, const QPoint& delta, Qt::KeyboardModifiers modifiers)
{
    // Only the angle delta is filled in, in the eighths of a degree Qt uses, where 120 is one
    // notch of a common wheel. The pixel delta stays empty, as with a mouse instead of a touchpad.
    QWheelEvent event(QPointF(at), f.window->mapToGlobal(QPointF(at)), QPoint(), delta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so callers can compare zoom and scroll
    // position on the next line without waiting.
    QCoreApplication::sendEvent(f.window, &event);
}

} // namespace

// Each test function builds its own WindowFixture, so windows and projects are not shared between
// tests or data rows. What they do share is the generated media and the settings store, which
// init() empties before each of them. Most tests end by checking that QML printed no warnings, so
// a broken binding fails a test even if its numbers are right.
class TimelineViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void bodyDragMovesClip();
    void groupDragMovesSelection();
    void modifierClickTogglesWithoutDrag();
    void clickInsideSelectionSelectsAlone();
    void slipAndSlideDrags_data();
    void slipAndSlideDrags();
    void edgeTrims_data();
    void edgeTrims();
    void leftEdgeLimit_data();
    void leftEdgeLimit();
    void rightEdgeLimits();
    void snapping_data();
    void snapping();
    void monitorShowsTrimmedEdge_data();
    void monitorShowsTrimmedEdge();
    void trimCancels_data();
    void trimCancels();
    void windowShortcuts_data();
    void windowShortcuts();
    void zoomAndGrid();
    void wheelZoomsAndScrolls();
    void displayRangeDialog();
    void rowsFollowTrackOrder();
    void trackHeaders();
    void rulerAndMarkersSeek();
    void addedMarkerIsDrawnAndSnappedTo();
    void clipMenu_data();
    void clipMenu();
    void clipMenuActions();
    void fileDrop_data();
    void fileDrop();
    void oneEditKeepsDelegates();
    void waveformAndLabels();
    void mixer();
    void angleViewer_data();
    void angleViewer();

private:
    // Shows the window, opens a document and waits for the box of the first clip. With an empty
    // document it builds one from the clips; with a given document that document is opened and the
    // clips serve only to name the box to wait for.
    bool openWith(WindowFixture& f, const QJsonArray& clips, const QJsonObject& document = {});

    // Deletes its folder when the test object is destroyed, so the files below exist for as long
    // as any test function can run.
    QTemporaryDir media;
    QString movie;
    QString picture;
    QString sound;
};

void TimelineViewTest::initTestCase()
{
    // The paths below would be useless without a folder, so this is checked first. A failure in
    // initTestCase makes Qt Test skip the test functions, which keeps one missing tool from
    // showing up as dozens of unrelated failures.
    QVERIFY(media.isValid());
    movie = windowtest::makeVideoWithSound(media.filePath("camera.mp4"));
    QVERIFY2(!movie.isEmpty(), "ffmpeg could not make the test video");
    picture = media.filePath("still.png");
    sound = media.filePath("tone.wav");
    for (const QStringList& arguments :
         {QStringList{"-f", "lavfi", "-i", "testsrc2=size=32x18", "-frames:v", "1", picture},
          QStringList{"-f", "lavfi", "-i", "sine=frequency=330:duration=2", sound}}) {
        // One still of a single frame and one tone of 2 seconds. They differ in kind because a
        // dropped picture and a dropped sound have to land on different kinds of track in the
        // fileDrop test.
        QVERIFY(taskfixtures::makeMedia(arguments));
    }
}

void TimelineViewTest::init()
{
    QSettings settings;
    // Qt Test calls init() before each function and each data row. Settings such as the timeline's
    // time range survive a window, so without this the 20 minutes chosen in displayRangeDialog
    // would change the minimum zoom that zoomAndGrid expects.
    settings.clear();
    settings.sync();
    // Recovery files are cleared along with the settings, so that a window starts without
    // leftovers of the project an earlier test was editing.
    windowtest::removeRecoveries();
}

bool TimelineViewTest::openWith(WindowFixture& f, const QJsonArray& clips, const QJsonObject& document)
{
    if (!f.show())
        return false;
    // A given document wins over the clips, which are then not merged into it. A test that passes
    // both has to put the clip it names first into the document as well, or the wait at the end
    // runs out.
    QJsonObject opened = document.isEmpty() ? WindowFixture::document(clips) : document;
    // The standard asset is added unless a given document brings assets of its own. This is what
    // lets clips made by video() or by an "audio" entry with the asset id "asset" find their
    // media.
    if (document.isEmpty() || !opened.contains("assets") || opened["assets"].toArray().isEmpty())
        opened["assets"] = QJsonArray{windowtest::videoAsset("asset", movie, 64, 36, 4, true)};
    // The window is shown before the document is opened, so the clip boxes are created in a view
    // that already has a size.
    if (!f.open(opened))
        return false;
    // The clip boxes are laid out once the model rows arrive.
    return QTest::qWaitFor([&] { return clips.isEmpty() || clipItem(f, clips.first()["id"].toString()); }, 3000);
}

void TimelineViewTest::bodyDragMovesClip()
{
    WindowFixture f;
    QVERIFY(openWith(f, {video(f, "v", 1, 30, 60, 0)}));
    // Opening a project must leave no undo step. The test ends with the same check after one undo,
    // and together they prove that the drag was a single step.
    QVERIFY(!f.project().canUndo());

    // 44 pixels right and one row down: 20 frames later, on track 0.
    const QPoint from = bodyOf(f, "v");
    // Rows are 60 pixels high and picture tracks are listed from the highest index down, so moving
    // down one row from track 1 leads to track 0. The start goes from 30 to 50.
    f.drag(from, from + QPoint(44, 60));
    QCOMPARE(clipOf(f, "v")["start"].toInt(), 30 + framesFor(44));
    QCOMPARE(clipOf(f, "v")["track"].toInt(), 0);
    // The box has to follow the model: frame 50 lies at 50 / 30 * 66 = 110 pixels. The position is
    // polled because the view may update after the command has returned.
    QTRY_COMPARE(clipItem(f, "v")->x(), (30 + framesFor(44)) / kFps * kPixelsPerSecond);

    // One undo brings back both time and track, so the two changes of a diagonal drag must be
    // written as one command.
    f.project().undo();
    QCOMPARE(clipOf(f, "v")["start"].toInt(), 30);
    QCOMPARE(clipOf(f, "v")["track"].toInt(), 1);
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::groupDragMovesSelection()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60), shape(f, "b", 0, 200, 60)}));
    // The order of selecting is the order in which selectedIds() lists the clips, and the
    // comparison after the drag expects it unchanged.
    f.project().select("a");
    f.project().toggleSelect("b");

    const QPoint from = bodyOf(f, "a");
    // Press, moves and release are sent one by one instead of through drag(), so that the view can
    // be inspected while the button is still down.
    QTest::mousePress(f.window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        f.moveMouse(from + QPoint(66, 60) * step / 4);
    // The other selected clip follows while the drag runs.
    QCOMPARE(clipItem(f, "b")->x(), 200 / kFps * kPixelsPerSecond + 66);
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, from + QPoint(66, 60));

    // 66 pixels are 30 frames, and both clips move by the same amount: 0 to 30 and 200 to 230. The
    // pointer also went down one row, but a group keeps its tracks, so neither clip changes row.
    QCOMPARE(clipOf(f, "a")["start"].toInt(), 30);
    QCOMPARE(clipOf(f, "b")["start"].toInt(), 230);
    QCOMPARE(clipOf(f, "a")["track"].toInt(), 1);
    QCOMPARE(clipOf(f, "b")["track"].toInt(), 0);
    QCOMPARE(f.project().selectedIds(), QStringList({"a", "b"}));
    // The two clips come back with one undo, so a group move is one step however many clips it
    // holds.
    f.project().undo();
    QCOMPARE(clipOf(f, "a")["start"].toInt(), 0);
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::modifierClickTogglesWithoutDrag()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60), shape(f, "b", 0, 100, 60)}));
    f.project().select("a");

    // A Ctrl-press toggles and never drags, even when the mouse moves on.
    f.drag(bodyOf(f, "b"), bodyOf(f, "b") + QPoint(80, 0), Qt::ControlModifier);
    // The drag of 80 pixels would be 36 frames, yet the clip stays at 100. Selecting is not an
    // edit either, so no undo step appears.
    QCOMPARE(f.project().selectedIds(), QStringList({"a", "b"}));
    QCOMPARE(clipOf(f, "b")["start"].toInt(), 100);
    QVERIFY(!f.project().canUndo());

    // Shift toggles like Ctrl: "a" was selected and is taken out, leaving "b".
    QTest::mouseClick(f.window, Qt::LeftButton, Qt::ShiftModifier, bodyOf(f, "a"));
    QCOMPARE(f.project().selectedIds(), QStringList({"b"}));
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::clickInsideSelectionSelectsAlone()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60), shape(f, "b", 0, 100, 60), shape(f, "c", 0, 200, 30)}));
    f.project().select("a");
    f.project().toggleSelect("b");
    f.project().toggleSelect("c");

    // A press on a selected clip must keep the group, since it may begin a group drag as in
    // groupDragMovesSelection. Only a release without movement shows it was a click, and then the
    // selection shrinks to the clip under the pointer.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, bodyOf(f, "b"));
    QCOMPARE(f.project().selectedIds(), QStringList({"b"}));
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::slipAndSlideDrags_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("start");
    QTest::addColumn<double>("sourceIn");

    // 33 pixels are 15 frames: slipping right shows 15 frames earlier source
    // (slipClip by -15), sliding right moves the clip by 15 (slideClip by 15).
    QTest::newRow("slip") << "slip" << 60 << 0.5;
    // The clip starts at frame 60 with sourceIn 1.0. Slipping keeps the frame and lowers the
    // source by 15 / 30 to 0.5; sliding keeps the source and moves the clip to 60 + 15 = 75.
    QTest::newRow("slide") << "slide" << 75 << 1.0;
}

void TimelineViewTest::slipAndSlideDrags()
{
    QFETCH(QString, tool);
    QFETCH(int, start);
    QFETCH(double, sourceIn);

    WindowFixture f;
    // The three clips touch: 0..60, 60..90 and 90..150. A slide can then only work by lengthening
    // the clip before and shortening the one after, and a sourceIn of 1.0 leaves 30 frames to slip
    // into.
    QVERIFY(openWith(f, {shape(f, "before", 1, 0, 60), video(f, "v", 1, 60, 30, 1.0), shape(f, "after", 1, 90, 60)}));
    f.item("timeline")->setProperty("editTool", tool);
    // Taken before the drag as the base for the position check. During the drag the box may follow
    // the pointer, so the final place has to be judged against where it began.
    const double x = clipItem(f, "v")->x();

    const QJsonObject after = clipOf(f, "after");
    f.drag(bodyOf(f, "v"), bodyOf(f, "v") + QPoint(33, 0));
    // One formula covers both tools through the expected start: for a slide "start - 60" is 15,
    // for a slip it is 0. So "before" ends up 75 or 60 frames long and "after" begins at 105 or
    // 90.
    QTRY_COMPARE(clipOf(f, "v")["start"].toInt(), start);
    QCOMPARE(clipOf(f, "v")["sourceIn"].toDouble(), sourceIn);
    QCOMPARE(clipOf(f, "v")["duration"].toInt(), 30);
    // The clip is drawn where the command put it, not where the pointer let go.
    QTRY_COMPARE(clipItem(f, "v")->x(), x + (start - 60) * 33.0 / 15);
    // Not a move: the neighbours give way only to a slide.
    QCOMPARE(clipOf(f, "before")["duration"].toInt(), 60 + start - 60);
    QCOMPARE(clipOf(f, "after")["start"].toInt(), 90 + start - 60);
    f.project().undo();
    QCOMPARE(clipOf(f, "v")["start"].toInt(), 60);
    // The whole object is compared, not just its start. A slide also changes the neighbour's
    // duration, and an undo that restored only part of it would be caught here.
    QCOMPARE(clipOf(f, "after"), after);
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::edgeTrims_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("pixels");
    // Start, duration and sourceIn of "v", starts of its neighbours.
    QTest::addColumn<QList<double>>("after");

    // "v" lies between "before" (0..60) and "after" (120..180), 1 s into its source.
    // The select, slip and slide tools trim the edge alone (trimClip), ripple
    // moves what follows (rippleTrim("v", "in", 10) / ("v", "out", -5)) and roll
    // moves the neighbour's edge with it (rollEdit with the same arguments).
    QTest::newRow("select, right +10") << "select" << false << 22 << QList<double>{60, 70, 1.0, 0, 130};
    // 22 pixels are 10 frames. The left edge moves from 60 to 70, the end stays at 120, so 50
    // frames remain and the source begins 10 / 30 s later. "after" is untouched.
    QTest::newRow("select, left +10") << "select" << true << 22 << QList<double>{70, 50, 1.0 + 10 / kFps, 0, 120};
    QTest::newRow("slip, right -5") << "slip" << false << -11 << QList<double>{60, 55, 1.0, 0, 120};
    QTest::newRow("slide, left -10") << "slide" << true << -22 << QList<double>{50, 70, 1.0 - 10 / kFps, 0, 120};
    // Ripple keeps the start at 60 although the left edge was dragged: the 10 frames are cut from
    // the head, the rest closes up, and "after" moves from 120 to 110.
    QTest::newRow("ripple, left +10") << "ripple" << true << 22 << QList<double>{60, 50, 1.0 + 10 / kFps, 0, 110};
    QTest::newRow("ripple, right -5") << "ripple" << false << -11 << QList<double>{60, 55, 1.0, 0, 115};
    QTest::newRow("roll, left +10") << "roll" << true << 22 << QList<double>{70, 50, 1.0 + 10 / kFps, 0, 120};
    // Roll moves the shared cut: "v" now ends at 115 and "after" begins there. For start positions
    // this looks like the ripple row above it; the difference is that ripple moves the neighbour
    // and roll extends it.
    QTest::newRow("roll, right -5") << "roll" << false << -11 << QList<double>{60, 55, 1.0, 0, 115};
}

void TimelineViewTest::edgeTrims()
{
    QFETCH(QString, tool);
    QFETCH(bool, left);
    QFETCH(int, pixels);
    QFETCH(QList<double>, after);

    WindowFixture f;
    // The select tool's right trim moves nothing else: its neighbour is out of the way.
    const int next = tool == "select" && !left ? 130 : 120;
    // For a right trim with the select tool "after" starts at 130, which is where the lengthened
    // "v" (60 + 70) ends, so the two touch without overlapping. In the other rows it starts at
    // 120, against the end of "v", because ripple and roll need a neighbour at the edge.
    QVERIFY(openWith(f, {shape(f, "before", 1, 0, 60), video(f, "v", 1, 60, 60, 1.0), shape(f, "after", 1, next, 60)}));
    f.item("timeline")->setProperty("editTool", tool);

    const QPoint from = edgeOf(f, "v", left);
    f.drag(from, from + QPoint(pixels, 0));
    const QJsonObject v = clipOf(f, "v");
    QCOMPARE(v["start"].toInt(), int(after[0]));
    QCOMPARE(v["duration"].toInt(), int(after[1]));
    // 10 / 30 has no exact binary form, and the command may reach the value by another order of
    // operations than the table. The tolerance of 1e-9 s is far below a frame, which is about
    // 0.033 s.
    QVERIFY2(std::abs(v["sourceIn"].toDouble() - after[2]) < 1e-9, qPrintable(QString::number(v["sourceIn"].toDouble())));
    QCOMPARE(clipOf(f, "before")["start"].toInt(), int(after[3]));
    QCOMPARE(clipOf(f, "after")["start"].toInt(), int(after[4]));
    QVERIFY(f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::leftEdgeLimit_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("sourceIn");
    QTest::addColumn<int>("lowest");

    // 2 s of source before a clip at frame 100: 60 frames; a title goes back to 0.
    QTest::newRow("video, 2 s before") << "video" << 2.0 << 40;
    // 0.99999999999 s are 29.9999999997 frames. The limit has to be rounded to 30, giving 100 - 30
    // = 70; cutting off the fraction would give 29 and stop the edge one frame early, at 71.
    QTest::newRow("video, a hair under 1 s") << "video" << 0.99999999999 << 70;
    QTest::newRow("title") << "text" << 0.0 << 0;
}

void TimelineViewTest::leftEdgeLimit()
{
    QFETCH(QString, type);
    QFETCH(double, sourceIn);
    QFETCH(int, lowest);

    WindowFixture f;
    // Only media has source that can run out. The title has none, so frame 0 of the timeline is
    // its only limit on the left.
    const QJsonObject clip = type == "video" ? video(f, "c", 1, 100, 60, sourceIn)
                                             : f.clip("text", {{"id", "c"}, {"track", 2}, {"start", 100},
                                                               {"duration", 60}});
    QVERIFY(openWith(f, {clip}));
    QQuickItem* timeline = f.item("timeline");

    const QPoint from = edgeOf(f, "c", true);
    // 300 pixels are 136 frames, more than the 60, 30 or 100 frames that are free, so each row
    // runs into its limit. The last argument keeps the button down, and the preview can be read in
    // the middle of the trim.
    f.drag(from, from - QPoint(300, 0), {}, false);
    const QVariantMap preview = timeline->property("trimPreview").toMap();
    QCOMPARE(preview.value("start").toInt(), lowest);
    // The clip spans 100..160 and its end stays fixed, so the duration is what lies between the
    // limit and 160: 120, 90 or 160 frames. The preview must already stop at the limit and not
    // only the final command.
    QCOMPARE(preview.value("duration").toInt(), 160 - lowest);
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, from - QPoint(300, 0));

    const QJsonObject trimmed = clipOf(f, "c");
    QCOMPARE(trimmed["start"].toInt(), lowest);
    QCOMPARE(trimmed["duration"].toInt(), 160 - lowest);
    // At the limit the source has been used up to its beginning. In the row just under 1 s the
    // subtraction would land slightly below zero, so the value is compared with a small bound and
    // not with exact zero.
    if (type == "video")
        QVERIFY2(trimmed["sourceIn"].toDouble() < 1e-6, qPrintable(QString::number(trimmed["sourceIn"].toDouble())));
    // The release both writes the trim and clears the preview. A preview left behind would keep
    // the monitor on the trimmed edge instead of the playhead.
    QVERIFY(timeline->property("trimPreview").isNull());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::rightEdgeLimits()
{
    WindowFixture f;
    // The clip starts 150 frames before the end of the timeline and is 50 long, which leaves 100
    // frames for its right edge to grow.
    const int late = 10368000 - 150;
    QVERIFY(openWith(f, {shape(f, "short", 1, 30, 60), shape(f, "late", 0, late, 50)}));

    // Never shorter than one frame.
    QPoint from = edgeOf(f, "short", false);
    // 300 pixels are 136 frames against a length of 60, so the pointer passes the clip's own
    // start. The duration must stop at 1 and not become zero or negative.
    f.drag(from, from - QPoint(300, 0));
    QCOMPARE(clipOf(f, "short")["duration"].toInt(), 1);

    // Never beyond the last frame.
    QQuickItem* view = f.item("timelineView");
    // The clip lies millions of pixels to the right. Scrolling to 200 pixels before it puts its
    // box, 110 pixels wide, inside the window, where a mouse press can reach its edge.
    view->setProperty("contentX", late / kFps * kPixelsPerSecond - 200);
    // The edge must not be located before the view has arrived there, or the press would land at
    // the old scroll position. One pixel of slack allows for the view rounding such a large
    // offset.
    QTRY_VERIFY(std::abs(view->property("contentX").toDouble() - (late / kFps * kPixelsPerSecond - 200)) < 1);
    from = edgeOf(f, "late", false);
    f.drag(from, from + QPoint(600, 0));
    // 600 pixels are 273 frames, well over the 100 that are free, so the length stops at 50 + 100
    // = 150.
    QCOMPARE(clipOf(f, "late")["duration"].toInt(), 150);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::snapping_data()
{
    QTest::addColumn<bool>("snap");
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("expected");

    // "a" spans 30..90 on track 1; "b" 150..200 on track 0; the playhead is at
    // 250 and a marker at 300. The pointer stops 5 pixels (2 frames) short.
    QTest::newRow("clip end") << true << false << 200 << int((200 - 90) / kFps * kPixelsPerSecond) - 5 << 200;
    // Here the pointer goes 5 pixels too far instead of stopping short: 352 + 5 = 357 pixels are
    // 162 frames, so the end would be at 252 and is pulled back to 250. Snapping has to work from
    // both sides.
    QTest::newRow("playhead") << true << false << 250 << int((250 - 90) / kFps * kPixelsPerSecond) + 5 << 250;
    QTest::newRow("frame 0") << true << true << 0 << -int(30 / kFps * kPixelsPerSecond) + 5 << 0;
    QTest::newRow("marker") << true << false << 300 << int((300 - 90) / kFps * kPixelsPerSecond) - 5 << 300;
    const int off = int((200 - 90) / kFps * kPixelsPerSecond) - 5;
    // 242 - 5 = 237 pixels are 108 frames, so without snapping the end stays at 198. This is the
    // same drag as in the first row, where it ends at 200, and shows that the first row's result
    // does come from snapping.
    QTest::newRow("off") << false << false << 200 << off << 90 + framesFor(off);
}

void TimelineViewTest::snapping()
{
    QFETCH(bool, snap);
    QFETCH(bool, left);
    QFETCH(int, target);
    QFETCH(int, pixels);
    QFETCH(int, expected);
    // The target column is there for the reader of the table; the test works with "pixels" and
    // "expected" alone.
    Q_UNUSED(target);

    WindowFixture f;
    const QJsonObject document = withMarkers(WindowFixture::document({}), {QJsonObject{{"frame", 300}, {"kind", "marker"},
                                                                                       {"label", "here"}}});
    QJsonObject opened = document;
    QJsonObject compositions = opened["compositions"].toObject();
    QJsonObject main = compositions["main"].toObject();
    // "b" lies on another track than "a", so the row "clip end" also shows that edges of clips on
    // other tracks attract. The clips are put into the document by hand because it was built with
    // markers and no clips.
    main["clips"] = QJsonArray{shape(f, "a", 1, 30, 60), shape(f, "b", 0, 150, 50)};
    main["duration"] = 200;
    compositions["main"] = main;
    opened["compositions"] = compositions;
    // The document is what gets opened; the clip in the first argument only tells openWith which
    // box to wait for.
    QVERIFY(openWith(f, {shape(f, "a", 1, 30, 60)}, opened));
    f.project().setFrame(250);
    // Set after opening, since it is a property of the view in the window and not part of the
    // project. The same goes for the playhead, which has to be at 250 before the drag begins.
    f.item("timeline")->setProperty("snapping", snap);

    const QPoint from = edgeOf(f, "a", left);
    f.drag(from, from + QPoint(pixels, 0));
    const QJsonObject a = clipOf(f, "a");
    // Each trim moves one edge and the other stays, so the moved one is compared: the start for a
    // left trim, start plus duration for a right one.
    if (left)
        QCOMPARE(a["start"].toInt(), expected);
    else
        QCOMPARE(a["start"].toInt() + a["duration"].toInt(), expected);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::monitorShowsTrimmedEdge_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("label");

    // "c" spans 60..120; the edge moves 10 frames.
    QTest::newRow("right edge") << "shape" << false << 129 << "終了  00:00:04:10\n長さ  00:00:02:10（2.33秒）";
    // The left edge moves from 60 to 70, which is 2 s and 10 frames, and is itself the first
    // visible frame. 50 frames remain: 1 s and 20 frames, or 1.67 s. On the right the end is 130
    // but the last frame that belongs to the clip is 129.
    QTest::newRow("left edge") << "shape" << true << 70 << "開始  00:00:02:10\n長さ  00:00:01:20（1.67秒）";
    // Sound has no picture to show at its edge, so the preview frame is -1 and the monitor stays
    // on the playhead. The label with times appears all the same.
    QTest::newRow("sound") << "audio" << false << -1 << "終了  00:00:04:10\n長さ  00:00:02:10（2.33秒）";
}

void TimelineViewTest::monitorShowsTrimmedEdge()
{
    QFETCH(QString, type);
    QFETCH(bool, left);
    QFETCH(int, frame);
    QFETCH(QString, label);

    WindowFixture f;
    const QJsonObject clip = type == "audio"
        ? f.clip("audio", {{"id", "c"}, {"assetId", "asset"}, {"track", 3}, {"start", 60}, {"duration", 60}})
        : shape(f, "c", 1, 60, 60);
    QVERIFY(openWith(f, {clip}));
    // A frame outside the clip and different from both edges, so a monitor that failed to switch,
    // or failed to switch back, cannot pass by chance.
    f.project().setFrame(5);
    QQuickItem* timeline = f.item("timeline");
    QQuickItem* scene = f.item("preview");

    const QPoint from = edgeOf(f, "c", left);
    f.drag(from, from + QPoint(22, 0), {}, false);
    // Read with the button still down. The frame, the preview map, the monitor's copy of it and
    // the label are separate values derived from one drag, and they have to agree.
    QCOMPARE(timeline->property("trimPreviewFrame").toInt(), frame);
    const QVariantMap preview = timeline->property("trimPreview").toMap();
    QCOMPARE(preview.value("id").toString(), QString("c"));
    QCOMPARE(preview.value("start").toInt(), left ? 70 : 60);
    QCOMPARE(preview.value("duration").toInt(), left ? 50 : 70);
    QCOMPARE(scene->property("trimPreview").toMap().value("duration"), preview.value("duration"));
    // A trimmed picture takes the monitor away from the playhead; for sound the frame is -1 and
    // the monitor keeps showing 5.
    QCOMPARE(scene->property("currentFrame").toInt(), frame >= 0 ? frame : 5);
    QCOMPARE(f.item("trimLabelText")->property("text").toString(), label);
    QVERIFY(f.item("trimPreviewBox")->isVisible());
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, from + QPoint(22, 0));

    // After the release the monitor returns to the playhead, which the trim itself must not have
    // moved.
    QCOMPARE(timeline->property("trimPreviewFrame").toInt(), -1);
    QCOMPARE(scene->property("currentFrame").toInt(), 5);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::trimCancels_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("project change") << false;
}

void TimelineViewTest::trimCancels()
{
    QFETCH(bool, escape);

    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "c", 1, 60, 60)}));
    QQuickItem* timeline = f.item("timeline");

    const QPoint from = edgeOf(f, "c", false);
    // The edge is dragged by 20 frames and held. Both rows then break off the trim in this state,
    // before anything has been written.
    f.drag(from, from + QPoint(44, 0), {}, false);
    QVERIFY(!timeline->property("trimPreview").isNull());
    if (escape) {
        f.key(Qt::Key_Escape);
    } else {
        // An edit from outside while the mouse is down, on track 3, which has nothing to do with
        // the clip on track 1. A trim begun on the older project must not be applied on top of it.
        f.project().setTrackFlag(3, "muted", true);
    }
    QVERIFY(timeline->property("trimPreview").isNull());
    // The button is still down after the cancel, so the mouse keeps sending moves to the edge.
    // They must not bring the trim back to life, nor may the release that follows write it.
    f.moveMouse(from + QPoint(66, 0));
    QVERIFY(timeline->property("trimPreview").isNull());
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, from + QPoint(66, 0));

    QCOMPARE(clipOf(f, "c")["duration"].toInt(), 60);
    if (escape) {
        QVERIFY(!f.project().canUndo());
    } else {
        // The mute is the one step this row expects. After undoing it the history has to be empty,
        // which proves that the cancelled trim left no step of its own.
        f.project().undo();
        QVERIFY(!f.project().canUndo());
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::windowShortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // What the command leaves: the selected clip's start and duration, the
    // clip count, the playback rate and the message.
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QString>("message");

    // "c" spans 30..90 on track 1 and is selected; the playhead is at 45.
    // Q and W are trimToPlayhead("in") and ("out"); J, K and L shuttle(-1),
    // (0) and (1); a digit switchAngle(digit - 1, Ctrl held).
    QTest::newRow("S splits") << int(Qt::Key_S) << 0 << QList<int>{30, 15, 2, 1} << "";
    // Minus one stands for a clip that no longer exists: the test then compares only the number of
    // clips.
    QTest::newRow("Delete removes") << int(Qt::Key_Delete) << 0 << QList<int>{-1, -1, 0, 1} << "";
    // The playhead is 15 frames into the clip. Q removes these 15 and the rest moves back to frame
    // 30, so the start stays the same and 45 remain; W keeps the first 15.
    QTest::newRow("Q trims the head") << int(Qt::Key_Q) << 0 << QList<int>{30, 45, 1, 1} << "";
    QTest::newRow("W trims the tail") << int(Qt::Key_W) << 0 << QList<int>{30, 15, 1, 1} << "";
    QTest::newRow("J") << int(Qt::Key_J) << 0 << QList<int>{30, 60, 1, -1} << "";
    QTest::newRow("K") << int(Qt::Key_K) << 0 << QList<int>{30, 60, 1, 1} << "";
    QTest::newRow("L") << int(Qt::Key_L) << 0 << QList<int>{30, 60, 1, 1} << "";
    QTest::newRow("1") << int(Qt::Key_1) << 0 << QList<int>{30, 60, 1, 1} << "再生位置にマルチカムのクリップがありません";
    // The project has no multicam clip, so a digit changes nothing and says why. The message
    // proves that the key reached the command at all, with and without Ctrl.
    QTest::newRow("Ctrl+9") << int(Qt::Key_9) << int(Qt::ControlModifier) << QList<int>{30, 60, 1, 1}
                            << "再生位置にマルチカムのクリップがありません";
}

void TimelineViewTest::windowShortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QList<int>, after);
    QFETCH(QString, message);

    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "c", 1, 30, 60)}));
    f.project().select("c");
    f.project().setFrame(45);

    // Clears whatever opening or selecting may have reported, so that the text compared at the end
    // is from the key press, including the rows that expect none.
    f.project().clearMessage();
    f.key(key, Qt::KeyboardModifiers(modifiers));
    const QJsonArray clips = f.session().composition()["clips"].toArray();
    QCOMPARE(clips.size(), after[2]);
    if (after[0] >= 0) {
        QCOMPARE(clipOf(f, "c")["start"].toInt(), after[0]);
        QCOMPARE(clipOf(f, "c")["duration"].toInt(), after[1]);
    }
    // Only J and L start playback, and the rate may follow a moment later, hence the polling. In
    // the other rows the fourth number is not compared; for K the test asks instead that nothing
    // is playing.
    if (key == Qt::Key_J || key == Qt::Key_L)
        QTRY_COMPARE(int(f.project().playbackSpeed()), after[3]);
    if (key == Qt::Key_K)
        QVERIFY(!f.project().isPlaying());
    // Stops the playback that J or L began before the last comparisons, so the playhead is not
    // still running when the window is torn down.
    f.project().stop();
    QCOMPARE(f.project().messageText(), message);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::zoomAndGrid()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60)}));
    QQuickItem* timeline = f.item("timeline");
    QQuickItem* view = f.item("timelineView");
    QCOMPARE(timeline->property("pixelsPerSecond").toDouble(), 66.0);
    QCOMPARE(timeline->property("gridStep").toDouble(), 1.0);
    QCOMPARE(timeline->property("labelStep").toDouble(), 1.0);

    // A 1200-pixel track area at 10 minutes: at least 2 pixels a second.
    f.window->resize(1200 + timeline->property("headerWidth").toInt(), 960);
    // A resize goes through the window system and arrives later. The minimum zoom is derived from
    // this width, 1200 pixels / 600 s = 2, so it must not be read before.
    QTRY_COMPARE(view->width(), 1200.0);
    QCOMPARE(timeline->property("minimumZoom").toDouble(), 2.0);
    for (int i = 0; i < 40; ++i)
        f.click(f.item("zoomOutButton"));
    // Forty clicks are more than the way to the floor needs; the zoom has to stop exactly there
    // and not pass it. At 2 pixels a second a grid line each second would be unreadable, so the
    // steps grow to 10 s for lines and 30 s for labels, 20 and 60 pixels apart.
    QCOMPARE(timeline->property("pixelsPerSecond").toDouble(), 2.0);
    QCOMPARE(timeline->property("gridStep").toDouble(), 10.0);
    QCOMPARE(timeline->property("labelStep").toDouble(), 30.0);

    QStringList labels;
    // A std::function and not a plain lambda, because the function calls itself for the children.
    // It captures itself by reference, which is fine while it runs inside this scope.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == "rulerLabel" && item->isVisible())
            labels << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(f.item("ruler"));
    QVERIFY2(labels.contains("00:30") && labels.contains("01:00") && labels.contains("10:00"), qPrintable(labels.join(' ')));
    // There is a grid line at 10 s but labels come only every 30 s, so this text must be missing.
    // Without the check a ruler that labelled each line would pass.
    QVERIFY2(!labels.contains("00:10"), qPrintable(labels.join(' ')));

    for (int i = 0; i < 40; ++i)
        f.click(f.item("zoomInButton"));
    QCOMPARE(timeline->property("pixelsPerSecond").toDouble(), 220.0);

    // A wider view raises the floor, and the zoom follows it.
    f.window->resize(1200 + timeline->property("headerWidth").toInt(), 960);
    // 0.1 lies below the floor and is raised to 2. Functions written in QML take their arguments
    // as QVariant, so the number has to be passed as one or the call would not find its target.
    QMetaObject::invokeMethod(timeline, "setZoom", Q_ARG(QVariant, 0.1));
    QCOMPARE(timeline->property("pixelsPerSecond").toDouble(), 2.0);
    f.window->resize(1500 + timeline->property("headerWidth").toInt(), 960);
    // 1500 / 600 = 2.5. A zoom left at 2 would show more than the 10 minutes the view is meant to
    // show at most, so it has to rise with the floor.
    QTRY_COMPARE(timeline->property("pixelsPerSecond").toDouble(), 2.5);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::wheelZoomsAndScrolls()
{
    WindowFixture f;
    // 9000 frames are 300 s and 19800 pixels at the default zoom, wide enough that none of the
    // scrolling below meets the end of the content.
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 9000)}));
    QQuickItem* timeline = f.item("timeline");
    QQuickItem* view = f.item("timelineView");
    const QPoint over = view->mapToScene(QPointF(200, 100)).toPoint();

    sendWheel(f, over, QPoint(0, 120), Qt::ControlModifier);
    QVERIFY(std::abs(timeline->property("pixelsPerSecond").toDouble() - 66 * 1.15) < 1e-9);
    sendWheel(f, over, QPoint(0, -120), Qt::ControlModifier);
    // The factors for in and out are not inverse: 1.15 * 0.87 = 1.0005, so one notch each way ends
    // at about 66.03 and not at 66. The expected value has to be written as this product.
    QVERIFY(std::abs(timeline->property("pixelsPerSecond").toDouble() - 66 * 1.15 * 0.87) < 1e-9);

    // With Shift the vertical wheel scrolls sideways, one pixel per unit of delta. Turning towards
    // the user gives a negative delta and moves the view right, to 120.
    sendWheel(f, over, QPoint(0, -120), Qt::ShiftModifier);
    QCOMPARE(view->property("contentX").toDouble(), 120.0);
    sendWheel(f, over, QPoint(0, 120), Qt::NoModifier);
    // Without a modifier the vertical wheel leaves the horizontal position alone. The view is
    // already at the top, so turning the wheel up also has to leave contentY at 0 and not go
    // below.
    QCOMPARE(view->property("contentX").toDouble(), 120.0);
    QCOMPARE(view->property("contentY").toDouble(), 0.0);
    sendWheel(f, over, QPoint(120, 0), Qt::NoModifier);
    // A sideways delta of 120 takes back exactly what the Shift notch added. The view is then at 0
    // again, which makes the 240 of the next step a clean result.
    QCOMPARE(view->property("contentX").toDouble(), 0.0);
    // Over the headers the wheel scrolls the same view.
    sendWheel(f, f.item("trackHeaders")->mapToScene(QPointF(40, 100)).toPoint(), QPoint(0, -240), Qt::ShiftModifier);
    QCOMPARE(view->property("contentX").toDouble(), 240.0);

    // A shorter content pulls the view back inside it.
    view->setProperty("contentX", view->property("contentWidth").toDouble() - view->width());
    // The view stands at the far right when the clip shrinks from 300 s to 2 s. Unless the
    // position is pulled in, it would show an area past the end; the max with 0 covers content
    // narrower than the view.
    f.project().trimClip("a", 0, 60, 0);
    QTRY_VERIFY(view->property("contentX").toDouble()
                <= std::max(0.0, view->property("contentWidth").toDouble() - view->width()));
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::displayRangeDialog()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60)}));
    QQuickItem* timeline = f.item("timeline");
    QQuickItem* view = f.item("timelineView");
    QCOMPARE(f.item("rangeButton")->property("hint").toString(), QString("最大まで縮小したときの時間幅（現在 10分）"));

    f.click(f.item("rangeButton"));
    QObject* dialog = f.object("rangeDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* spin = f.item("rangeSpin");
    QCOMPARE(spin->property("value").toInt(), 10);
    // Setting the value in the dialog is not yet a change of the project's setting; that comes
    // with the OK button, and is read only after the dialog has gone.
    spin->setProperty("value", 20);
    QVERIFY(f.clickDialogButton(dialog, "Dialog.Ok"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.project().timelineViewMinutesValue(), 20);
    // 20 minutes are 1200 s, so this is the width in pixels per second at which the whole range
    // just fits. The button's hint has to name the new range as well.
    QCOMPARE(timeline->property("minimumZoom").toDouble(), view->width() / 1200);
    QCOMPARE(f.item("rangeButton")->property("hint").toString(), QString("最大まで縮小したときの時間幅（現在 20分）"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::rowsFollowTrackOrder()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "top", 2, 0, 30), shape(f, "bottom", 0, 0, 30),
                         f.clip("audio", {{"id", "sound"}, {"assetId", "asset"}, {"track", 3}, {"start", 0},
                                          {"duration", 30}})}));
    QQuickItem* timeline = f.item("timeline");
    // Picture tracks are listed from the highest index down, because a higher one lies over a
    // lower one, and sound tracks follow in rising order. The order holds track indexes, not row
    // numbers.
    QCOMPARE(timeline->property("trackOrder").toList(), QVariantList({2, 1, 0, 3}));
    // The ruler takes 30 pixels, a row 60, and a box sits 6 pixels below the top of its row. Track
    // 2 is row 0 and gives 36, track 0 is row 2 and gives 156, the sound on track 3 is row 3 and
    // gives 216.
    QCOMPARE(clipItem(f, "top")->y(), 36.0);
    QCOMPARE(clipItem(f, "bottom")->y(), 30 + 2 * 60 + 6.0);
    QCOMPARE(clipItem(f, "sound")->y(), 30 + 3 * 60 + 6.0);

    // New tracks: a sound track below the others, a picture track on top.
    f.click(f.item("addAudioTrackButton"));
    // The new sound track gets the next free index, 4, and no other index moves.
    QCOMPARE(timeline->property("trackOrder").toList(), QVariantList({2, 1, 0, 3, 4}));
    // The buttons lie below the rows: the view scrolls down to them.
    QQuickItem* view = f.item("timelineView");
    view->setProperty("contentY", view->property("contentHeight").toDouble() - view->height());
    f.click(f.item("addVideoTrackButton"));
    // The expected order is worked out from the track types after the edit instead of being
    // written down, because a new picture track may change the indexes of the sound tracks.
    // Picture indexes are reversed and the sound indexes put behind them.
    const QVariantList tracks = f.project().tracks();
    QVariantList pictures, sounds;
    for (int i = 0; i < tracks.size(); ++i)
        (tracks[i].toMap().value("type") == "audio" ? sounds : pictures).append(i);
    std::reverse(pictures.begin(), pictures.end());
    QCOMPARE(timeline->property("trackOrder").toList(), pictures + sounds);
    // The picture track with the highest index has to be the first row, directly beneath the 30
    // pixels of the ruler.
    QCOMPARE(f.item("trackHeader_" + pictures.first().toString())->y(), 30.0);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::trackHeaders()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60)}));
    QQuickItem* header = f.item("trackHeader_1");
    QVERIFY(header);
    // Searches inside one header, because the buttons carry the same names in each row and a
    // search of the window could return another track's button.
    const auto button = [&](QQuickItem* row, const QString& name) { return StudioTest::findItem(row, name); };
    // Reads the tracks anew at each call, so a value compared after a click is the one the click
    // left.
    const auto track = [&](int index) { return f.project().tracks().at(index).toMap(); };

    f.click(button(header, "muteButton"));
    QCOMPARE(track(1).value("muted").toBool(), true);
    f.click(button(header, "visibleButton"));
    QCOMPARE(track(1).value("visible").toBool(), false);
    QCOMPARE(button(header, "visibleButton")->property("text").toString(), QString("○"));
    f.click(button(header, "lockButton"));
    QCOMPARE(track(1).value("locked").toBool(), true);
    QCOMPARE(button(header, "lockButton")->property("text").toString(), QString("L"));
    // A locked track's clips keep still and keep their edges.
    const QPoint from = bodyOf(f, "a");
    // The drag would move the clip by 30 frames. The lock has to stop it for the body here and for
    // the edges below; the disabled handle is checked as well, so the refusal does not rest on the
    // command alone.
    f.drag(from, from + QPoint(66, 0));
    QCOMPARE(clipOf(f, "a")["start"].toInt(), 0);
    QVERIFY(!StudioTest::findItem(clipItem(f, "a"), "trimRight")->property("enabled").toBool());
    f.drag(edgeOf(f, "a", false), edgeOf(f, "a", false) + QPoint(66, 0));
    QCOMPARE(clipOf(f, "a")["duration"].toInt(), 60);
    // The lock is taken off through the same button, which shows that a locked track does not lock
    // its own header.
    f.click(button(header, "lockButton"));
    QCOMPARE(track(1).value("locked").toBool(), false);

    // Background music is a role of sound tracks, so the button is hidden in a picture track's
    // header and shown in that of track 3.
    QVERIFY(!button(header, "bgmButton")->isVisible());
    QQuickItem* sound = f.item("trackHeader_3");
    QVERIFY(button(sound, "bgmButton")->isVisible());
    f.click(button(sound, "bgmButton"));
    QCOMPARE(track(3).value("role").toString(), QString("bgm"));
    QCOMPARE(f.project().messageText(),
             QStringLiteral("このトラックをBGMにしました。声が出ている間は自動で音量を下げます"));
    QTRY_VERIFY(button(sound, "bgmButton")->property("checked").toBool());
    f.click(button(sound, "bgmButton"));
    // Switching the role off removes the key altogether instead of leaving an empty value, so the
    // track is again like one that never had a role.
    QVERIFY(!track(3).contains("role"));
    QTRY_VERIFY(!button(sound, "bgmButton")->property("checked").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::rulerAndMarkersSeek()
{
    WindowFixture f;
    QJsonObject document = withMarkers(WindowFixture::document({shape(f, "a", 1, 0, 600)}),
                                       {QJsonObject{{"frame", 150}, {"kind", "marker"}, {"label", "ここ"}},
                                        QJsonObject{{"frame", 240}, {"kind", "beat"}, {"label", ""}}});
    // The clip is in the document and is passed again only so that openWith can wait for its box.
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 600)}, document));
    QQuickItem* ruler = f.item("ruler");

    QTest::mouseClick(f.window, Qt::LeftButton, {}, ruler->mapToScene(QPointF(132, 20)).toPoint());
    // 132 pixels are 2 seconds, so the playhead goes to frame 60. The point lies away from the
    // markers at 330 and 528 pixels, so this is the ruler itself and not a marker.
    QCOMPARE(f.project().playheadFrame(), framesFor(132));
    // Dragging along the ruler keeps seeking.
    f.drag(ruler->mapToScene(QPointF(100, 20)).toPoint(), ruler->mapToScene(QPointF(220, 20)).toPoint());
    // The playhead ends at frame 100, where the pointer let go, and not at 45, where it was
    // pressed.
    QCOMPARE(f.project().playheadFrame(), framesFor(220));

    // A marker's diamond seeks to its frame.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, ruler->mapToScene(QPointF(150 / kFps * kPixelsPerSecond, 20)).toPoint());
    QCOMPARE(f.project().playheadFrame(), 150);
    QTest::mouseClick(f.window, Qt::LeftButton, {}, ruler->mapToScene(QPointF(240 / kFps * kPixelsPerSecond, 22)).toPoint());
    // The beat has no label and a different kind, but seeks like the marker. Frame 240 lies at 528
    // pixels.
    QCOMPARE(f.project().playheadFrame(), 240);

    // The empty track area seeks too.
    QQuickItem* view = f.item("timelineView");
    // The height is 20 pixels into the fourth row, the sound track, which is empty here; the clip
    // is in the second row. A click on the clip would select it instead. 66 pixels are frame 30.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, view->mapToScene(QPointF(66, 30 + 3 * 60 + 20)).toPoint());
    QCOMPARE(f.project().playheadFrame(), 30);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::addedMarkerIsDrawnAndSnappedTo()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 30, 60)}));
    QVERIFY(f.show());
    f.project().setFrame(300);
    QVERIFY(f.chooseMenu("編集", "マーカーを追加"));
    // The menu entry puts the marker at the playhead, which was moved to 300 just before.
    QCOMPARE(f.project().markers().size(), 1);
    QCOMPARE(f.project().markers().at(0).toMap().value("frame").toInt(), 300);
    // Drawn on the ruler at its frame.
    QQuickItem* ruler = f.item("ruler");
    QQuickItem* marker = nullptr;
    // The marker's item is created after the model has changed, so the search is repeated until it
    // succeeds. The inner parentheses keep the assignment and the commas of the call together as
    // one argument of the macro.
    QTRY_VERIFY((marker = WindowFixture::findVisible(ruler, [](QQuickItem* item) {
                     return item->objectName() == QLatin1String("marker");
                 })));
    const double centre = marker->mapToItem(ruler, QPointF(marker->width() / 2, 0)).x();
    // Frame 300 lies at 660 pixels. The marker is centred on its frame, so its middle is compared
    // and not its left edge, with one pixel of slack for placing it on whole pixels.
    QVERIFY2(std::abs(centre - 300 / kFps * kPixelsPerSecond) <= 1, qPrintable(QString::number(centre)));
    // The playhead moves away; the clip's end snaps to the marker.
    f.project().setFrame(0);
    const QPoint from = edgeOf(f, "a", false);
    // 462 - 5 = 457 pixels are 208 frames, which would end the clip at 298. With the playhead at
    // 0, only the marker can pull it to 300; left at 300, the playhead would have attracted the
    // edge by itself and hidden a marker that does not.
    f.drag(from, from + QPoint(int((300 - 90) / kFps * kPixelsPerSecond) - 5, 0));
    const QJsonObject a = clipOf(f, "a");
    QCOMPARE(a["start"].toInt() + a["duration"].toInt(), 300);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::clipMenu_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("transitions");
    QTest::addColumn<QStringList>("tools");

    // A selection of what the submenu offers, not the full list; the test looks for each of these
    // and checks the total separately.
    const QStringList visualTransitions{"始まり：「クロスフェード」", "始まり：「暗転」", "始まり：「ワイプ」"};
    QTest::newRow("video")
        << "v"
        << QStringList{"!v", "エフェクトを設定…", "背景を抜く（クロマキー）", "色調・映像効果", "アニメーション",
                       "トランジション", "!文字アニメーション", "音声・AIツール", "対象をトラッキング…", "追従を設定…",
                       "モザイク・ぼかし…", "音声を分離", "変形・速度・音量を設定…", "キーフレームを設定…",
                       "変形・エフェクト・キーをリセット", "削除"}
        << visualTransitions
        << QStringList{"物体を消去（LaMa）…", "文字起こしして台本を作る", "無音部分をカット…", "拍を検出してマーカーを付ける",
                       "背景を切り抜く（人物を残す）", "色を合わせる・LUT…"};
    // A sound clip keeps the picture entries in place but disabled, so the menu has the same
    // layout for both kinds. Its transitions are fades of the volume, and the two entries that
    // remove a transition are disabled because the clip has none.
    QTest::newRow("sound")
        << "s"
        << QStringList{"!s", "!エフェクトを設定…", "!背景を抜く（クロマキー）", "!色調・映像効果", "!アニメーション",
                       "トランジション", "!文字アニメーション", "音声・AIツール", "!対象をトラッキング…", "!追従を設定…",
                       "!モザイク・ぼかし…", "速度・音量を設定…", "キーフレームを設定…", "!変形・エフェクト・キーをリセット",
                       "削除"}
        << QStringList{"始まり：「クロスフェード」", "始まり：「暗転（フェード）」", "終わり：「フェードアウト」",
                       "!始まりのトランジションを外す", "!終わりのトランジションを外す"}
        << QStringList{"!物体を消去（LaMa）…", "文字起こしして台本を作る", "無音部分をカット…", "拍を検出してマーカーを付ける",
                       "!背景を切り抜く（人物を残す）", "!色を合わせる・LUT…"};
    // On a locked track the editing entries are gone and a disabled line gives the reason. There
    // is no transitions submenu, so that list is empty and the test skips it.
    QTest::newRow("locked")
        << "locked" << QStringList{"!locked", "音声・AIツール", "!トラックがロックされています"} << QStringList{}
        << QStringList{"!文字起こしして台本を作る", "!拍を検出してマーカーを付ける"};
}

void TimelineViewTest::clipMenu()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, transitions);
    QFETCH(QStringList, tools);

    WindowFixture f;
    QJsonObject document = WindowFixture::document({video(f, "v", 1, 0, 60, 0),
                                                    f.clip("audio", {{"id", "s"}, {"name", "s"}, {"assetId", "asset"},
                                                                     {"track", 3}, {"start", 0}, {"duration", 60}}),
                                                    shape(f, "locked", 0, 0, 60)});
    // Locks track 0, on which only the clip named "locked" lies; the clips on tracks 1 and 3 stay
    // editable.
    document = withTracks(document, [](QJsonArray& tracks) {
        tracks[0] = setTrack(tracks[0].toObject(), {{"locked", true}});
    });
    QVERIFY(openWith(f, {video(f, "v", 1, 0, 60, 0)}, document));

    QObject* menu = openClipMenu(f, clip);
    QVERIFY(menu);
    // The right click selects the clip first, so that entries which act on the selection work on
    // the clip the menu was opened for.
    QCOMPARE(f.project().selectedIdText(), clip);
    QCOMPARE(menuEntries(menu), entries);
    // The clip's name is the project's text: shown as it is.
    QQuickItem* title = qvariant_cast<QQuickItem*>(f.item("menuTitle")->property("contentItem"));
    // A name can contain characters that look like markup. With automatic detection a name such as
    // "<b>t</b>" would be drawn bold and without its tags.
    QCOMPARE(title->property("textFormat").toInt(), 0); // Text.PlainText
    if (!transitions.isEmpty()) {
        QObject* transitionMenu = openSubMenu(f, "トランジション");
        QVERIFY(transitionMenu);
        const QStringList shown = menuEntries(transitionMenu);
        for (const QString& entry : transitions)
            QVERIFY2(shown.contains(entry), qPrintable(entry + " in " + shown.join(' ')));
        // The entries above are only looked for, so extra or missing ones would go unnoticed; the
        // total of 36 for the video clip closes that gap.
        if (clip == "v")
            QCOMPARE(shown.size(), 17 + 17 + 2);
    }
    QObject* toolsMenu = openSubMenu(f, "音声・AIツール");
    QVERIFY(toolsMenu);
    QCOMPARE(menuEntries(toolsMenu), tools);
    // The menu is closed before the fixture goes, and any warning that closing prints is still
    // caught by the check below.
    QMetaObject::invokeMethod(menu, "close");
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::clipMenuActions()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60), shape(f, "b", 0, 100, 60), video(f, "v", 1, 200, 60, 0)}));
    // These signals are declared in QML and have no C++ function to point to, so the spy is
    // connected by the text of the signature. The argument types have to match exactly or the spy
    // would record nothing.
    QSignalSpy pages(f.item("timeline"), SIGNAL(inspectorRequested(int)));
    QSignalSpy tracking(f.item("timeline"), SIGNAL(trackingRequested(QString)));

    // A preset from a submenu, on the clip of the menu.
    QObject* menu = openClipMenu(f, "a");
    QVERIFY(menu);
    f.click(f.menuEntry("色調・映像効果"));
    QQuickItem* mono = nullptr;
    // The submenu opens after the click, so its entry is polled for and not fetched once; clicking
    // a null item is avoided that way.
    QTRY_VERIFY((mono = f.menuEntry("モノクロ")));
    f.click(mono);
    QTRY_COMPARE(clipOf(f, "a")["params"].toObject()["saturation"].toDouble(), 0.0);
    // "b" was not the clip of the menu and must keep the normal saturation of 1.0 while "a" goes
    // to 0.
    QCOMPARE(clipOf(f, "b")["params"].toObject()["saturation"].toDouble(), 1.0);

    // The effects page, asked of the main window.
    menu = openClipMenu(f, "b");
    f.click(f.menuEntry("エフェクトを設定…"));
    QTRY_COMPARE(pages.size(), 1);
    // The signal is only a request carrying the page number; the main window has to act on it,
    // which the inspector's own page shows on the next line.
    QCOMPARE(pages.first().first().toInt(), 1);
    QCOMPARE(f.item("inspector")->property("page").toInt(), 1);

    // A transition through the built list.
    menu = openClipMenu(f, "b");
    f.click(f.menuEntry("トランジション"));
    QQuickItem* wipe = nullptr;
    QTRY_VERIFY((wipe = f.menuEntry("終わり：「ワイプ」")));
    f.click(wipe);
    QTRY_COMPARE(clipOf(f, "b")["transitionOut"].toObject()["type"].toString(), QString("wipe"));
    // The menu asks for no length, so a transition chosen here gets 15 frames, half a second.
    QCOMPARE(clipOf(f, "b")["transitionOut"].toObject()["frames"].toInt(), 15);

    // The speech controller, asked for the clip of the menu.
    // Every status it passes through is kept: on a loaded machine the
    // preparation can fail before a poll sees it start.
    QStringList statuses;
    // The slot writes into a local list by reference. The connection is kept so that it can be cut
    // before the list goes out of scope; a status change after that would write into memory that
    // no longer exists.
    const auto seen = connect(f.editor.transcriber.get(), &Studio::TranscribeController::changed, this,
                              [&] { statuses << f.editor.transcriber->status(); });
    menu = openClipMenu(f, "v");
    QVERIFY(openSubMenu(f, "音声・AIツール"));
    f.click(f.menuEntry("文字起こしして台本を作る"));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(f.project().selectedIdText(), QString("v"));
    // It starts on the clip: preparing the runtime, or refusing a clip whose
    // file it cannot read.
    const QStringList started{"文字起こしエンジンを準備しています…", "素材のファイルが見つかりません。素材の場所を再指定してください"};
    const auto hasStarted = [&] {
        // It is enough that one of the two texts was seen at any time since the click. Comparing
        // the current status instead would miss one that has already been replaced by the next.
        return std::any_of(statuses.cbegin(), statuses.cend(), [&](const QString& s) { return started.contains(s); });
    };
    QTRY_VERIFY2(hasStarted(), qPrintable(statuses.join(" / ")));
    disconnect(seen);
    // Ends the work begun above, so that the preparation does not run on through the rest of the
    // test.
    f.editor.transcriber->cancel();

    // Deleting through the menu.
    menu = openClipMenu(f, "a");
    f.click(f.menuEntry("削除"));
    // An empty object means that the session no longer holds a clip with this id.
    QTRY_VERIFY(clipOf(f, "a").isEmpty());
    // None of the chosen entries asks for tracking, so the signal must not have been sent along
    // with any of them.
    QCOMPARE(tracking.size(), 0);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::fileDrop_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("track");
    QTest::addColumn<bool>("still");

    // Rows start 30 pixels down: 30 + 60 + 10 is inside the second row.
    QTest::newRow("second row") << 30 + 60 + 10 << 1 << true;
    QTest::newRow("top of the first row") << 32 << 2 << true;
    // Four rows end at 30 + 240 = 270, so 290 is beneath them all. The sound then goes to the
    // sound track, which is the last row, instead of being refused.
    QTest::newRow("below the last row") << 30 + 4 * 60 + 20 << 3 << false;
}

void TimelineViewTest::fileDrop()
{
    QFETCH(int, y);
    QFETCH(int, track);
    QFETCH(bool, still);

    WindowFixture f;
    QVERIFY(openWith(f, {}));
    QQuickItem* view = f.item("timelineView");
    const QPoint at = view->mapToScene(QPointF(300, y)).toPoint();
    const QUrl file = QUrl::fromLocalFile(still ? picture : sound);
    // 300 pixels are 136.36 frames, so the clip has to start at 136. No clip or marker is near
    // that could attract it.
    const int frame = framesFor(300);

    // While the files hover, the box shows where they go.
    QMimeData data;
    data.setUrls({file});
    // The platform sends enter before move, and a window ignores moves of a drag that never
    // entered it, so the same order is kept here.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.window, &enter);
    QDragMoveEvent moveEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.window, &moveEvent);
    QQuickItem* box = f.item("dropBox");
    QVERIFY(box->isVisible());
    // The box is placed by row, not by track index: track 1 is the second row and gives 30 + 60 +
    // 6 = 96, track 2 is the first and gives 36, track 3 the fourth and gives 216.
    QCOMPARE(box->y(), 30 + f.item("timeline")->property("trackOrder").toList().indexOf(track) * 60 + 6.0);
    QDragLeaveEvent leave;
    // A drag that leaves without dropping has to take the box away, or it would stay over the
    // timeline as a promise of a clip that never comes.
    QCoreApplication::sendEvent(f.window, &leave);
    QVERIFY(!box->isVisible());

    f.dropFilesAt(at, {file});
    // A file has to be read before it can be placed, so the clip may arrive some time after the
    // drop. Until then the list of clips is empty, and taking its first element would give an
    // empty object.
    QTRY_VERIFY(!f.session().composition()["clips"].toArray().isEmpty());
    const QJsonObject placed = f.session().composition()["clips"].toArray().first().toObject();
    QCOMPARE(placed["track"].toInt(), track);
    QCOMPARE(placed["start"].toInt(), frame);
    QVERIFY(!box->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::oneEditKeepsDelegates()
{
    WindowFixture f;
    QJsonArray clips;
    for (int i = 0; i < 200; ++i)
        clips.append(shape(f, QStringLiteral("c%1").arg(i), i % 2, (i / 2) * 12, 10));
    // Two rows of 100 clips, each 10 frames long and 12 apart, so there are gaps of 2 frames. The
    // last pair starts at 1188.
    QVERIFY(openWith(f, clips));

    // A QPointer turns null when its item is destroyed. A plain pointer could not tell a box that
    // lives on from a new one created at the same address.
    QList<QPointer<QQuickItem>> boxes;
    for (int i = 0; i < 200; ++i) {
        QQuickItem* box = clipItem(f, QStringLiteral("c%1").arg(i));
        QVERIFY(box);
        boxes << box;
    }
    // One clip moves from frame 60 to 700. If the model answered an edit with a reset, the view
    // would destroy and build its 200 boxes again, which is what the loop below would notice.
    f.project().moveClip("c10", 700, 0);
    QCOMPARE(clipOf(f, "c10")["start"].toInt(), 700);
    for (int i = 0; i < 200; ++i) {
        QVERIFY2(!boxes[i].isNull(), qPrintable(QString::number(i)));
        // Comparing the pointers catches a box that was replaced while the old one still existed.
        QCOMPARE(clipItem(f, QStringLiteral("c%1").arg(i)), boxes[i].data());
    }
    QCOMPARE(boxes[10]->x(), 700 / kFps * kPixelsPerSecond);
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::waveformAndLabels()
{
    WindowFixture f;
    QJsonObject speedy = video(f, "v", 1, 0, 60, 1.0);
    // At 1.5 times the speed, 60 frames or 2 s of timeline use 3 s of source. With a sourceIn of
    // 1.0 the waveform therefore has to cover 1.000 to 4.000, as in the address below.
    speedy["speed"] = 1.5;
    QVERIFY(openWith(f, {speedy, shape(f, "s", 0, 0, 60),
                         f.clip("text", {{"id", "t"}, {"name", "<b>t</b>"}, {"text", "題名"}, {"track", 2}, {"start", 0},
                                         {"duration", 60}})}));
    QQuickItem* wave = StudioTest::findItem(clipItem(f, "v"), "waveform");
    QVERIFY(wave->isVisible());
    const int width = int(std::lround(60 / kFps * kPixelsPerSecond));
    // The address carries what the drawing depends on: source range, width and a revision number.
    // If any of them changes, the address does too, and the image is requested again instead of
    // being taken from the cache.
    QCOMPARE(wave->property("source").toUrl().toString(),
             QStringLiteral("image://waveform/asset/1.000/4.000/%1/30/9fc4e0/%2")
                 .arg(width)
                 .arg(f.project().waveformRevisionNumber()));
    // A shape has no sound, so its box hides the waveform.
    QVERIFY(!StudioTest::findItem(clipItem(f, "s"), "waveform")->isVisible());

    QCOMPARE(StudioTest::findItem(clipItem(f, "v"), "clipDetail")->property("text").toString(), QString("↗  1.5×"));
    QCOMPARE(StudioTest::findItem(clipItem(f, "t"), "clipDetail")->property("text").toString(), QString("T  題名"));
    QQuickItem* name = StudioTest::findItem(clipItem(f, "t"), "clipName");
    QCOMPARE(name->property("text").toString(), QString("<b>t</b>"));
    QCOMPARE(name->property("textFormat").toInt(), 0); // Text.PlainText

    // A separated sound takes the waveform to its own clip.
    f.project().detachAudio("v");
    // The sound now belongs to a clip of its own. Two waveforms would suggest that it is heard
    // twice, so the video clip drops its own and says in its detail line that the sound was
    // separated.
    QTRY_VERIFY(!StudioTest::findItem(clipItem(f, "v"), "waveform")->isVisible());
    QCOMPARE(StudioTest::findItem(clipItem(f, "v"), "clipDetail")->property("text").toString(),
             QString("↗  1.5×  ·  音声分離"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::mixer()
{
    WindowFixture f;
    QJsonObject document = WindowFixture::document({shape(f, "a", 1, 0, 60)});
    document = withTracks(document, [](QJsonArray& tracks) {
        // Gives the first sound track a pan but no volume, and adds a second one with volume 0 and
        // a role. Between them the two strips show the defaults and the extremes of the labels.
        tracks[3] = setTrack(tracks[3].toObject(), {{"pan", -0.35}});
        tracks.append(QJsonObject{{"name", "BGM"}, {"type", "audio"}, {"visible", true}, {"muted", false},
                                  {"locked", false}, {"volume", 0}, {"role", "bgm"}});
    });
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60)}, document));
    f.click(f.item("mixerButton"));
    QObject* dialog = f.object("mixerDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    // Two strips need 2 * 132 + 48 = 312 pixels, less than the minimum of 360, so the minimum
    // decides here.
    QCOMPARE(dialog->property("width").toDouble(), std::max(360.0, 2 * 132.0 + 48));

    QQuickItem* first = f.item("mixerStrip_3");
    QQuickItem* second = f.item("mixerStrip_4");
    QVERIFY(first && second);
    QCOMPARE(StudioTest::findItem(first, "levelLabel")->property("text").toString(), QString("0.0 dB"));
    // A volume of 0 has no finite level in decibels, so the label shows minus infinity. The other
    // track has no volume stored and counts as 1, which is 0.0 dB.
    QCOMPARE(StudioTest::findItem(second, "levelLabel")->property("text").toString(), QString("-∞ dB"));
    QCOMPARE(StudioTest::findItem(first, "panLabel")->property("text").toString(), QString("左 35"));
    QCOMPARE(StudioTest::findItem(second, "panLabel")->property("text").toString(), QString("中央"));
    QCOMPARE(StudioTest::findItem(first, "busBox")->property("currentText").toString(), QString("声"));
    // Neither track names a bus. The role "bgm" puts the second on the music bus, and a track
    // without a role goes to the voice bus.
    QCOMPARE(StudioTest::findItem(second, "busBox")->property("currentText").toString(), QString("BGM"));

    // One drag, one write of volume and pan together.
    QQuickItem* slider = StudioTest::findItem(first, "volumeSlider");
    const QPoint top = slider->mapToScene(QPointF(slider->width() / 2, slider->height() * 0.25)).toPoint();
    // From the middle of the slider up to a quarter from its top. Only a lower bound is checked
    // afterwards, because the exact value depends on the size of the handle.
    f.drag(slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2)).toPoint(), top);
    const QVariantMap track = f.project().tracks().at(3).toMap();
    QVERIFY2(track.value("volume").toDouble() > 1.2, qPrintable(track.value("volume").toString()));
    // Volume and pan are written together, so the pan that the drag did not touch has to come
    // through with its old value.
    QCOMPARE(track.value("pan").toDouble(), -0.35);
    f.project().undo();
    // A drag passes through many values but may leave only one undo step. Undoing it also removes
    // the volume key, which the track did not have before.
    QVERIFY(!f.project().canUndo());
    QVERIFY(!f.project().tracks().at(3).toMap().contains("volume"));
    // A click where the handle already is writes nothing.
    QTRY_VERIFY((first = f.item("mixerStrip_3")) && (second = f.item("mixerStrip_4")));
    // The strips were looked up again just above, because the undo changed the tracks and the
    // pointers from before need not be valid any more.
    QQuickItem* pan = StudioTest::findItem(second, "panSlider");
    f.click(pan);
    // The second track's pan is in the middle, where the click lands. Writing the same value again
    // would add an undo step that changes nothing the user can see.
    QVERIFY(!f.project().canUndo());

    // Mute and solo are track flags; the bus box names the bus.
    f.click(StudioTest::findItem(first, "mixerSolo"));
    QCOMPARE(f.project().tracks().at(3).toMap().value("solo").toBool(), true);
    QTRY_VERIFY((first = f.item("mixerStrip_3")) && (second = f.item("mixerStrip_4")));
    // The button's look has to follow the project's flag and not merely the click, so it is read
    // from the strip found after the change.
    QVERIFY(StudioTest::findItem(first, "mixerSolo")->property("accent").toBool());
    f.click(StudioTest::findItem(second, "mixerMute"));
    QCOMPARE(f.project().tracks().at(4).toMap().value("muted").toBool(), true);

    QTRY_VERIFY((first = f.item("mixerStrip_3")));
    QQuickItem* bus = StudioTest::findItem(first, "busBox");
    QVERIFY(f.chooseEntry(bus, "効果音"));
    // The list shows a translated name, while the project stores the fixed word "effects".
    QTRY_COMPARE(f.project().tracks().at(3).toMap().value("bus").toString(), QString("effects"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TimelineViewTest::angleViewer_data()
{
    QTest::addColumn<int>("angles");
    QTest::addColumn<int>("columns");
    QTest::newRow("four angles") << 4 << 2;
    // Four angles fill two rows of two; a fifth needs a third column to stay within two rows.
    QTest::newRow("five angles") << 5 << 3;
}

void TimelineViewTest::angleViewer()
{
    QFETCH(int, angles);
    QFETCH(int, columns);

    WindowFixture f;
    // The angles lie on their own tracks from frame 0; the last starts late,
    // so its media does not cover the playhead at frame 30.
    QJsonObject document = WindowFixture::document({});
    document = withTracks(document, [&](QJsonArray& tracks) {
        // New picture tracks go in at the front, which pushes the sound track to the last index.
        // The standard document has four tracks, so four angles need one more and five need two;
        // the indexes 0 to angles - 1 are then picture tracks, one for each angle.
        while (tracks.size() < angles + 1)
            tracks.insert(0, QJsonObject{{"name", "映像"}, {"type", "video"}, {"visible", true}, {"muted", false},
                                         {"locked", false}});
    });
    QJsonArray clips;
    // The cameras cover frames 0 to 90, except the last, which covers 60 to 150. At frame 30 it
    // has nothing to show yet, and the composition has to be 150 frames long to hold it.
    for (int i = 0; i < angles; ++i)
        clips.append(video(f, QStringLiteral("cam%1").arg(i), i, i == angles - 1 ? 60 : 0, 90, 0));
    QJsonObject compositions = document["compositions"].toObject();
    QJsonObject main = compositions["main"].toObject();
    main["clips"] = clips;
    main["duration"] = 150;
    compositions["main"] = main;
    document["compositions"] = compositions;
    QVERIFY(openWith(f, {clips.first()}, document));

    f.project().selectAll();
    // Combines the selected clips, so the selection has to be made first. The new clip stays
    // selected, and selectedMap() is how its angle is read further down.
    QVERIFY(f.project().createMulticam("start"));
    f.project().setFrame(30);
    QQuickItem* button = f.item("angleButton");
    // The button appears only when a multicam clip lies under the playhead, so the playhead is
    // placed before the button is looked for.
    QTRY_VERIFY(button->isVisible());
    f.click(button);
    QQuickItem* viewer = f.item("multicamView");
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->property("columns").toInt(), columns);
    QCOMPARE(f.item("angleHeading")->property("text").toString(),
             QStringLiteral("マルチカム  ·  1〜%1キーで切り替え（Ctrl+数字で音声も）").arg(angles));
    // The tiles share the width unless their rows would run past the monitor.
    const int rows = (angles + columns - 1) / columns;
    // Two limits are compared: the width left after the margins and the gaps of 8 between columns,
    // and the height left after heading and gaps, turned into a width by the 1920 to 1080 shape of
    // the picture. The smaller one wins, so the tiles fit both ways.
    const double tileWidth = std::min((viewer->width() - 24 - (columns - 1) * 8) / columns,
                                      (viewer->height() - 44 - (rows - 1) * 8) / rows * 1920 / 1080);
    // Maps the lower edge of the last tile into the viewer. It has to stay 12 pixels clear of the
    // bottom; the tiny addition only absorbs rounding.
    QVERIFY(f.item(QStringLiteral("angleTile_%1").arg(angles - 1))->mapToItem(viewer, QPointF(0, tileWidth * 1080 / 1920)).y()
            <= viewer->height() - 12 + 1e-6);
    QCOMPARE(f.item("angleTile_0")->width(), tileWidth);
    QCOMPARE(f.item("angleTile_0")->height(), tileWidth * 1080 / 1920);
    QVERIFY(!StudioTest::findItem(f.item("angleTile_0"), "anglePicture")->property("source").toUrl().isEmpty());
    // The last angle has no media at frame 30, so its tile must ask for no picture instead of
    // showing one from the wrong time.
    QVERIFY(StudioTest::findItem(f.item(QStringLiteral("angleTile_%1").arg(angles - 1)), "anglePicture")
                ->property("source").toUrl().isEmpty());
    // The thick border marks the angle in the picture and the note the one whose sound is heard.
    // At the start both are the first.
    QCOMPARE(f.item("angleTile_0")->property("border").value<QObject*>()->property("width").toInt(), 3);
    QCOMPARE(StudioTest::findItem(f.item("angleTile_0"), "angleNumber")->property("text").toString(), QString("1  ♪"));

    // A click switches the picture, a Ctrl-click picture and sound.
    f.click(f.item("angleTile_1"));
    // Angles count from 0 in the project and from 1 on the tiles and keys. The plain click changes
    // "angle" to 1 and leaves "audio" at 0, so picture and sound can come from different cameras.
    QTRY_COMPARE(f.project().selectedMap().value("multicam").toMap().value("angle").toInt(), 1);
    QCOMPARE(f.project().selectedMap().value("multicam").toMap().value("audio").toInt(), 0);
    f.click(f.item("angleTile_2"), Qt::ControlModifier);
    QTRY_COMPARE(f.project().selectedMap().value("multicam").toMap().value("angle").toInt(), 2);
    QCOMPARE(f.project().selectedMap().value("multicam").toMap().value("audio").toInt(), 2);
    // The window's digits switch the same way.
    f.key(Qt::Key_1);
    // The key 1 means angle 0. Without Ctrl the sound stays with angle 2, chosen by the Ctrl-click
    // before.
    QTRY_COMPARE(f.project().selectedMap().value("multicam").toMap().value("angle").toInt(), 0);
    QCOMPARE(f.project().selectedMap().value("multicam").toMap().value("audio").toInt(), 2);
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<TimelineViewTest>(argc, argv);
}

#include "tst_timelineview.moc"
