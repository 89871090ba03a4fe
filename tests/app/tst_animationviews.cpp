// The clip animation views in the real main window: the expression and time
// curve dialogs, the mask panel and the on-monitor mask editor, and the parent
// layer panel, driven by mouse and keys over projects of generated media.
#include "app/windowfixture.h"
#include "common/sessionfixture.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// Looks the clip up anew on each call, so a QTRY macro around it sees an edit that arrives late.
QJsonObject clipOf(WindowFixture& f, const QString& id)
{
    return fixtures::clipById(f.session(), id);
}

// Searches below the inspector only. The result is null when the item does not exist at that
// moment, for instance before a list has built its rows.
QQuickItem* control(WindowFixture& f, const QString& name)
{
    return StudioTest::findItem(f.item("inspector"), name);
}

// An item of a dialog (its content or its footer) or of an item, by object name.
QQuickItem* inside(QObject* parent, const QString& name)
{
    if (auto* item = qobject_cast<QQuickItem*>(parent))
        return StudioTest::findItem(item, name);
    // A dialog is not an item itself, so its parts are reached through its properties. A null
    // parent falls through to the null result.
    for (const char* part : {"contentItem", "footer"}) {
        auto* item = parent ? qobject_cast<QQuickItem*>(parent->property(part).value<QObject*>()) : nullptr;
        if (QQuickItem* found = item ? StudioTest::findItem(item, name) : nullptr)
            return found;
    }
    return nullptr;
}

QJsonObject shape(const WindowFixture& f, const QString& id, int track, const QJsonObject& more = {})
{
    QJsonObject members{{"id", id}, {"name", id}, {"track", track}, {"start", 0}, {"duration", 60}};
    // The caller's members win over the defaults, so a test can give a shape a name that differs
    // from its id.
    for (auto it = more.begin(); it != more.end(); ++it)
        members[it.key()] = it.value();
    return f.clip("shape", members);
}

// Scrolls the item into its view, then clicks it.
void press(WindowFixture& f, QQuickItem* item)
{
    f.reveal(item);
    f.click(item);
}

// Each entry is an array: 0 and 1 hold the position, 2 and 3 one handle, 4 and 5 the opposite one.
// A mask index out of range gives an empty array.
QJsonArray maskPoints(WindowFixture& f, const QString& id, int index = 0)
{
    return clipOf(f, id)["masks"].toArray().at(index).toObject()["points"].toArray();
}

} // namespace

// Each test opens its own window on a small project and shares only the generated movie with the
// others. Actions go in through clicks, drags, keys or the QML objects' own properties and
// functions; results are read back from the clip's JSON as well as from the view, so a control
// that changes only its own display fails. The QML warning check stands last in each test to cover
// all that ran before it.
class AnimationViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void parentingPanel();
    void expressionDialog();
    void timeRemapDialog();
    void timeRemapHoldOfAShortClip();
    void maskPanel();
    void maskEditor();

private:
    bool openWith(WindowFixture& f, const QJsonArray& clips, const QString& selected, int page);
    // Where a content-box point of the selected clip's layer lies in the window.
    QPoint maskPoint(WindowFixture& f, double x, double y);

    // Holds the movie on disk for as long as the test object lives; the path in movie is good only
    // that long.
    QTemporaryDir media;
    QString movie;
};

// Qt Test runs this once before the tests and skips them all if it fails, so a missing ffmpeg
// shows up here and not as a string of odd failures later.
void AnimationViewsTest::initTestCase()
{
    QVERIFY(media.isValid());
    movie = windowtest::makeVideoWithSound(media.filePath("camera.mp4"));
    QVERIFY2(!movie.isEmpty(), "ffmpeg could not make the test video");
}

// Runs before each test. Settings and recovery data outlive a window, so without this one test's
// leftovers could change how the next window starts.
void AnimationViewsTest::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

// The window has to show before the project opens, and the clip has to exist before it can be
// selected. The movie is listed under the id "asset" in each project, also where only shapes are
// used. Callers wrap this in QVERIFY, as nothing after a failed open would make sense.
bool AnimationViewsTest::openWith(WindowFixture& f, const QJsonArray& clips, const QString& selected, int page)
{
    if (!f.show())
        return false;
    if (!f.open(WindowFixture::document(clips, {windowtest::videoAsset("asset", movie, 64, 36, 4, true)})))
        return false;
    f.project().select(selected);
    f.item("inspector")->setProperty("page", page);
    f.settle();
    return true;
}

