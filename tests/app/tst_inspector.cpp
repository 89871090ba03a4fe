// The clip inspector in the real main window over projects of generated
// media: its text bindings, parameter rows, the fields and menus of each page,
// the transition lengths and the key graph, driven by mouse and keys.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "common/sessionfixture.h"
#include "project/projectfixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// Looks the clip up in the session again on each call. The result is a JSON value, so a test that
// edits the project must call this again to see the change; an object kept from before still holds
// the old state.
QJsonObject clipOf(WindowFixture& f, const QString& id)
{
    return fixtures::clipById(f.session(), id);
}

double param(WindowFixture& f, const QString& id, const QString& name)
{
    return clipOf(f, id)["params"].toObject()[name].toDouble();
}

// Merges the given parameters over those the clip already has: names in both take the new value,
// and the others stay. The clip is taken by value, so the caller's own object is not changed.
QJsonObject withParams(QJsonObject clip, const QJsonObject& params)
{
    QJsonObject all = clip["params"].toObject();
    for (auto it = params.begin(); it != params.end(); ++it)
        all[it.key()] = it.value();
    // toObject() returned a copy, so the merged set has to be put back or the clip would keep its
    // old parameters.
    clip["params"] = all;
    return clip;
}

// The id doubles as the clip's name, which lets a test compare the name field with the id it
// passed in.
QJsonObject shape(const WindowFixture& f, const QString& id, int track, int start, int duration)
{
    return f.clip("shape", {{"id", id}, {"name", id}, {"track", track}, {"start", start}, {"duration", duration}});
}

// A control of the inspector by object name, inside the inspector only.
QQuickItem* control(WindowFixture& f, const QString& name)
{
    return StudioTest::findItem(f.item("inspector"), name);
}

// A child of a parameter row.
QQuickItem* rowPart(WindowFixture& f, const QString& row, const QString& part)
{
    // The search goes in two steps because the rows share part names such as paramField and
    // paramSlider; the row's own name picks the right one. A row that is not found gives a null
    // pointer, so callers can check the result.
    QQuickItem* item = control(f, row);
    return item ? StudioTest::findItem(item, part) : nullptr;
}

// Types into a text field and finishes it with Return.
void typeInto(WindowFixture& f, QQuickItem* field, const QString& text)
{
    f.reveal(field);
    // The click gives the field the focus, which the key events after it depend on. Selecting
    // everything first makes the typed text replace the old content instead of joining it, and
    // Return then ends the edit so that the value is sent to the project.
    f.click(field);
    QTest::keyClick(f.window, Qt::Key_A, Qt::ControlModifier);
    f.typeText(text);
    QTest::keyClick(f.window, Qt::Key_Return);
}

} // namespace

// Every test builds its own WindowFixture and loads its own project, so clips, selection and undo
// history do not pass from one test to the next. Only the generated movie and its folder are
// shared. Most write checks pair a stored value with the undo history: after one undo nothing may
// be left, which proves that the action made a single step.
class InspectorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before all tests, and init() before each test function and again
    // before each row of a data-driven one.
    void initTestCase();
    void init();

    void nameGoesToTheClipItWasTypedFor();
    void typingSurvivesProjectChanges();
    void typedLetterSplitsNothing();
    void sliderClickWritesNothing();
    void unchangedFieldWritesNothing();
    // The _data suffix is what ties this table to fieldsWrite(): Qt Test runs the table first and
    // then calls the test once for each row. Renaming one without the other breaks the link.
    void fieldsWrite_data();
    void fieldsWrite();
    void choicesWrite_data();
    void choicesWrite();
    void transitionLengths();
    void textAnimationMenus();
    void keyGraphDrags();
    void keyGraphWithoutKeys();
    void keyRows();
    void templateRemoveButton();
    void pageEntriesCallTheProject();
    void colourDialogWrites();

private:
    bool openWith(WindowFixture& f, const QJsonArray& clips, int page = 0);

    // Owns the folder of the generated media and deletes it when the test object goes away. The
    // movie path below points into it, so the two must live equally long.
    QTemporaryDir media;
    QString movie;
};

void InspectorTest::initTestCase()
{
    QVERIFY(media.isValid());
    movie = windowtest::makeVideoWithSound(media.filePath("camera.mp4"));
    // A failure here makes Qt Test skip all the test functions, so none of them runs against a
    // project whose movie is missing.
    QVERIFY2(!movie.isEmpty(), "ffmpeg could not make the test video");
}

