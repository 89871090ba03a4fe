// The follow and mosaic dialogs in the real main window over a project of
// generated media, opened from the clip menu and driven by mouse and keys:
// their presets, the follow binding and its refusals, regions drawn over the
// picture, and the faces analysis started on the tracking controller.

#include "windowfixture.h"

#include "common/sessionfixture.h"
#include "tracking/trackingfixtures.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

QJsonObject clipOf(WindowFixture& f, const QString& id)
{
    return fixtures::clipById(f.session(), id);
}

// A track result of 150 samples from source second 0, the box centred.
QJsonObject trackResult()
{
    QJsonArray samples;
    for (int i = 0; i < 150; ++i)
        samples.append(QJsonArray{i / 30.0, 0.5, 0.5, 0.2, 0.2, true});
    return QJsonObject{{"samples", samples}, {"sourceEnd", 5.0}, {"lost", 0}, {"method", "csrt"}};
}

// Chooses an entry of a clip's menu, opened with the right button on its body.
bool chooseClipMenu(WindowFixture& f, const QString& id, const QString& entry)
{
    QObject* menu = f.object("clipMenu");
    QQuickItem* box = f.item(QStringLiteral("clip_") + id);
    if (!menu || !box)
        return false;
    // near its start: a long clip reaches far past the view
    const QPointF inside(std::min(box->width() / 2, 30.0), box->height() / 2);
    QTest::mouseClick(f.window, Qt::RightButton, {}, box->mapToScene(inside).toPoint());
    if (!QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 3000))
        return false;
    QQuickItem* item = f.menuEntry(entry);
    if (!item || !item->isEnabled())
        return false;
    f.click(item);
    return QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 3000);
}

// A point of an item at fractions of its size, in window coordinates.
QPoint at(const QQuickItem* item, double fx, double fy)
{
    return item->mapToScene(QPointF(fx * item->width(), fy * item->height())).toPoint();
}

// Clicks an item of the window once it is there, shown and laid out, so that
// the click lands on it however late the layout runs.
bool clickPlaced(WindowFixture& f, const QString& name)
{
    QQuickItem* item = nullptr;
    if (!QTest::qWaitFor([&] { return (item = f.item(name)) && item->isVisible() && item->width() > 0; }, 5000))
        return false;
    f.reveal(item);
    f.click(item);
    return true;
}

// Replaces the text of the field as typed, so its editing handlers run.
void typeInto(WindowFixture& f, QQuickItem* field, const QString& text)
{
    f.reveal(field);
    f.click(field);
    f.key(Qt::Key_A, Qt::ControlModifier);
    f.key(Qt::Key_Backspace);
    f.typeText(text);
}

} // namespace

class TestFollowMosaic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void followPresetsWithoutBinding();
    void followApplyAndDetach();
    void followFailureStaysOpen();
    void mosaicDrawnBoxes();
    void mosaicRedraw();
    void mosaicPreviewFrame();
    void mosaicFacesRange();
    void mosaicFaceBegin();

private:
    // The window over "v" (video, track 1, frames 60..149) and "t" (a shape,
    // track 0, frames 0..299); duration in frames of "v".
    bool openProject(WindowFixture& f, int duration = 90, double assetSeconds = 4);
    // The mosaic dialog opened on "v" with its picture loaded.
    QObject* openMosaic(WindowFixture& f);

    QTemporaryDir dir;
    QString video;
};

void TestFollowMosaic::initTestCase()
{
    QVERIFY(dir.isValid());
    video = windowtest::makeVideo(dir.filePath("clip.mp4"));
    QVERIFY(!video.isEmpty());
}

void TestFollowMosaic::init()
{
    windowtest::removeRecoveries();
}

bool TestFollowMosaic::openProject(WindowFixture& f, int duration, double assetSeconds)
{
    const QJsonObject document = WindowFixture::document(
        {f.clip("video", {{"id", "v"}, {"name", "v"}, {"assetId", "asset"}, {"track", 1}, {"start", 60},
                          {"duration", duration}, {"sourceIn", 0}}),
         f.clip("shape", {{"id", "t"}, {"name", "t"}, {"track", 0}, {"start", 0}, {"duration", 300}})},
        {windowtest::videoAsset("asset", video, 64, 36, assetSeconds)});
    return f.show() && f.open(document);
}

QObject* TestFollowMosaic::openMosaic(WindowFixture& f)
{
    QObject* dialog = f.object("mosaicDialog");
    if (!dialog || !chooseClipMenu(f, "v", "モザイク・ぼかし…"))
        return nullptr;
    QQuickItem* area = f.item("mosaicDrawArea");
    if (!QTest::qWaitFor([&] { return dialog->property("opened").toBool() && area && area->isEnabled(); }, 10000))
        return nullptr;
    f.settle();
    return dialog;
}

