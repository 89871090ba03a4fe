// The program monitor's transform handles on the real window over a small
// project: one table of mouse drags, each checked in the scene's preview state
// while it runs and in the document and the undo history after it ends.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "common/sessionfixture.h"
#include "project/projectfixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJSValue>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// Clip positions count from the canvas centre, so a clip at x 300, y 200 lies at canvas point (960
// + 300, 540 + 200) = (1260, 740).
constexpr double kCanvasWidth = 1920;
constexpr double kCanvasHeight = 1080;

// Places a shape of the given size on a track from frame 0 for 90 frames, so that it shows at
// frame 10, where the tests look at it.
QJsonObject shapeAt(const WindowFixture& f, const QString& id, int track, const QJsonObject& params, int width = 400,
                    int height = 300)
{
    QJsonObject clip = f.clip("shape", {{"id", id}, {"track", track}, {"start", 0}, {"duration", 90},
                                        {"shapeWidth", width}, {"shapeHeight", height}});
    QJsonObject all = clip.value("params").toObject();
    // Merged key by key rather than replaced as a whole, so that the parameters the fixture filled
    // in stay beside the ones given here.
    for (auto it = params.begin(); it != params.end(); ++it)
        all[it.key()] = it.value();
    clip["params"] = all;
    return clip;
}

QJsonObject clipOf(const EditSession& session, const QString& id)
{
    return fixtures::clipById(session, id);
}

// The stored value, not the shown one: the displacement of a following clip is not in it. An
// absent parameter reads as 0, so a misspelt name does not fail by itself.
double param(const EditSession& session, const QString& id, const QString& name)
{
    return clipOf(session, id).value("params").toObject().value(name).toDouble();
}

// Goes through the item's own transform, which covers both its place in the window and its scale.
// The fraction is kept because drags() works out directions from it before it rounds.
QPointF screenPoint(const WindowFixture& f, const QPointF& canvas)
{
    return f.item("canvasInput")->mapToScene(canvas);
}

// Mouse events take whole pixels, so the result can be off by half a pixel per axis. That is why
// plain moves are compared with the preview state and not with their nominal target.
QPoint toScreen(const WindowFixture& f, const QPointF& canvas)
{
    return screenPoint(f, canvas).toPoint();
}

// The way back, to learn how far on the canvas a drag between two whole screen pixels really went.
QPointF toCanvas(const WindowFixture& f, const QPoint& screen)
{
    return f.item("canvasInput")->mapFromScene(QPointF(screen));
}

// A move names no button of its own; the left one stays held from the press to the release, which
// turns the moves between them into a drag.
void mouse(WindowFixture& f, QTest::MouseAction action, const QPoint& at, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseEvent(action, f.window, action == QTest::MouseMove ? Qt::NoButton : Qt::LeftButton, modifiers, at);
}

} // namespace

// Each test opens a window and a project of its own; the video is the one thing they share, and
// nothing changes it after initTestCase().
class TransformHandlesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void drags_data();
    void drags();
    void handlesFollowTheSelectedLayer();

private:
    // Opens the project of a table row and selects its clips.
    bool prepare(WindowFixture& f, const QString& setup);

    // Holds the video for the whole run and removes it together with the test object.
    QTemporaryDir media;
    QString video;
};

// A failure here ends the run before the first test, so prepare() can rely on the video being
// there.
void TransformHandlesTest::initTestCase()
{
    QVERIFY(media.isValid());
    video = windowtest::makeVideo(media.filePath("source.mp4"));
    QVERIFY2(!video.isEmpty(), "ffmpeg could not make the test video");
}

// Qt Test calls this before each row of a table as well, so the rows of drags() are kept apart
// just like separate tests.
void TransformHandlesTest::init()
{
    windowtest::removeRecoveries();
}