void InspectorTest::init()
{
    // Clears the stored settings so that choices kept by an earlier test or run cannot change what
    // the next window shows. The sync() call writes the cleared state out at once instead of at
    // some later time.
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

// Shows the window, loads the clips, selects the first one and turns the inspector to the given
// page. The movie is always registered as "asset", even when no clip uses it, so video clips only
// need to name that id. The result is false when the window or the project does not open, so
// callers wrap the call in QVERIFY.
bool InspectorTest::openWith(WindowFixture& f, const QJsonArray& clips, int page)
{
    if (!f.show())
        return false;
    if (!f.open(WindowFixture::document(clips, {windowtest::videoAsset("asset", movie, 64, 36, 4, true)})))
        return false;
    // An empty list has no first element to read, so the selection is left alone in that case.
    if (!clips.isEmpty())
        f.project().select(clips.first()["id"].toString());
    // The page is set after the selection, and the window then settles, so that the controls a
    // test looks up belong to the chosen clip and page.
    f.item("inspector")->setProperty("page", page);
    f.settle();
    return true;
}

// Clicking another clip takes the focus from the field and changes the selection in a single
// action. The pending text must still reach the clip that was selected while it was typed,
// whichever of the two effects comes first.
void InspectorTest::nameGoesToTheClipItWasTypedFor()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60), shape(f, "b", 0, 100, 60)}));
    QQuickItem* name = control(f, "nameField");
    QCOMPARE(name->property("text").toString(), QString("a"));

    f.click(name);
    QTest::keyClick(f.window, Qt::Key_A, Qt::ControlModifier);
    f.typeText("Opening");
    // Typing alone does not touch the project; the old name stays until the edit ends.
    QCOMPARE(clipOf(f, "a")["name"].toString(), QString("a"));
    // Another clip clicked in the timeline: the name goes to the first one.
    QQuickItem* b = f.item("clip_b");
    f.click(b);
    QTRY_COMPARE(clipOf(f, "a")["name"].toString(), QString("Opening"));
    QCOMPARE(clipOf(f, "b")["name"].toString(), QString("b"));
    QCOMPARE(f.project().selectedIdText(), QString("b"));
    // The field must also drop the text typed for the first clip and show the name of the new
    // selection.
    QCOMPARE(name->property("text").toString(), QString("b"));

    // Nothing selected: the field empties and takes nothing.
    f.project().select("");
    QCOMPARE(name->property("text").toString(), QString());
    QVERIFY(!name->isEnabled());
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::typingSurvivesProjectChanges()
{
    WindowFixture f;
    QVERIFY(openWith(f, {f.clip("text", {{"id", "t"}, {"text", "字幕"}, {"track", 2}, {"start", 0}, {"duration", 60}})}, 2));
    QQuickItem* area = control(f, "textArea");
    QCOMPARE(area->property("text").toString(), QString("字幕"));
    f.reveal(area);
    f.click(area);
    QTRY_VERIFY(area->hasActiveFocus());
    // Ctrl+End puts the cursor behind the existing text wherever the click landed, so the typed
    // part is appended.
    QTest::keyClick(f.window, Qt::Key_End, Qt::ControlModifier);
    f.typeText(" more");

    // A change of the project meanwhile leaves the typed text alone.
    f.project().setTrackFlag(3, "muted", true);
    // At this point the area and the project differ on purpose: the area holds the unfinished text
    // and the project still has the old one. An area that reloaded on each project change would
    // lose the typed part here.
    QCOMPARE(area->property("text").toString(), QString("字幕 more"));
    QCOMPARE(clipOf(f, "t")["text"].toString(), QString("字幕"));

    // Leaving the area writes it once.
    f.click(control(f, "nameField"));
    QTRY_COMPARE(clipOf(f, "t")["text"].toString(), QString("字幕 more"));
    QCOMPARE(area->property("text").toString(), QString("字幕 more"));
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::typedLetterSplitsNothing()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60)}));
    // Frame 30 lies inside the clip's frames 0 to 59, so a split at the playhead would be possible
    // and would show up as a second clip.
    f.project().setFrame(30);
    f.click(control(f, "nameField"));
    // The key is sent only once the window knows that a field is being edited, since this state is
    // what keeps its shortcuts away.
    QTRY_VERIFY(f.eval("window.typing").toBool());
    QTest::keyClick(f.window, Qt::Key_End);
    f.key(Qt::Key_S);
    QCOMPARE(control(f, "nameField")->property("text").toString(), QString("as"));
    QCOMPARE(f.session().composition()["clips"].toArray().size(), 1);
    // The letter is still an unfinished edit in the field, so there must be no undo step, neither
    // for a split nor for a new name.
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