QPoint AnimationViewsTest::maskPoint(WindowFixture& f, double x, double y)
{
    QQuickItem* editor = f.item("maskEditor");
    QVariant local;
    // The editor's own conversion is used, so the point follows whatever size and place the
    // monitor has. Rounding to whole pixels is why checks on dragged points allow 0.02.
    QMetaObject::invokeMethod(editor, "toScreen", Q_RETURN_ARG(QVariant, local), Q_ARG(QVariant, x), Q_ARG(QVariant, y));
    return editor->mapToScene(local.toPointF()).toPoint();
}

void AnimationViewsTest::parentingPanel()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "p", 1, {{"name", "親の図形"}}), shape(f, "c", 2)}, "c", 0));
    QQuickItem* choice = control(f, "parentLayerChoice");
    QVERIFY(choice);
    QCOMPARE(choice->property("displayText").toString(), QString("親なし — レイヤーを選択"));
    QVERIFY(!control(f, "clearParentBinding")->isEnabled());

    // The entry is picked by its visible name, while the clip stores the id "p"; the two differ so
    // that a mix-up would show.
    QVERIFY(f.chooseEntry(choice, "親の図形"));
    QTRY_COMPARE(clipOf(f, "c")["parentBinding"].toObject()["clipId"].toString(), QString("p"));
    QTRY_COMPARE(choice->property("displayText").toString(), QString("親の図形"));
    QVERIFY(control(f, "clearParentBinding")->isEnabled());

    f.reveal(control(f, "clearParentBinding"));
    f.click(control(f, "clearParentBinding"));
    QTRY_VERIFY(!clipOf(f, "c").contains("parentBinding"));

    f.reveal(control(f, "addParentController"));
    f.click(control(f, "addParentController"));
    // The new controller becomes the selected clip, so from here on the inspector no longer shows
    // "c".
    QTRY_COMPARE(f.session().selectedClip()["type"].toString(), QString("controller"));
    VERIFY_NO_QML_WARNINGS(f);
}

void AnimationViewsTest::expressionDialog()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "s", 0)}, "s", 0));
    QObject* dialog = f.object("expressionDialog");
    QMetaObject::invokeMethod(dialog, "showForSelection");
    // opened turns true only once the dialog has finished opening, so its items can be clicked
    // from here on.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* source = inside(dialog, "expressionSource");
    QQuickItem* feedback = inside(dialog, "expressionFeedback");
    QQuickItem* bake = inside(dialog, "expressionBake");
    QVERIFY(source && feedback && bake);
    // Baking works on an expression the clip already has, so the button stays off until one is
    // applied.
    QVERIFY(!bake->isEnabled());

    // A preset fills in the expression and also switches to the parameter it is meant for.
    press(f, inside(dialog, "presetRotate"));
    QCOMPARE(source->property("text").toString(), QString("value + time * 90"));
    QCOMPARE(dialog->property("parameter").toString(), QString("rotation"));
    press(f, inside(dialog, "presetFadeIn"));
    QCOMPARE(dialog->property("parameter").toString(), QString("opacity"));
    press(f, inside(dialog, "presetSway"));
    QCOMPARE(dialog->property("parameter").toString(), QString("x"));
    QCOMPARE(source->property("text").toString(), QString("value + sin(time * 2 * pi) * 100"));

    press(f, inside(dialog, "expressionCheck"));
    // At time 0 the sine is 0, which leaves the value of x, 0. A check only evaluates the draft:
    // the clip is unchanged and baking stays off.
    QCOMPARE(feedback->property("text").toString(), QString("現在の結果：0.000"));
    QVERIFY(!bake->isEnabled());

    press(f, inside(dialog, "expressionApply"));
    QTRY_COMPARE(clipOf(f, "s")["expressions"].toObject()["x"].toString(), QString("value + sin(time * 2 * pi) * 100"));
    QTRY_VERIFY(bake->isEnabled());

    // A draft that differs from the applied expression turns baking off again, since baking would
    // not use the text on show.
    source->setProperty("text", "value +");
    QVERIFY(!bake->isEnabled());
    press(f, inside(dialog, "expressionCheck"));
    QVERIFY(!feedback->property("text").toString().isEmpty());
    QVERIFY(!feedback->property("text").toString().startsWith("現在の結果"));

    // The opacity limit shows as such.
    QVERIFY(QMetaObject::invokeMethod(dialog, "choose", Q_ARG(QVariant, QVariant("opacity"))));
    // 1.5 is above the range of opacity, so the result shows 1.000 together with the note on the
    // limit.
    source->setProperty("text", "1.5");
    press(f, inside(dialog, "expressionCheck"));
    QCOMPARE(feedback->property("text").toString(), QString("現在の結果：1.000（設定範囲内に制限）"));

    QVERIFY(QMetaObject::invokeMethod(dialog, "choose", Q_ARG(QVariant, QVariant("x"))));
    // The draft for opacity was checked but not applied. Back on x, the refresh loads the
    // expression stored in the clip.
    QVERIFY(QMetaObject::invokeMethod(dialog, "refresh"));
    QCOMPARE(source->property("text").toString(), QString("value + sin(time * 2 * pi) * 100"));
    press(f, bake);
    QTRY_VERIFY(!clipOf(f, "s").contains("expressions"));
    // Baking writes one key for each of the clip's 60 frames and removes the expression, which
    // also empties the text field.
    QCOMPARE(clipOf(f, "s")["keyframes"].toObject()["x"].toArray().size(), 60);
    QCOMPARE(source->property("text").toString(), QString());

    // x now has keyframes, and an expression can still be applied on top. Clearing drops it
    // without baking.
    source->setProperty("text", "value * 2");
    press(f, inside(dialog, "expressionApply"));
    QTRY_VERIFY(clipOf(f, "s").contains("expressions"));
    press(f, inside(dialog, "expressionClear"));
    QTRY_VERIFY(!clipOf(f, "s").contains("expressions"));
    QCOMPARE(source->property("text").toString(), QString());
    QMetaObject::invokeMethod(dialog, "close");
    VERIFY_NO_QML_WARNINGS(f);
}