// The primary clip is selected first and the others are toggled onto it, so the primary stays at
// the head of the selection. False means that the project did not open or that the selection
// differs from the planned one, order included.
bool TransformHandlesTest::prepare(WindowFixture& f, const QString& setup)
{
    QJsonArray clips;
    QJsonArray assets;
    QString primary = "a";
    QStringList further;
    if (setup == "one") {
        clips.append(shapeAt(f, "a", 0, {{"x", 300}, {"y", 200}}));
    } else if (setup == "small") {
        // Shows as large as the shape of "one", 40 x 10 = 400 by 30 x 10 = 300, but starts at
        // scale 10, so a factor of 2 already reaches the upper limit of 20.
        clips.append(shapeAt(f, "a", 0, {{"x", 0}, {"y", 100}, {"scale", 10}}, 40, 30));
    } else if (setup == "large") {
        // Also 400 x 300 on the canvas, from 4000 x 3000 at 0.1, so a factor of 0.1 already
        // reaches the lower limit of 0.01.
        clips.append(shapeAt(f, "a", 0, {{"x", 0}, {"y", 100}, {"scale", 0.1}}, 4000, 3000));
    } else if (setup == "wide") {
        // Large on purpose: the corner is 750 canvas pixels from the centre (600 across, 450
        // down), so rounding the mouse to whole pixels changes the scale factor very little.
        clips.append(shapeAt(f, "a", 0, {{"x", 100}, {"y", 50}}, 1200, 900));
    } else if (setup == "three") {
        clips.append(shapeAt(f, "a", 0, {{"x", 300}, {"y", 200}}, 200, 150));
        clips.append(shapeAt(f, "b", 1, {{"x", -500}, {"y", -250}}, 200, 150));
        clips.append(shapeAt(f, "c", 2, {{"x", -500}, {"y", 250}}, 200, 150));
        further = QStringList{"b", "c"};
    } else if (setup == "expression") {
        QJsonObject clip = shapeAt(f, "a", 0, {{"x", 300}, {"y", 200}});
        // Leaves the value of x as it is, so the clip still shows at 300 and the press hits it;
        // what counts is that an expression controls x.
        clip["expressions"] = QJsonObject{{"x", "value + 0"}};
        clips.append(clip);
    } else if (setup == "follow") {
        // The picture of a 64 x 36 video fills the canvas 30 times enlarged; its
        // track sits at 0.8 of the width, 576 canvas pixels right of the centre.
        QJsonObject source = f.clip("video", {{"id", "v"}, {"assetId", "asset"}, {"track", 0}, {"start", 0},
                                              {"duration", 90}});
        // Both samples hold the same position, so the displacement does not depend on the exact
        // time that frame 10 stands for.
        source["motionTracks"] = QJsonArray{QJsonObject{
            {"id", "t1"},
            {"sourceEnd", 4},
            {"samples", QJsonArray{QJsonArray{0, 0.8, 0.5, 0.1, 0.1, true}, QJsonArray{3.9, 0.8, 0.5, 0.1, 0.1, true}}},
        }};
        clips.append(source);
        QJsonObject follower = shapeAt(f, "f", 2, {{"x", 0}, {"y", 200}}, 200, 200);
        follower["follow"] = QJsonObject{{"sourceId", "v"}, {"trackId", "t1"}, {"offsetX", 0}, {"offsetY", 0},
                                         {"referenceX", 0}, {"referenceY", 0}, {"anchor", 0}, {"smoothing", 0},
                                         {"hold", false}};
        clips.append(follower);
        assets.append(windowtest::videoAsset("asset", video));
        primary = "f";
    }
    if (!f.open(WindowFixture::document(clips, assets)))
        return false;
    f.project().select(primary);
    for (const QString& id : further)
        f.project().toggleSelect(id);
    // The same frame that drags() passes to sample(), so the computed positions match what the
    // window shows.
    f.project().setFrame(10);
    // Compares the order too, because drags() expects "a" as the primary and "b", "c" as the
    // group.
    return f.project().selectedIds() == QStringList{primary} + further;
}