// The scale of 5 lies beyond the slider, whose handle stops at its end of 3 while the field shows
// the true 5.00. Writing the handle's position on a plain click would silently cut the value from
// 5 to 3.
void InspectorTest::sliderClickWritesNothing()
{
    WindowFixture f;
    QVERIFY(openWith(f, {withParams(shape(f, "a", 1, 0, 60), {{"scale", 5}})}));
    QQuickItem* slider = rowPart(f, "param_scale", "paramSlider");
    QQuickItem* field = rowPart(f, "param_scale", "paramField");
    QCOMPARE(field->property("text").toString(), QString("5.00"));
    QCOMPARE(slider->property("value").toDouble(), 3.0);

    // A plain click keeps a value beyond the slider's end.
    f.reveal(slider);
    f.click(slider);
    QCOMPARE(param(f, "a", "scale"), 5.0);
    QVERIFY(!f.project().canUndo());
    QCOMPARE(slider->property("value").toDouble(), 3.0);

    // A drag writes once, on release.
    const QPoint from = slider->mapToScene(QPointF(slider->width() * 0.3, slider->height() / 2)).toPoint();
    // The last argument leaves the button pressed, so the value can be checked in the middle of
    // the drag. The pointer goes from 30% to about 50% of the width, and the release is sent
    // separately below.
    f.drag(from, from + QPoint(int(slider->width() * 0.2), 0), {}, false);
    QCOMPARE(param(f, "a", "scale"), 5.0);
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, from + QPoint(int(slider->width() * 0.2), 0));
    // The release point is near the middle of the slider, so the written value has to be below the
    // slider's end of 3.
    QVERIFY(param(f, "a", "scale") < 3.0);
    // One undo empties the history, so the moves during the drag made no steps of their own.
    f.project().undo();
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::unchangedFieldWritesNothing()
{
    WindowFixture f;
    QJsonObject clip = shape(f, "a", 1, 0, 60);
    // The second value is chosen so that the field has to round. At frame 10 the opacity is 1 -
    // 0.667 * 10 / 30 = 0.7777, shown as 0.78. If leaving the field wrote its text back, 0.78
    // would be stored as a third key.
    clip["keyframes"] = QJsonObject{{"opacity", QJsonArray{QJsonObject{{"frame", 0}, {"value", 1}, {"easing", "linear"}},
                                                           QJsonObject{{"frame", 30}, {"value", 0.333}, {"easing", "linear"}}}}};
    QVERIFY(openWith(f, {clip}));
    f.project().setFrame(10);
    QQuickItem* field = rowPart(f, "param_opacity", "paramField");
    QCOMPARE(field->property("text").toString(), QString::number(1 - (1 - 0.333) * 10 / 30, 'f', 2));

    // Tabbing through writes neither a rounded value nor a key.
    f.reveal(field);
    f.click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(f.window, Qt::Key_Tab);
    QTRY_VERIFY(!field->hasActiveFocus());
    QVERIFY(!f.project().canUndo());
    QCOMPARE(clipOf(f, "a")["keyframes"].toObject()["opacity"].toArray().size(), 2);

    // A typed number writes the key at the playhead.
    typeInto(f, field, "0.25");
    const QJsonArray keys = clipOf(f, "a")["keyframes"].toObject()["opacity"].toArray();
    // The new key takes its place by frame, between those at 0 and 30, which is why it is read at
    // index 1.
    QCOMPARE(keys.size(), 3);
    QCOMPARE(keys[1].toObject()["frame"].toInt(), 10);
    QCOMPARE(keys[1].toObject()["value"].toDouble(), 0.25);
    QCOMPARE(field->property("text").toString(), QString("0.25"));
    VERIFY_NO_QML_WARNINGS(f);
}

// A field given as "row|part" is a part of a parameter row, and a plain name is a control of its
// own. A key starting with "params." is looked up among the clip's parameters, any other directly
// on the clip.
void InspectorTest::fieldsWrite_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");

    // setParam through parameter rows, setClipProperty through bound text.
    QTest::newRow("position x") << "shape" << 0 << "param_x|paramField" << "120" << "params.x" << QVariant(120.0);
    QTest::newRow("rotation") << "shape" << 0 << "param_rotation|paramField" << "-45" << "params.rotation" << QVariant(-45.0);
    QTest::newRow("low band") << "video" << 0 << "param_eqLow|paramField" << "-6" << "params.eqLow" << QVariant(-6.0);
    QTest::newRow("exposure") << "video" << 1 << "param_exposure|paramField" << "0.5" << "params.exposure" << QVariant(0.5);
    QTest::newRow("blur") << "shape" << 1 << "param_blur|paramField" << "12.5" << "params.blur" << QVariant(12.5);
    QTest::newRow("font size") << "text" << 2 << "param_fontSize|paramField" << "48" << "params.fontSize" << QVariant(48.0);
    QTest::newRow("corner radius") << "shape" << 2 << "param_radius|paramField" << "40" << "params.radius" << QVariant(40.0);
    QTest::newRow("font") << "text" << 2 << "fontField" << "Noto Serif" << "font" << QVariant("Noto Serif");
    QTest::newRow("name") << "shape" << 0 << "nameField" << "Title card" << "name" << QVariant("Title card");
    QTest::newRow("shape width") << "shape" << 2 << "shapeWidthBox" << "640" << "shapeWidth" << QVariant(640);
}