void TestFollowMosaic::followPresetsWithoutBinding()
{
    WindowFixture f;
    QVERIFY(openProject(f));
    QObject* dialog = f.object("followDialog");
    QVERIFY(chooseClipMenu(f, "t", "追従を設定…"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(f.project().selectedIdText(), QString("t"));
    QCOMPARE(dialog->property("title").toString(), QString("字幕・素材の追従を設定"));
    QCOMPARE(f.item("followExplanation")->property("text").toString(),
             QString("解析結果がありません。先に動画を右クリックして「対象をトラッキング」を実行してください。"));
    QCOMPARE(f.item("followOffsetX")->property("text").toString(), QString("0"));
    QCOMPARE(f.item("followOffsetY")->property("text").toString(), QString("0"));
    QCOMPARE(f.item("followAnchor")->property("currentText").toString(), QString("対象の中心"));
    QCOMPARE(f.item("followSmoothing")->property("value").toInt(), 2);
    QCOMPARE(f.item("followHold")->property("checked").toBool(), false);
    QVERIFY(!f.item("followApply")->isEnabled());
    QVERIFY(!f.item("followDetach")->isEnabled());
    f.click(f.item("followCancel"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(!clipOf(f, "t").contains("follow"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TestFollowMosaic::followApplyAndDetach()
{
    WindowFixture f;
    QVERIFY(openProject(f));
    QVERIFY(f.project().addMotionTrack("v", trackResult()));
    QObject* dialog = f.object("followDialog");
    QVERIFY(chooseClipMenu(f, "t", "追従を設定…"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(f.item("followExplanation")->property("text").toString(),
             QString("解析済みの対象を選択してください。追従はこの素材が表示される期間に適用します。"));
    QQuickItem* apply = f.item("followApply");
    QVERIFY(apply->isEnabled());

    QQuickItem* offsetX = f.item("followOffsetX");
    typeInto(f, offsetX, "100001");
    QVERIFY(!apply->isEnabled());
    typeInto(f, offsetX, "1,5");
    QVERIFY(!apply->isEnabled());
    typeInto(f, offsetX, "-100000");
    QVERIFY(apply->isEnabled());
    typeInto(f, offsetX, "12.5");
    QVERIFY(f.chooseEntry(f.item("followAnchor"), "対象の上端"));
    f.click(f.item("followHold"));
    f.click(apply);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    const QJsonObject follow = clipOf(f, "t").value("follow").toObject();
    QCOMPARE(follow.value("sourceId").toString(), QString("v"));
    QCOMPARE(follow.value("offsetX").toDouble(), 12.5);
    QCOMPARE(follow.value("anchor").toDouble(), -0.5);
    QCOMPARE(follow.value("smoothing").toInt(), 2);
    QCOMPARE(follow.value("hold").toBool(), true);

    // opened again: the binding presets the controls, and can be detached
    QVERIFY(chooseClipMenu(f, "t", "追従を設定…"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(offsetX->property("text").toString(), QString("12.5"));
    QCOMPARE(f.item("followAnchor")->property("currentText").toString(), QString("対象の上端"));
    QCOMPARE(f.item("followHold")->property("checked").toBool(), true);
    QVERIFY(f.item("followDetach")->isEnabled());
    f.click(f.item("followDetach"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(!clipOf(f, "t").contains("follow"));
    VERIFY_NO_QML_WARNINGS(f);
}

// The analysed clip cannot follow its own track: the dialog stays open and says why.
void TestFollowMosaic::followFailureStaysOpen()
{
    WindowFixture f;
    QVERIFY(openProject(f));
    QVERIFY(f.project().addMotionTrack("v", trackResult()));
    QObject* dialog = f.object("followDialog");
    QVERIFY(chooseClipMenu(f, "v", "追従を設定…"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    f.click(f.item("followApply"));
    QTRY_COMPARE(f.project().messageText(),
                 QString("追従を設定できません。対象自身・音声・解析元の動画やロック中の素材は追従先にできません。"));
    QVERIFY(dialog->property("visible").toBool());
    QVERIFY(!clipOf(f, "v").contains("follow"));
    f.click(f.item("followCancel"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void TestFollowMosaic::mosaicDrawnBoxes()
{
    WindowFixture f;
    QVERIFY(openProject(f));
    QObject* dialog = openMosaic(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QString("モザイク・ぼかし"));
    QCOMPARE(f.project().selectedIdText(), QString("v"));
    QCOMPARE(dialog->property("selectedIndex").toInt(), -1);
    QQuickItem* area = f.item("mosaicDrawArea");

    // too narrow: nothing
    f.drag(at(area, 0.2, 0.2), at(area, 0.205, 0.5));
    QVERIFY(!clipOf(f, "v").contains("privacy"));

    f.drag(at(area, 0.1, 0.2), at(area, 0.4, 0.6));
    QTRY_COMPARE(clipOf(f, "v").value("privacy").toArray().size(), 1);
    const QJsonObject first = clipOf(f, "v").value("privacy").toArray().at(0).toObject();
    QVERIFY(std::abs(first.value("x").toDouble() - 0.1) < 0.03);
    QVERIFY(std::abs(first.value("w").toDouble() - 0.3) < 0.03);
    QCOMPARE(first.value("style").toString(), QString("mosaic"));
    QCOMPARE(first.value("shape").toString(), QString("rect"));
    QCOMPARE(first.value("feather").toDouble(), 0.2);
    QTRY_COMPARE(dialog->property("selectedIndex").toInt(), 0);
    QTRY_VERIFY(f.item("mosaicRegionSettings")->isVisible());

    // The settings that appear with the first region move what lies below
    // them: each drag starts once the dialog has been laid out again.
    for (int i = 1; i < 8; ++i) {
        f.settle();
        f.drag(at(area, 0.05 * i, 0.1), at(area, 0.05 * i + 0.1, 0.3));
        QTRY_COMPARE(clipOf(f, "v").value("privacy").toArray().size(), i + 1);
        QTRY_COMPARE(dialog->property("selectedIndex").toInt(), i);
    }
    f.settle();
    f.drag(at(area, 0.5, 0.5), at(area, 0.8, 0.8));
    QTRY_COMPARE(f.project().messageText(), QString("1つのクリップに付けられるのは8か所までです"));
    QCOMPARE(clipOf(f, "v").value("privacy").toArray().size(), 8);

    // a style change goes to the selected region; removing moves the selection
    QVERIFY(clickPlaced(f, "mosaicRegion3"));
    QTRY_COMPARE(dialog->property("selectedIndex").toInt(), 2);
    QVERIFY(f.chooseEntry(f.item("mosaicStyle"), "塗りつぶし"));
    QTRY_COMPARE(clipOf(f, "v").value("privacy").toArray().at(2).toObject().value("style").toString(),
                 QString("fill"));
    QTRY_VERIFY(!f.item("mosaicStrength")->isEnabled());
    QVERIFY(clickPlaced(f, "mosaicRegion8"));
    QTRY_COMPARE(dialog->property("selectedIndex").toInt(), 7);
    QVERIFY(clickPlaced(f, "mosaicRemove"));
    QTRY_COMPARE(clipOf(f, "v").value("privacy").toArray().size(), 7);
    QTRY_COMPARE(dialog->property("selectedIndex").toInt(), 6);
    VERIFY_NO_QML_WARNINGS(f);
}

void TestFollowMosaic::mosaicRedraw()
{
    WindowFixture f;
    QVERIFY(openProject(f));
    QVERIFY(f.project().addMotionTrack("v", trackResult()));
    QObject* dialog = openMosaic(f);
    QVERIFY(dialog);
    QQuickItem* area = f.item("mosaicDrawArea");
    f.drag(at(area, 0.1, 0.1), at(area, 0.3, 0.3));
    QTRY_COMPARE(clipOf(f, "v").value("privacy").toArray().size(), 1);

    // a fixed region redrawn in place
    f.click(f.item("mosaicRedraw"));
    QVERIFY(dialog->property("redraw").toBool());
    f.drag(at(area, 0.5, 0.5), at(area, 0.9, 0.9));
    QTRY_VERIFY(clipOf(f, "v").value("privacy").toArray().at(0).toObject().value("x").toDouble() > 0.45);
    QCOMPARE(clipOf(f, "v").value("privacy").toArray().size(), 1);
    QVERIFY(!dialog->property("redraw").toBool());

    // the switch on and the region then made to follow the track: a drag adds one
    f.click(f.item("mosaicRedraw"));
    QVERIFY(f.chooseEntry(f.item("mosaicTrack"), "追従：v / CSRT #1"));
    const QString track = clipOf(f, "v").value("motionTracks").toArray().at(0).toObject().value("id").toString();
    QTRY_COMPARE(clipOf(f, "v").value("privacy").toArray().at(0).toObject().value("trackId").toString(), track);
    QVERIFY(f.item("mosaicPadding")->isVisible());
    QVERIFY(!f.item("mosaicRedraw")->isVisible());
    QVERIFY(dialog->property("redraw").toBool());
    f.drag(at(area, 0.1, 0.1), at(area, 0.3, 0.3));
    QTRY_COMPARE(clipOf(f, "v").value("privacy").toArray().size(), 2);
    QCOMPARE(clipOf(f, "v").value("privacy").toArray().at(0).toObject().value("trackId").toString(), track);
    VERIFY_NO_QML_WARNINGS(f);
}

// The picture and the evaluated regions are those of the playhead clamped
// into the clip.
void TestFollowMosaic::mosaicPreviewFrame()
{
    WindowFixture f;
    QVERIFY(openProject(f));
    QVERIFY(f.project().addMotionTrack("v", trackResult()));
    const QString track = clipOf(f, "v").value("motionTracks").toArray().at(0).toObject().value("id").toString();
    QVERIFY(f.project().setPrivacy("v", {QVariantMap{{"style", "mosaic"}, {"shape", "ellipse"}, {"strength", 24},
                                                     {"feather", 0.3}, {"padding", 0}, {"smoothing", 0},
                                                     {"hold", false}, {"trackId", track}, {"x", 0.4}, {"y", 0.4},
                                                     {"w", 0.2}, {"h", 0.2}}}));
    f.project().setFrame(0);
    QObject* dialog = openMosaic(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->property("previewFrame").toInt(), 60);
    QVERIFY(dialog->property("pictureSource").toString().endsWith("/0.000000/960"));
    QCOMPARE(dialog->property("evaluated").toList().size(), 1);

    f.project().setFrame(400);
    QTRY_COMPARE(dialog->property("previewFrame").toInt(), 149);
    QVERIFY(dialog->property("pictureSource").toString().endsWith("/2.966667/960"));
    QCOMPARE(dialog->property("evaluated").toList().size(), 1);
    QMetaObject::invokeMethod(dialog, "close");
    VERIFY_NO_QML_WARNINGS(f);
}

// A clip of 20 minutes at 30 frames a second: the first 10 minutes are offered.
void TestFollowMosaic::mosaicFacesRange()
{
    WindowFixture f;
    QVERIFY(openProject(f, 36000, 1200));
    QObject* dialog = openMosaic(f);
    QVERIFY(dialog);
    QCOMPARE(f.item("faceStart")->property("text").toString(), QString("0:02.000"));
    QCOMPARE(f.item("faceEnd")->property("text").toString(), QString("10:02.000"));
    QCOMPARE(f.item("faceConfirm")->property("checked").toBool(), false);
    QVERIFY(!f.item("faceBegin")->isEnabled());
    QMetaObject::invokeMethod(dialog, "close");
    VERIFY_NO_QML_WARNINGS(f);
}

void TestFollowMosaic::mosaicFaceBegin()
{
    QTemporaryDir engineFolder;
    Studio::TrackingSetup setup;
    setup.engineFolder = trackingtest::makeEngine(engineFolder);
    trackingtest::Plan plan(QJsonObject{{"cancel", "cooperative"}});
    WindowFixture f(Studio::UpdateService::builtIn(), setup);
    QVERIFY(openProject(f));
    QObject* dialog = openMosaic(f);
    QVERIFY(dialog);
    QQuickItem* begin = f.item("faceBegin");
    QQuickItem* confirm = f.item("faceConfirm");
    QQuickItem* end = f.item("faceEnd");
    QVERIFY(!begin->isEnabled());
    f.reveal(confirm);
    f.click(confirm);
    QVERIFY(begin->isEnabled());

    // editing a time unchecks the confirmation; a time that does not read keeps it off
    typeInto(f, end, "0:60");
    QCOMPARE(confirm->property("checked").toBool(), false);
    f.click(confirm);
    QVERIFY(!begin->isEnabled());
    typeInto(f, end, "0:04.5.0");
    f.click(confirm);
    QVERIFY(!begin->isEnabled());
    typeInto(f, end, "0:01");
    f.click(confirm);
    QVERIFY(!begin->isEnabled());
    typeInto(f, end, "0:04.5");
    QCOMPARE(confirm->property("checked").toBool(), false);
    f.click(confirm);
    QVERIFY(begin->isEnabled());

    f.click(begin);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(f.editor.tracking->busy());
    QTRY_VERIFY(!plan.record().isEmpty());
    const QJsonObject request = plan.record().value("request").toObject();
    QCOMPARE(request.value("method").toString(), QString("faces"));
    QCOMPARE(request.value("backend").toString(), QString("cpu"));
    f.editor.tracking->cancel();
    QTRY_VERIFY(!f.editor.tracking->busy());
    VERIFY_NO_QML_WARNINGS(f);
}

QTEST_MAIN(TestFollowMosaic)
#include "tst_followmosaic.moc"