// One row per drag. An empty commits map means that document and undo history must come out
// untouched; otherwise its keys name the values that are checked after the release.
void TransformHandlesTest::drags_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("grab");           // "body:<clip id>", "corner" or "knob"
    QTest::addColumn<QPointF>("target");         // move: offset; scale: factor; rotate: degrees
    QTest::addColumn<bool>("screenPixels");      // a move's offset in screen pixels, else canvas pixels
    QTest::addColumn<int>("pressModifiers");
    QTest::addColumn<int>("moveModifiers");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QVariantMap>("commits");    // "<clip>.<parameter>": a value, or "moved": base + drag offset
    QTest::addColumn<bool>("guide");             // the vertical snap guide shows at the end of the drag

    const QVariantMap none;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    const int control = Qt::ControlModifier;

    // The distance is about 1.4 pixels. It is given in screen pixels because the threshold is one;
    // as canvas pixels it would shrink with the window.
    QTest::newRow("under 3 screen pixels") << "one" << "body:a" << QPointF(1, 1) << true << 0 << 0 << false << none
                                           << false;
    QTest::newRow("a move") << "one" << "body:a" << QPointF(-200, 150) << false << 0 << 0 << false
                            << QVariantMap{{"a.x", "moved"}, {"a.y", "moved"}} << false;
    // 300 - 285 leaves the layer 15 canvas pixels right of the centre, and the snap takes it to
    // exactly 0. Vertically it ends near 260 and simply follows the mouse.
    QTest::newRow("snaps to the centre within 8 pixels")
        << "one" << "body:a" << QPointF(-285, 60) << false << 0 << 0 << false
        << QVariantMap{{"a.x", 0.0}, {"a.y", "moved"}} << true;
    // The same drag as in the row before. Alt is held during the moves, not at the press, and x
    // stays near 15.
    QTest::newRow("no snap with Alt") << "one" << "body:a" << QPointF(-285, 60) << false << 0 << alt << false
                                      << QVariantMap{{"a.x", "moved"}, {"a.y", "moved"}} << false;
    // 200 across beats 60 down, so y keeps its starting value of 200.
    QTest::newRow("Shift keeps the larger movement")
        << "one" << "body:a" << QPointF(-200, 60) << false << 0 << shift << false
        << QVariantMap{{"a.x", "moved"}, {"a.y", 200.0}} << false;
    // 22 degrees lie 7 above 15 and 8 below 30, so the nearest step is 15.
    QTest::newRow("Shift rotates by 15 degrees") << "one" << "knob" << QPointF(22, 0) << false << 0 << shift << false
                                                 << QVariantMap{{"a.rotation", 15.0}} << false;
    // 1.37 lies 0.02 above 1.35 and 0.03 below 1.40. The distance to the turning point at 1.375 is
    // small, hence the large shape of "wide".
    QTest::newRow("Shift scales by 0.05") << "wide" << "corner" << QPointF(1.37, 0) << false << 0 << shift << false
                                          << QVariantMap{{"a.scale", 1.35}} << false;
    // Unlimited, the scale would become 10 x 3 = 30.
    QTest::newRow("scale stays at most 20") << "small" << "corner" << QPointF(3, 0) << false << 0 << 0 << false
                                            << QVariantMap{{"a.scale", 20.0}} << false;
    // Unlimited, the scale would become 0.1 x 0.04 = 0.004.
    QTest::newRow("scale stays at least 0.01") << "large" << "corner" << QPointF(0.04, 0) << false << 0 << 0 << false
                                               << QVariantMap{{"a.scale", 0.01}} << false;
    // The press is on "b", but the drag takes "a" from 300 to about 10, where it would snap to the
    // centre if it were alone. The whole group has to keep the plain offset.
    QTest::newRow("a group moves as one edit without snapping")
        << "three" << "body:b" << QPointF(-290, 60) << false << 0 << 0 << false
        << QVariantMap{{"a.x", "moved"}, {"a.y", "moved"}, {"b.x", "moved"}, {"b.y", "moved"},
                       {"c.x", "moved"}, {"c.y", "moved"}}
        << false;
    // The target would scale by 1.5 if the press took the corner. With Ctrl it toggles the layer
    // under the press instead, and the selection ends up empty.
    QTest::newRow("Ctrl+click on a corner selects instead") << "one" << "corner" << QPointF(1.5, 0) << false
                                                            << control << 0 << false << none << false;
    // The same movement as "a move", which does commit, so it is Escape alone that makes the
    // difference.
    QTest::newRow("Escape discards") << "one" << "body:a" << QPointF(-200, 150) << false << 0 << 0 << true << none
                                     << false;
    QTest::newRow("a refused guard starts no drag") << "expression" << "body:a" << QPointF(-200, 150) << false << 0 << 0
                                                    << false << none << false;
    // "f.shown" is no parameter: it asks for the sampled position to be compared before and after,
    // with the displacement by the track included.
    QTest::newRow("a following clip moves by the drag")
        << "follow" << "body:f" << QPointF(150, 120) << false << 0 << 0 << false
        << QVariantMap{{"f.x", "moved"}, {"f.y", "moved"}, {"f.shown", "moved"}} << false;
}