void InspectorTest::fieldsWrite()
{
    QFETCH(QString, type);
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);

    WindowFixture f;
    const QJsonObject clip = type == "video" ? f.clip("video", {{"id", "c"}, {"assetId", "asset"}, {"track", 1}, {"start", 0},
                                                                {"duration", 60}})
                           : type == "text" ? f.clip("text", {{"id", "c"}, {"track", 2}, {"start", 0}, {"duration", 60}})
                                            : shape(f, "c", 1, 0, 60);
    QVERIFY(openWith(f, {clip}, page));
    const QStringList path = field.split('|');
    // "param_x|paramField" splits into two names and is searched within its row; "nameField" gives
    // one name and is searched in the whole inspector.
    QQuickItem* input = path.size() == 2 ? rowPart(f, path[0], path[1]) : control(f, path[0]);
    QVERIFY2(input, qPrintable(field));
    // A spin box takes its typing through its content item, so the text goes to that inner input.
    // The check by class name avoids including a private Qt Quick header.
    if (input->inherits("QQuickSpinBox"))
        input = qvariant_cast<QQuickItem*>(input->property("contentItem"));
    typeInto(f, input, typed);

    const QJsonObject written = clipOf(f, "c");
    // mid(7) cuts off the seven characters of "params.", so "params.eqLow" is read as "eqLow" from
    // the parameters.
    const QVariant value = key.startsWith("params.") ? written["params"].toObject()[key.mid(7)].toVariant()
                                                     : written[key].toVariant();
    QCOMPARE(value, stored);
    // Undoing once must leave the history empty: the finished edit counts as one step, even though
    // Return and a loss of focus can both end it.
    f.project().undo();
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

// The entry column holds the label shown in the menu and the stored column the value the project
// keeps, which may be a word, a number or an index. A changed label needs a change here even when
// the stored value stays.
void InspectorTest::choicesWrite_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("blend mode") << "shape" << 0 << "blendModeChoice" << "乗算" << "blendMode" << QVariant("multiply");
    QTest::newRow("speed") << "video" << 0 << "speedChoice" << "2 ×" << "speed" << QVariant(2.0);
    QTest::newRow("mask") << "shape" << 1 << "maskChoice" << "円形" << "params.mask" << QVariant(1.0);
    QTest::newRow("alignment") << "text" << 2 << "alignChoice" << "右揃え" << "textAlign" << QVariant(2);
    QTest::newRow("particles") << "particles" << 2 << "particleStyleChoice" << "泡" << "particleStyle" << QVariant("bubbles");
    QTest::newRow("text loop") << "text" << 2 << "textLoopChoice" << "揺れ" << "textLoop" << QVariant("shake");
}