void AnimationViewsTest::timeRemapDialog()
{
    WindowFixture f;
    QVERIFY(openWith(f, {f.clip("video", {{"id", "v"}, {"assetId", "asset"}, {"track", 0}, {"start", 0}, {"duration", 60}})},
                     "v", 0));
    QObject* dialog = f.object("timeRemapDialog");
    QMetaObject::invokeMethod(dialog, "showForSelection");
    QTRY_VERIFY(dialog->property("opened").toBool());
    f.settle();
    // A clip without a curve starts with two points, its two ends, and has nothing to clear yet.
    QCOMPARE(dialog->property("points").toList().size(), 2);
    QVERIFY(!inside(dialog, "remapClear")->isEnabled());
    QQuickItem* feedback = inside(dialog, "remapFeedback");
    QCOMPARE(feedback->property("text").toString(),
             QString("変更は「適用」で確定します。解除すると元の速度・素材開始位置に戻ります。"));

    // The first point dragged up to second 1.5 of the 4 s file.
    QQuickItem* graph = inside(dialog, "remapGraph");
    f.reveal(graph);
    // The plot sits 12 pixels inside the graph on each side, so frames spread over w - 24 and
    // seconds over h - 24, with second 0 at the bottom.
    const double w = graph->width();
    const double h = graph->height();
    const QPoint start = graph->mapToScene(QPointF(12, h - 12)).toPoint();
    // The drag also goes a tenth of the width to the right, 6 of 60 frames. The end point has to
    // ignore that and stay at frame 0, while its second follows the mouse to 1.5.
    const QPoint higher = graph->mapToScene(QPointF(12 + (w - 24) * 0.1, h - 12 - 1.5 / 4 * (h - 24))).toPoint();
    f.drag(start, higher);
    const QVariantList dragged = dialog->property("points").toList();
    QCOMPARE(dragged.first().toMap()["frame"].toInt(), 0);
    QVERIFY2(qAbs(dragged.first().toMap()["seconds"].toDouble() - 1.5) < 0.05,
             qPrintable(QString::number(dragged.first().toMap()["seconds"].toDouble())));
    QVERIFY(feedback->property("text").toString().startsWith("現在位置の素材時刻："));

    // At the playhead (frame 0, limited to 1), then in the widest gap.
    press(f, inside(dialog, "remapAddPoint"));
    QCOMPARE(dialog->property("points").toList().at(1).toMap()["frame"].toInt(), 1);
    press(f, inside(dialog, "remapAddPoint"));
    // The points are now 0, 1 and 60. The place at the playhead is taken, so the new point goes
    // into the middle of the gap from 1 to 60: 30.5, rounded to 31.
    QCOMPARE(dialog->property("points").toList().at(2).toMap()["frame"].toInt(), 31);
    QTRY_VERIFY(inside(dialog, "remapRow3"));

    press(f, inside(dialog, "remapReverse"));
    QVariantList reversed = dialog->property("points").toList();
    QCOMPARE(reversed.first().toMap()["frame"].toInt(), 0);
    // Reversing mirrors the points in time: the first takes the last one's second, and frame 31
    // becomes 60 - 31 = 29. Adding points did not touch the last one, so the list read after the
    // drag still serves for comparison.
    QVERIFY(qAbs(reversed.first().toMap()["seconds"].toDouble() - dragged.last().toMap()["seconds"].toDouble()) < 1e-9);
    QCOMPARE(reversed.at(1).toMap()["frame"].toInt(), 29);

    // A row's fields replace its point; inner rows can be removed.
    QQuickItem* row = inside(dialog, "remapRow1");
    QQuickItem* frameField = StudioTest::findItem(row, "remapFrame");
    QMetaObject::invokeMethod(frameField, "forceActiveFocus");
    frameField->setProperty("text", "20");
    // Setting the text from code does not count as editing, so the signal that hands the field's
    // value to the dialog is sent by hand.
    QMetaObject::invokeMethod(frameField, "editingFinished");
    QCOMPARE(dialog->property("points").toList().at(1).toMap()["frame"].toInt(), 20);
    QQuickItem* secondsField = StudioTest::findItem(inside(dialog, "remapRow0"), "remapSeconds");
    secondsField->setProperty("text", "2.000000000");
    QMetaObject::invokeMethod(secondsField, "editingFinished");
    QCOMPARE(dialog->property("points").toList().at(0).toMap()["seconds"].toDouble(), 2.0);
    // The curve needs its point at frame 0, so the first row offers no remove button.
    QVERIFY(!StudioTest::findItem(inside(dialog, "remapRow0"), "remapRemove")->isVisible());
    QQuickItem* remove = StudioTest::findItem(inside(dialog, "remapRow1"), "remapRemove");
    press(f, remove);
    QCOMPARE(dialog->property("points").toList().size(), 3);

    press(f, inside(dialog, "remapHold"));
    const QVariantList held = dialog->property("points").toList();
    // A hold replaces the three remaining points with two at the same second, which is a speed of
    // 0.
    QCOMPARE(held.size(), 2);
    QCOMPARE(held.at(0).toMap()["seconds"], held.at(1).toMap()["seconds"]);

    press(f, inside(dialog, "remapApply"));
    // Up to here the edits lived in the dialog; applying them writes the curve to the clip and
    // makes it clearable.
    QTRY_VERIFY(clipOf(f, "v").contains("timeRemap"));
    QTRY_VERIFY(inside(dialog, "remapClear")->isEnabled());
    press(f, inside(dialog, "remapClear"));
    QTRY_VERIFY(!clipOf(f, "v").contains("timeRemap"));
    QMetaObject::invokeMethod(dialog, "close");
    VERIFY_NO_QML_WARNINGS(f);
}