// The preview state is read before the release, because the release resets it. The values seen
// there then become the expectation for the document, so the test also proves that what was shown
// is what gets committed.
void TransformHandlesTest::drags()
{
    QFETCH(QString, setup);
    QFETCH(QString, grab);
    QFETCH(QPointF, target);
    QFETCH(bool, screenPixels);
    QFETCH(int, pressModifiers);
    QFETCH(int, moveModifiers);
    QFETCH(bool, escape);
    QFETCH(QVariantMap, commits);
    QFETCH(bool, guide);

    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(prepare(f, setup));
    QQuickItem* scene = f.item("preview");
    const double fit = f.eval("canvasInput.fit").toDouble();
    // Screen pixels per canvas pixel. Below 1 the two units differ, so a mix-up between them
    // cannot go unnoticed.
    QVERIFY(fit > 0.1 && fit < 1);
    const QJsonObject before = f.session().document();
    const int undoBefore = f.session().undoStack().size();
    const QStringList selectionBefore = f.project().selectedIds();
    const QString primary = f.project().selectedIdText();
    const QVariantMap shownBefore = f.project().sample(clipOf(f.session(), primary).toVariantMap(), 10);

    // Where the press lands and where the mouse ends, in screen pixels.
    QPoint press;
    QPoint end;
    if (grab.startsWith("body:")) {
        // Sampled rather than read from the parameters, because a following clip shows away from
        // its stored x and y. mid(5) cuts off "body:".
        const QVariantMap shown = f.project().sample(clipOf(f.session(), grab.mid(5)).toVariantMap(), 10);
        press = toScreen(f, {kCanvasWidth / 2 + shown.value("x").toDouble(),
                             kCanvasHeight / 2 + shown.value("y").toDouble()});
        // At a fit of 0.5, for example, a canvas offset of (-200, 150) becomes (-100, 75) on the
        // screen.
        end = press + (screenPixels ? target : target * fit).toPoint();
    } else {
        QVERIFY2(f.eval("canvasInput.handles !== null").toBool(), "the selected layer has no handles");
        const QPointF centre = screenPoint(f, f.eval("canvasInput.handles.centre").toPointF());
        const QPointF handle =
            screenPoint(f, f.eval(grab == "knob" ? "canvasInput.handles.knob" : "canvasInput.handles.corners[2]").toPointF());
        // On a corner, a little inside the layer, so that the layer lies under the press too.
        const QPointF inward = grab == "knob" ? QPointF() : (centre - handle) / std::hypot(centre.x() - handle.x(), centre.y() - handle.y());
        // For the knob the inward vector is zero and the press lands on the knob itself.
        press = (handle + 3 * inward).toPoint();
        // Measured from the press, not from the handle, so that angle and distance ratio hold for
        // the points the mouse really visits.
        const QPointF from = QPointF(press) - centre;
        if (grab == "knob") {
            // Turns the press point about the centre. The y axis points down, so a positive angle
            // goes clockwise on the screen.
            const double turn = target.x() * M_PI / 180;
            end = (centre + QPointF(from.x() * std::cos(turn) - from.y() * std::sin(turn),
                                    from.x() * std::sin(turn) + from.y() * std::cos(turn)))
                      .toPoint();
        } else {
            // Stays on the ray from the centre through the press, so the ratio of the two
            // distances is the wanted factor.
            end = (centre + from * target.x()).toPoint();
        }
    }

    const auto moveKeys = Qt::KeyboardModifiers(moveModifiers);
    mouse(f, QTest::MousePress, press, Qt::KeyboardModifiers(pressModifiers));
    // Multiplied before it is divided, so the fourth step lands exactly on the end point.
    for (int step = 1; step <= 4; ++step)
        mouse(f, QTest::MouseMove, press + (end - press) * step / 4, moveKeys);

    // While the mouse moves only the scene's preview state changes.
    const bool dragging = f.eval("canvasInput.dragging").toBool();
    const QPointF offset = scene->property("dragOffset").toPointF();
    const double factor = scene->property("dragScale").toDouble();
    const double turn = scene->property("dragRotation").toDouble();
    // Has to be asked during the drag, as the guide is gone again after the release.
    QCOMPARE(f.item("snapGuideX")->isVisible(), guide);
    QCOMPARE(f.session().document(), before);
    if (setup == "expression") {
        QVERIFY(!dragging);
        QCOMPARE(scene->property("dragId").toString(), QString());
        QCOMPARE(f.project().messageText(),
                 QString("数式で制御している項目は、数式またはインスペクターの元の値を編集してください。"));
    } else if (pressModifiers & Qt::ControlModifier) {
        QVERIFY(!dragging);
        QCOMPARE(scene->property("dragId").toString(), QString());
    } else {
        QVERIFY(dragging);
        // The drag carries the id of the primary clip even when the press was on another one of
        // the selection, as in "three".
        QCOMPARE(scene->property("dragId").toString(), primary);
        if (commits.isEmpty() && screenPixels)
            QCOMPARE(offset, QPointF()); // below the threshold nothing shows yet
    }
    if (setup == "three") {
        // The property holds a JavaScript array, hence the way through QJSValue. It lists the
        // other clips, without the primary.
        QCOMPARE(scene->property("dragGroup").value<QJSValue>().toVariant().toStringList(), (QStringList{"b", "c"}));
        // The offset the mouse went, without the snap to the centre it would have taken.
        const QPointF went = toCanvas(f, end) - toCanvas(f, press);
        // The drag brings the primary's x to a whole number: had the mouse gone -289.6, 300 -
        // 289.6 = 10.4 would become 10 and the offset -290.
        QCOMPARE(offset.x(), double(std::lround(300 + went.x()) - 300));
    }

    // What the release commits, from the clips' values before and the preview state.
    const QJsonObject oldComp = before.value("compositions").toObject().value("main").toObject();
    QMap<QString, double> expected;
    for (auto it = commits.begin(); it != commits.end(); ++it) {
        const QString id = it.key().section('.', 0, 0);
        const QString name = it.key().section('.', 1);
        if (name == "shown")
            continue;
        double old = 0;
        // Old values come from the saved copy of the document. A parameter that is not stored
        // counts as 0.
        for (const QJsonValue& clip : oldComp.value("clips").toArray()) {
            if (clip["id"].toString() == id)
                old = clip["params"][name].toDouble();
        }
        // Moves and turns add to the old value, while a scale multiplies it.
        const double shownNow = name == "x" ? old + offset.x()
                                : name == "y" ? old + offset.y()
                                : name == "scale" ? old * factor
                                                  : old + turn;
        // qFuzzyCompare() compares relatively and fails beside 0, hence the 1 on both sides. Rows
        // with "moved" have no fixed number, because the mouse stops at whole pixels.
        if (it.value().toString() != "moved")
            QVERIFY2(qFuzzyCompare(1 + shownNow, 1 + it.value().toDouble()),
                     qPrintable(QString("%1 shows %2, expected %3").arg(it.key()).arg(shownNow).arg(it.value().toDouble())));
        expected.insert(it.key(), shownNow);
    }

    // Escape must end the drag at once, with the button still down; the release that follows must
    // not commit anything either.
    if (escape) {
        f.key(Qt::Key_Escape);
        QCOMPARE(scene->property("dragId").toString(), QString());
        QVERIFY(!f.eval("canvasInput.dragging").toBool());
    }
    mouse(f, QTest::MouseRelease, end, moveKeys);

    // Each property is back at its neutral value, which for the scale is 1 and not 0.
    QCOMPARE(scene->property("dragId").toString(), QString());
    QCOMPARE(scene->property("dragOffset").toPointF(), QPointF());
    QCOMPARE(scene->property("dragScale").toDouble(), 1.0);
    QCOMPARE(scene->property("dragRotation").toDouble(), 0.0);
    QVERIFY(!f.item("snapGuideX")->isVisible());
    VERIFY_NO_QML_WARNINGS(f);

    if (commits.isEmpty()) {
        QCOMPARE(f.session().document(), before);
        QCOMPARE(f.session().undoStack().size(), undoBefore);
        // Ctrl took the one selected clip out of the selection; in the other rows without commits
        // the selection stays.
        if (pressModifiers & Qt::ControlModifier)
            QCOMPARE(f.project().selectedIds(), QStringList());
        else
            QCOMPARE(f.project().selectedIds(), selectionBefore);
        return;
    }

    // Exactly one step, also when three clips moved, so a single undo takes the whole drag back.
    QCOMPARE(f.session().undoStack().size(), undoBefore + 1);
    for (auto it = commits.begin(); it != commits.end(); ++it) {
        const QString id = it.key().section('.', 0, 0);
        const QString name = it.key().section('.', 1);
        if (name == "shown") {
            // Where the clip shows, displacement included, moved by exactly the drag.
            const QVariantMap shown = f.project().sample(clipOf(f.session(), id).toVariantMap(), 10);
            // The difference of two sampled positions, so a constant displacement cancels out and
            // the plain drag offset remains.
            QCOMPARE(shown.value("x").toDouble() - shownBefore.value("x").toDouble(), offset.x());
            QCOMPARE(shown.value("y").toDouble() - shownBefore.value("y").toDouble(), offset.y());
            continue;
        }
        const double now = param(f.session(), id, name);
        QVERIFY2(qFuzzyCompare(1 + now, 1 + expected.value(it.key())),
                 qPrintable(QString("%1 is %2, expected %3").arg(it.key()).arg(now).arg(expected.value(it.key()))));
    }
}