void InspectorTest::choicesWrite()
{
    QFETCH(QString, type);
    QFETCH(int, page);
    QFETCH(QString, choice);
    QFETCH(QString, entry);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);

    WindowFixture f;
    QJsonObject clip = type == "video" ? f.clip("video", {{"id", "c"}, {"assetId", "asset"}, {"track", 1}, {"start", 0},
                                                          {"duration", 60}})
                                       : f.clip(type, {{"id", "c"}, {"track", type == "text" ? 2 : 1}, {"start", 0},
                                                       {"duration", 60}});
    QVERIFY(openWith(f, {clip}, page));
    QVERIFY(f.chooseEntry(control(f, choice), entry));
    const QJsonObject written = clipOf(f, "c");
    const QVariant value = key.startsWith("params.") ? written["params"].toObject()[key.mid(7)].toVariant()
                                                     : written[key].toVariant();
    QCOMPARE(value, stored);
    // The menu must follow the written value, so the label is read back as well as the project.
    QCOMPARE(control(f, choice)->property("currentText").toString(), entry);

    // Choosing the shown entry again writes nothing.
    f.project().undo();
    QVERIFY(!f.project().canUndo());
    // After the undo the menu shows the starting entry again. Its label is read from the control
    // instead of the table, because the starting entry depends on the kind of clip.
    QVERIFY(f.chooseEntry(control(f, choice), control(f, choice)->property("currentText").toString()));
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::transitionLengths()
{
    WindowFixture f;
    QJsonObject clip = f.clip("video", {{"id", "v"}, {"assetId", "asset"}, {"track", 1}, {"start", 0}, {"duration", 90}});
    // The 15 frames of a dip are shown as 1.00 s although 15 frames at 30 a second last half a
    // second: for this type the shown length is twice the stored frames.
    clip["transitionIn"] = QJsonObject{{"type", "dip"}, {"frames", 15}, {"overlap", 0}};
    QVERIFY(openWith(f, {clip}));
    QQuickItem* seconds = control(f, "transitionSeconds_in");
    QCOMPARE(seconds->property("text").toString(), QString("1.00"));
    QCOMPARE(control(f, "transitionSeconds_out")->property("text").toString(), QString("0.50"));
    QCOMPARE(control(f, "transitionType_in")->property("currentText").toString(), QString("暗転"));
    QCOMPARE(control(f, "transitionType_out")->property("currentText").toString(), QString("なし"));

    // Within 0.005 s of the shown length nothing is sent.
    typeInto(f, seconds, "1.004");
    QVERIFY(!f.project().canUndo());
    QCOMPARE(seconds->property("text").toString(), QString("1.00"));
    // Without a transition the length alone sends nothing either.
    typeInto(f, control(f, "transitionSeconds_out"), "2");
    QVERIFY(!f.project().canUndo());
    QVERIFY(!clipOf(f, "v").contains("transitionOut"));

    // Another type takes the shown length.
    QVERIFY(f.chooseEntry(control(f, "transitionType_in"), "ワイプ"));
    QTRY_COMPARE(clipOf(f, "v")["transitionIn"].toObject()["type"].toString(), QString("wipe"));
    // The same 1.00 s is stored as 30 frames for a wipe, where the dip had 15. The length in
    // seconds is what carries over between types, not the number of frames.
    QCOMPARE(clipOf(f, "v")["transitionIn"].toObject()["frames"].toInt(), 30);
    // The clip's 90 frames at 30 a second read as three seconds and zero frames.
    QCOMPARE(control(f, "clipTimes")->property("text").toString(), QString("開始  00:00:00:00\n長さ  00:00:03:00"));
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::textAnimationMenus()
{
    WindowFixture f;
    QJsonObject title = f.clip("text", {{"id", "t"}, {"track", 2}, {"start", 0}, {"duration", 90}});
    QVERIFY(openWith(f, {title}, 2));
    QQuickItem* length = control(f, "textAnimationLength");
    QCOMPARE(length->property("text").toString(), QString("0.50"));
    QCOMPARE(control(f, "textInChoice")->property("currentText").toString(), QString("なし"));

    // Without a record the length is kept for the next choice only.
    typeInto(f, length, "0.8");
    QVERIFY(!f.project().canUndo());
    QVERIFY(f.chooseEntry(control(f, "textInChoice"), "ポップ"));
    QTRY_COMPARE(clipOf(f, "t")["textAnimation"].toObject()["in"].toString(), QString("pop"));
    QCOMPARE(clipOf(f, "t")["textAnimation"].toObject()["frames"].toInt(), 15);
    // With a record the length field writes.
    typeInto(f, control(f, "textAnimationLength"), "1");
    // One second at 30 frames a second gives 30 frames. The chosen animation must survive, since
    // the length and the choice share one record.
    QCOMPARE(clipOf(f, "t")["textAnimation"].toObject()["frames"].toInt(), 30);
    QCOMPARE(clipOf(f, "t")["textAnimation"].toObject()["in"].toString(), QString("pop"));
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::keyGraphDrags()
{
    WindowFixture f;
    QJsonObject clip = shape(f, "a", 1, 0, 60);
    clip["keyframes"] = QJsonObject{{"opacity", QJsonArray{QJsonObject{{"frame", 10}, {"value", 1}, {"easing", "bezier"}},
                                                           QJsonObject{{"frame", 40}, {"value", 0.2}, {"easing", "linear"}}}}};
    QVERIFY(openWith(f, {clip}, 3));
    QQuickItem* graph = control(f, "keyGraph");
    f.reveal(graph);
    const double w = graph->width();
    const double h = graph->height();
    QCOMPARE(h, 180.0);
    QCOMPARE(graph->property("span").toDouble(), 60.0);
    // Values 0.2..1 widened by a quarter of their difference on each side.
    QCOMPARE(graph->property("range").toMap().value("lo").toDouble(), 0.2 - 0.2);
    QCOMPARE(graph->property("range").toMap().value("hi").toDouble(), 1 + 0.2);
    // Repeats the graph's own mapping with a margin of 12 pixels on each side, 60 frames across
    // and values 0 to 1.2 upwards. At the height of 180, value 1 lies at 180 - 12 - 1 / 1.2 * 156
    // = 38 and value 0.2 at 142. A change of the margin or the range in the graph has to be made
    // here too.
    const auto at = [&](double frame, double value) {
        return QPointF(12 + frame / 60 * (w - 24), h - 12 - (value - 0) / 1.2 * (h - 24));
    };
    const auto screen = [&](const QPointF& p) { return graph->mapToScene(p).toPoint(); };

    // Selecting the bezier key shows its handles at the default curve.
    f.click(StudioTest::findItem(graph, "keySquare_0"));
    QCOMPARE(graph->property("selectedKey").toInt(), 0);
    const QPointF p0 = at(10, 1);
    const QPointF p1 = at(40, 0.2);
    QQuickItem* first = StudioTest::findItem(graph, "keyHandle_0");
    QQuickItem* second = StudioTest::findItem(graph, "keyHandle_1");
    QVERIFY(first && second);
    // An item's position is its top left corner, so 4 pixels are added each way to reach the
    // handle's centre. The default curve is 0.42, 0, 0.58, 1: the first handle sits 42% of the way
    // across at the height of the first key, the second 58% across at the height of the second
    // key.
    QCOMPARE(first->position() + QPointF(4, 4), QPointF(p0.x() + (p1.x() - p0.x()) * 0.42, p0.y()));
    QCOMPARE(second->position() + QPointF(4, 4), QPointF(p0.x() + (p1.x() - p0.x()) * 0.58, p1.y()));
    QVERIFY(control(f, "bezierButton")->isVisible());

    // Dragging a handle writes the key's curve.
    const QPoint grab = screen(first->position() + QPointF(4, 4));
    // The target is a quarter of the way across and half of the way down to the next key, which
    // should give about 0.25 and 0.5 as the first two numbers of the curve. Mouse positions are
    // whole pixels, hence the tolerance of 0.02 below.
    f.drag(grab, screen(QPointF(p0.x() + (p1.x() - p0.x()) * 0.25, p0.y() + (p1.y() - p0.y()) * 0.5)));
    const QJsonArray curve = clipOf(f, "a")["keyframes"].toObject()["opacity"].toArray()[0].toObject()["curve"].toArray();
    QCOMPARE(curve.size(), 4);
    QVERIFY2(std::abs(curve[0].toDouble() - 0.25) < 0.02, qPrintable(QString::number(curve[0].toDouble())));
    QVERIFY2(std::abs(curve[1].toDouble() - 0.5) < 0.02, qPrintable(QString::number(curve[1].toDouble())));
    // The handle that was not dragged keeps its default of 0.58 and 1 exactly, although all four
    // numbers are now stored.
    QCOMPARE(curve[2].toDouble(), 0.58);
    QCOMPARE(curve[3].toDouble(), 1.0);

    // A key dragged left of the graph's start lands on frame 0.
    const QPoint key = screen(at(10, 1));
    // The pointer ends 30 pixels outside the graph at an unchanged height, so the frame has to be
    // held at 0 while the value stays near 1. The count of two keys shows that the key was moved
    // and not copied.
    f.drag(key, QPoint(int(graph->mapToScene(QPointF(0, 0)).x()) - 30, key.y()));
    const QJsonArray keys = clipOf(f, "a")["keyframes"].toObject()["opacity"].toArray();
    QCOMPARE(keys.size(), 2);
    QCOMPARE(keys[0].toObject()["frame"].toInt(), 0);
    QVERIFY2(std::abs(keys[0].toObject()["value"].toDouble() - 1) < 0.02, qPrintable(QString::number(keys[0].toObject()["value"].toDouble())));

    // A press on nothing clears the selection.
    f.click(StudioTest::findItem(graph, "keyGraphMouse"));
    QCOMPARE(graph->property("selectedKey").toInt(), -1);
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::keyGraphWithoutKeys()
{
    WindowFixture f;
    QVERIFY(openWith(f, {shape(f, "a", 1, 0, 60)}, 3));
    QQuickItem* graph = control(f, "keyGraph");
    QVERIFY(StudioTest::findItem(graph, "noKeysText")->isVisible());
    QCOMPARE(StudioTest::findItem(graph, "noKeysText")->property("text").toString(), QString("キーがありません"));
    // With no keys there are no values to derive a range from, so the graph falls back to 0 to 1.
    QCOMPARE(graph->property("range").toMap().value("lo").toDouble(), 0.0);
    QCOMPARE(graph->property("range").toMap().value("hi").toDouble(), 1.0);

    // The key button keys the chosen parameter at the playhead.
    QVERIFY(f.chooseEntry(control(f, "keyParamChoice"), "スケール"));
    QCOMPARE(f.item("inspector")->property("keyParam").toString(), QString("scale"));
    f.project().setFrame(12);
    f.reveal(control(f, "addKeyButton"));
    f.click(control(f, "addKeyButton"));
    const QJsonArray keys = clipOf(f, "a")["keyframes"].toObject()["scale"].toArray();
    QCOMPARE(keys.size(), 1);
    // The clip starts at frame 0 and has no animation offset, so the key's frame equals the
    // playhead's.
    QCOMPARE(keys[0].toObject()["frame"].toInt(), 12);
    QTRY_VERIFY(!StudioTest::findItem(graph, "noKeysText")->isVisible());
    // One key of value 1: the range opens half a unit each way.
    QCOMPARE(graph->property("range").toMap().value("lo").toDouble(), 0.5);
    QCOMPARE(graph->property("range").toMap().value("hi").toDouble(), 1.5);
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::keyRows()
{
    WindowFixture f;
    QJsonObject clip = shape(f, "a", 1, 100, 60);
    // The offset makes the key's own frame differ from its place on the timeline, so mixing up the
    // two would show.
    clip["animationOffset"] = 5;
    clip["keyframes"] = QJsonObject{{"opacity", QJsonArray{QJsonObject{{"frame", 10}, {"value", 1}, {"easing", "easeIn"}},
                                                           QJsonObject{{"frame", 40}, {"value", 0.5}, {"easing", "linear"}}}}};
    QVERIFY(openWith(f, {clip}, 3));
    QQuickItem* row = control(f, "keyRow_0");
    QVERIFY(row);

    // The frame button seeks to the key on the timeline.
    f.reveal(StudioTest::findItem(row, "keyFrameButton"));
    QCOMPARE(StudioTest::findItem(row, "keyFrameButton")->property("text").toString(), QString("10f"));
    f.click(StudioTest::findItem(row, "keyFrameButton"));
    // The clip starts at 100, the key is at 10 and the offset of 5 is taken off, so the playhead
    // goes to 105. The button's label still shows the key's stored frame, 10.
    QCOMPARE(f.project().playheadFrame(), 100 + 10 - 5);

    // The value field writes a changed number with the key's easing.
    typeInto(f, StudioTest::findItem(row, "keyValueField"), "0.75");
    QJsonObject key = clipOf(f, "a")["keyframes"].toObject()["opacity"].toArray()[0].toObject();
    QCOMPARE(key["value"].toDouble(), 0.75);
    QCOMPARE(key["easing"].toString(), QString("easeIn"));

    // The easing menu and the remove button.
    row = control(f, "keyRow_1");
    QVERIFY(f.chooseEntry(StudioTest::findItem(row, "keyEasingChoice"), "バウンド"));
    key = clipOf(f, "a")["keyframes"].toObject()["opacity"].toArray()[1].toObject();
    QCOMPARE(key["easing"].toString(), QString("bounce"));
    row = control(f, "keyRow_1");
    f.reveal(StudioTest::findItem(row, "keyRemoveButton"));
    f.click(StudioTest::findItem(row, "keyRemoveButton"));
    QCOMPARE(clipOf(f, "a")["keyframes"].toObject()["opacity"].toArray().size(), 1);
    VERIFY_NO_QML_WARNINGS(f);
}

// The first six templates come with the program and offer no remove button; one saved by the user
// does. The exact counts of seven and six below hold only if no saved template is left from an
// earlier test.
void InspectorTest::templateRemoveButton()
{
    WindowFixture f;
    QVERIFY(openWith(f, {f.clip("text", {{"id", "t"}, {"track", 2}, {"start", 0}, {"duration", 60}})}, 2));
    const QVariantList templates = f.project().textTemplates();
    QVERIFY(templates.size() >= 6);
    QQuickItem* choice = control(f, "templateChoice");
    QQuickItem* remove = control(f, "removeTemplateButton");
    for (int i = 0; i < 6; ++i) {
        const QString name = templates[i].toMap().value("name").toString();
        QVERIFY(f.chooseEntry(choice, name));
        QVERIFY2(!remove->isVisible(), qPrintable(name));
    }

    typeInto(f, control(f, "templateNameField"), "mine");
    f.click(control(f, "saveTemplateButton"));
    QTRY_COMPARE(f.project().textTemplates().size(), 7);
    // Saving empties the name field, ready for the next name.
    QCOMPARE(control(f, "templateNameField")->property("text").toString(), QString());
    QVERIFY(f.chooseEntry(choice, "mine"));
    QVERIFY(remove->isVisible());
    f.click(remove);
    QTRY_COMPARE(f.project().textTemplates().size(), 6);
    VERIFY_NO_QML_WARNINGS(f);
}

// Walks through page controls whose work is done elsewhere and checks that each one reaches it.
// The second video clip exists only as a reference for the colour match, while "v" stays selected
// and receives the changes.
void InspectorTest::pageEntriesCallTheProject()
{
    WindowFixture f;
    QJsonObject reference = f.clip("video", {{"id", "ref"}, {"name", "基準"}, {"assetId", "asset"}, {"track", 0},
                                            {"start", 100}, {"duration", 60}});
    QVERIFY(openWith(f, {f.clip("video", {{"id", "v"}, {"assetId", "asset"}, {"track", 1}, {"start", 0}, {"duration", 60}}),
                         reference},
                     1));

    QQuickItem* match = control(f, "matchButton");
    QVERIFY(match->isEnabled());
    QCOMPARE(control(f, "matchChoice")->property("currentText").toString(), QString("基準"));
    f.reveal(match);
    f.click(match);
    QVERIFY(clipOf(f, "v").contains("colorMatch"));

    QQuickItem* matte = control(f, "matteButton");
    QCOMPARE(matte->property("text").toString(), QString("背景を切り抜く（人物を解析）"));
    f.reveal(matte);
    f.click(matte);
    // The controller asked through the project's hook finds no engine beside
    // the test program.
    QCOMPARE(f.project().messageText(), QString("解析エンジンがありません。完全な配布パッケージを使用してください"));

    // The LUT file dialog hands its file to the LUT import.
    QFile cube(media.filePath("look.cube"));
    QVERIFY(cube.open(QIODevice::WriteOnly));
    // A size of 2 needs 2 * 2 * 2 = 8 colour lines, with red changing fastest. Each corner maps to
    // itself, so this table leaves colours unchanged.
    cube.write("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    // Closing writes the buffered text to disk, so the import finds the complete file.
    cube.close();
    QObject* dialog = f.object("lutFileDialog");
    dialog->setProperty("file", QUrl::fromLocalFile(cube.fileName()));
    // Raising the dialog's signal with a file already set runs its handler without opening a file
    // chooser, which the test could not operate.
    QMetaObject::invokeMethod(dialog, "accepted");
    QTRY_VERIFY(!clipOf(f, "v")["lutId"].toString().isEmpty());

    // Reset of look and motion through the preset.
    f.project().setParam("exposure", 1);
    QCOMPARE(param(f, "v", "exposure"), 1.0);
    f.reveal(control(f, "resetEffectsButton"));
    f.click(control(f, "resetEffectsButton"));
    QCOMPARE(param(f, "v", "exposure"), 0.0);

    // The time curve and expression buttons open their dialogs, which keep
    // the window's shortcuts away.
    f.item("inspector")->setProperty("page", 0);
    f.reveal(control(f, "expressionButton"));
    f.click(control(f, "expressionButton"));
    QTRY_VERIFY(f.object("expressionDialog")->property("opened").toBool());
    QVERIFY(f.item("inspector")->property("expressionEditing").toBool());
    // The window has to count the open dialog as typing, or a letter meant for an expression could
    // trigger a shortcut such as the split.
    QVERIFY(f.eval("window.typing").toBool());
    QMetaObject::invokeMethod(f.object("expressionDialog"), "close");
    QTRY_VERIFY(!f.item("inspector")->property("expressionEditing").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void InspectorTest::colourDialogWrites()
{
    WindowFixture f;
    QVERIFY(openWith(f, {f.clip("text", {{"id", "t"}, {"track", 2}, {"start", 0}, {"duration", 60}})}, 2));
    QObject* dialog = f.object("colourDialog");
    QQuickItem* button = control(f, "colour_shadowColor");
    f.reveal(button);
    f.click(button);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("key").toString(), QString("shadowColor"));
    // The clip was made without a shadow colour of its own, so the dialog has to open on the
    // default black.
    QCOMPARE(dialog->property("selectedColor").value<QColor>(), QColor("#000000"));
    // The colour is set on the dialog directly and then accepted, so the test covers the path from
    // dialog to clip and not the picker. The dialog's key decides which of the clip's colours is
    // written.
    dialog->setProperty("selectedColor", QColor("#336699"));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_COMPARE(clipOf(f, "t")["shadowColor"].toString(), QString("#336699"));
    VERIFY_NO_QML_WARNINGS(f);
}

// The window tests' own runner takes the place of QTEST_MAIN here, and its result becomes the exit
// code of the program.
int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<InspectorTest>(argc, argv);
}

#include "tst_inspector.moc"