// A hold keeps the source second at the playhead, however few frames the clip has.
void AnimationViewsTest::timeRemapHoldOfAShortClip()
{
    WindowFixture f;
    QVERIFY(openWith(f,
                     {f.clip("video", {{"id", "v"}, {"assetId", "asset"}, {"track", 0}, {"start", 0}, {"duration", 2},
                                       {"sourceIn", 3.0}})},
                     "v", 0));
    QObject* dialog = f.object("timeRemapDialog");
    QMetaObject::invokeMethod(dialog, "showForSelection");
    QTRY_VERIFY(dialog->property("opened").toBool());
    f.settle();
    press(f, inside(dialog, "remapHold"));
    const QVariantList held = dialog->property("points").toList();
    QCOMPARE(held.size(), 2);
    // The source starts at second 3, and with only two frames being even one frame off would show
    // as a different second.
    QCOMPARE(held.at(0).toMap()["seconds"].toDouble(), 3.0);
    QCOMPARE(held.at(1).toMap()["seconds"].toDouble(), 3.0);
    QMetaObject::invokeMethod(dialog, "close");
    VERIFY_NO_QML_WARNINGS(f);
}

void AnimationViewsTest::maskPanel()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "s", 0)}, "s", 1));
    QQuickItem* panel = control(f, "maskPanel");
    QVERIFY(panel);
    // There is no mask to edit yet. Adding the first one turns editing on by itself.
    QVERIFY(!control(f, "maskEditingBox")->isEnabled());

    f.reveal(control(f, "addRectMask"));
    f.click(control(f, "addRectMask"));
    QTRY_COMPARE(clipOf(f, "s")["masks"].toArray().size(), 1);
    QVERIFY(panel->property("editing").toBool());
    f.reveal(control(f, "addEllipseMask"));
    f.click(control(f, "addEllipseMask"));
    QTRY_COMPARE(clipOf(f, "s")["masks"].toArray().size(), 2);
    // The newest mask becomes the chosen one, here index 1.
    QCOMPARE(panel->property("maskIndex").toInt(), 1);

    // The row is built after the clip has changed, so it is waited for before its controls are
    // used.
    QTRY_VERIFY(control(f, "maskRow1"));
    QQuickItem* row = control(f, "maskRow1");
    QVERIFY(f.chooseEntry(StudioTest::findItem(row, "maskMode"), "切り抜き"));
    // The list shows a translated label; the clip stores the plain word "subtract".
    QTRY_COMPARE(clipOf(f, "s")["masks"].toArray().at(1).toObject()["mode"].toString(), QString("subtract"));

    f.reveal(StudioTest::findItem(row, "maskKey"));
    f.click(StudioTest::findItem(row, "maskKey"));
    QTRY_COMPARE(clipOf(f, "s")["masks"].toArray().at(1).toObject()["keys"].toArray().size(), 1);
    // The title counts the mask's keys. The row is looked up again here, so the check also holds
    // if the list has rebuilt its rows.
    QTRY_COMPARE(StudioTest::findItem(control(f, "maskRow1"), "maskTitle")->property("text").toString(),
                 QString("マスク 2  ◆1"));

    QVERIFY(control(f, "param_maskFeather")->isVisible());
    f.reveal(control(f, "maskInvertBox"));
    f.click(control(f, "maskInvertBox"));
    QTRY_COMPARE(clipOf(f, "s")["maskInvert"].toBool(), true);
    // Without analysed motion the tracking box offers only its first entry.
    QVERIFY(control(f, "maskTrackHint")->isVisible());
    QCOMPARE(control(f, "maskTrackChoice")->property("currentText").toString(), QString("追従しない"));

    f.reveal(StudioTest::findItem(control(f, "maskRow0"), "maskChoose"));
    f.click(StudioTest::findItem(control(f, "maskRow0"), "maskChoose"));
    QCOMPARE(panel->property("maskIndex").toInt(), 0);
    // Choosing row 0 moved the index there. It is put back on 1 so that the removal below hits the
    // chosen mask, and the index then has to fall back to 0, the only mask left.
    f.item("inspector")->setProperty("maskIndex", 1);
    f.reveal(StudioTest::findItem(control(f, "maskRow1"), "maskRemove"));
    f.click(StudioTest::findItem(control(f, "maskRow1"), "maskRemove"));
    QTRY_COMPARE(clipOf(f, "s")["masks"].toArray().size(), 1);
    QTRY_COMPARE(panel->property("maskIndex").toInt(), 0);

    f.reveal(control(f, "maskPenButton"));
    f.click(control(f, "maskPenButton"));
    QVERIFY(panel->property("pen").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void AnimationViewsTest::maskEditor()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "s", 0)}, "s", 1));
    // Adding the mask through the project bypasses the panel, so the index and the editing state
    // that a click there would set are set by hand.
    QVERIFY(f.project().addMask("s", "rect"));
    QQuickItem* inspector = f.item("inspector");
    inspector->setProperty("maskIndex", 0);
    inspector->setProperty("maskEditing", true);
    QQuickItem* editor = f.item("maskEditor");
    QTRY_VERIFY(editor->isVisible());
    QTRY_COMPARE(editor->property("shape").toList().size(), 4);
    // At a scale of exactly 1, a missing conversion between screen and editor units would go
    // unnoticed by the drags below.
    QVERIFY(qAbs(editor->property("uiScale").toDouble() - 1) > 0.01);

    // A point dragged: the whole list reaches the clip.
    const QPoint from = maskPoint(f, 0.2, 0.2);
    const QPoint to = maskPoint(f, 0.3, 0.25);
    f.drag(from, to);
    QTRY_VERIFY(qAbs(maskPoints(f, "s")[0].toArray()[0].toDouble() - 0.3) < 0.02);
    // Both coordinates arrive in the same edit, so once the first has changed the second needs no
    // retry.
    QVERIFY(qAbs(maskPoints(f, "s")[0].toArray()[1].toDouble() - 0.25) < 0.02);

    // With Alt the handles come out symmetric.
    const QPoint corner = maskPoint(f, 0.8, 0.8);
    f.drag(corner, maskPoint(f, 0.9, 0.85), Qt::AltModifier);
    QTRY_VERIFY(maskPoints(f, "s")[2].toArray()[4].toDouble() > 0.05);
    const QJsonArray handled = maskPoints(f, "s")[2].toArray();
    // Dragging with Alt pulls handles out of the point: one follows the mouse, the other is its
    // exact negative, and the point itself stays at 0.8.
    QCOMPARE(handled[2].toDouble(), -handled[4].toDouble());
    QCOMPARE(handled[3].toDouble(), -handled[5].toDouble());
    QCOMPARE(handled[0].toDouble(), 0.8);

    // A refused drag (a locked track) snaps back.
    QJsonObject comp = f.session().composition();
    QJsonArray tracks = comp["tracks"].toArray();
    QJsonObject track = tracks[0].toObject();
    track["locked"] = true;
    // Qt's JSON values are copies, so the changed track has to go back into the list, the list
    // into the composition and the composition into the session.
    tracks[0] = track;
    comp["tracks"] = tracks;
    fixtures::storeComposition(f.session(), comp);
    const QJsonArray before = maskPoints(f, "s");
    f.drag(maskPoint(f, 0.8, 0.2), maskPoint(f, 0.7, 0.3));
    QCOMPARE(maskPoints(f, "s"), before);
    // The clip being unchanged is not enough: the editor also has to end the drag and show the
    // point at its stored place, 0.8, again.
    QCOMPARE(editor->property("dragIndex").toInt(), -1);
    QCOMPARE(editor->property("shown").toList().at(1).toList().at(0).toDouble(), 0.8);
    // The copy was taken after the drags above and the refused one changed nothing, so storing it
    // again loses no edit. An edit in between would be overwritten.
    track["locked"] = false;
    tracks[0] = track;
    comp["tracks"] = tracks;
    fixtures::storeComposition(f.session(), comp);

    // The pen: two points and Return keep drawing, a third and Return add the path.
    inspector->setProperty("maskPen", true);
    // Return and Esc go to the item with the keyboard focus, so the editor must have it before the
    // first key.
    QTRY_VERIFY(editor->hasActiveFocus());
    QTest::mouseClick(f.window, Qt::LeftButton, {}, maskPoint(f, 0.4, 0.4));
    QTest::mouseClick(f.window, Qt::LeftButton, {}, maskPoint(f, 0.6, 0.4));
    f.key(Qt::Key_Return);
    QCOMPARE(f.project().messageText(), QString("マスクには3点以上が必要です"));
    // The refused Return keeps both points, so one more click is enough to complete the path.
    QVERIFY(editor->property("pen").toBool());
    QTest::mouseClick(f.window, Qt::LeftButton, {}, maskPoint(f, 0.5, 0.6));
    f.key(Qt::Key_Return);
    QTRY_COMPARE(clipOf(f, "s")["masks"].toArray().size(), 2);
    // The finished path is added as a second mask and chosen, and the pen switches itself off.
    QCOMPARE(inspector->property("maskIndex").toInt(), 1);
    QVERIFY(!inspector->property("maskPen").toBool());
    QVERIFY(qAbs(maskPoints(f, "s", 1)[2].toArray()[1].toDouble() - 0.6) < 0.02);

    // Esc drops the pen path.
    inspector->setProperty("maskPen", true);
    QTRY_VERIFY(editor->hasActiveFocus());
    QTest::mouseClick(f.window, Qt::LeftButton, {}, maskPoint(f, 0.3, 0.3));
    f.key(Qt::Key_Escape);
    QTRY_VERIFY(!inspector->property("maskPen").toBool());
    // The count is still two: the path that was begun has not become a mask.
    QCOMPARE(clipOf(f, "s")["masks"].toArray().size(), 2);
    VERIFY_NO_QML_WARNINGS(f);
}

// These tests show real windows, so unlike a guiless test they need a full application object and
// a display.
QTEST_MAIN(AnimationViewsTest)
#include "tst_animationviews.moc"