// Checks where the handles lie, what hovering and pressing them does, and when they disappear.
// Escape ends the one drag it starts, so the layer is still in its first place for the later
// steps.
void TransformHandlesTest::handlesFollowTheSelectedLayer()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(prepare(f, "one"));
    QQuickItem* handles = f.item("transformHandles");
    QTRY_VERIFY(handles->isVisible());

    // Corners of the 400 x 300 shape at (300, 200) from the centre, and the knob
    // 34 screen pixels above the top edge.
    const double fit = f.eval("canvasInput.fit").toDouble();
    // Corner 2 is the lower right one, half the size away from the layer's centre: (1460, 890).
    const QPointF corner = f.eval("canvasInput.handles.corners[2]").toPointF();
    // Item transforms are single precision.
    QVERIFY(qAbs(corner.x() - (960 + 300 + 200)) < 0.01);
    QVERIFY(qAbs(corner.y() - (540 + 200 + 150)) < 0.01);
    const QPointF knob = f.eval("canvasInput.handles.knob").toPointF();
    QVERIFY(qAbs(knob.x() - (960 + 300)) < 0.01);
    // The distance is fixed on the screen, so on the canvas it grows as the window shrinks: at a
    // fit of 0.5 it would be 68 canvas pixels, and the knob would lie at 590 - 68 = 522.
    QVERIFY(qAbs(knob.y() - (540 + 200 - 150 - 34 / fit)) < 0.01);

    // Resting on the knob names it; a press there starts a rotation with its label.
    const QPoint atKnob = toScreen(f, knob);
    // The middle of the layer: the layer is hovered, but no handle.
    mouse(f, QTest::MouseMove, toScreen(f, {1260, 740}), {});
    QTRY_COMPARE(f.eval("preview.hoverId").toString(), QString("a"));
    QCOMPARE(f.eval("canvasInput.hoverHandle").toString(), QString());
    mouse(f, QTest::MouseMove, atKnob, {});
    QTRY_COMPARE(f.eval("canvasInput.hoverHandle").toString(), QString("rotate"));
    mouse(f, QTest::MousePress, atKnob, {});
    QCOMPARE(f.eval("canvasInput.mode").toString(), QString("rotate"));
    // 40 pixels are well beyond the drag threshold, so the label has to show.
    mouse(f, QTest::MouseMove, atKnob + QPoint(40, 0), {});
    QVERIFY(f.item("transformLabel")->isVisible());
    QVERIFY(f.item("transformText")->property("text").toString().startsWith("回転 "));
    f.key(Qt::Key_Escape);
    mouse(f, QTest::MouseRelease, atKnob + QPoint(40, 0), {});
    QVERIFY(!f.item("transformLabel")->isVisible());

    // While playing there are no handles; stopped, they are back.
    f.project().togglePlayback();
    QVERIFY(f.project().isPlaying());
    QTRY_VERIFY(!handles->isVisible());
    QCOMPARE(f.eval("canvasInput.handles === null").toBool(), true);
    f.project().stop();
    // Playback moved the frame, so it is set back to one where the layer certainly shows.
    f.project().setFrame(10);
    QTRY_VERIFY(handles->isVisible());

    // Without a single selection there are none either.
    f.project().select(QString());
    QTRY_VERIFY(!handles->isVisible());
    QCOMPARE(f.eval("canvasInput.handles === null").toBool(), true);
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<TransformHandlesTest>(argc, argv);
}

#include "tst_transformhandles.moc"
