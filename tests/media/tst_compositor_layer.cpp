// One layer of the compositor on a real project: when it shows, which picture
// it asks for, its masks, nested compositions, hit tests and its transform.

#include "common/compositorfixture.h"
#include "media/mediafixtures.h"

#include "studio/project.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <cmath>

using namespace StudioTest;

namespace {

// The expected numbers below depend on this size: the 128 in the removal URLs is this width, and
// the hit-test points assume a canvas centre of (64, 36).
constexpr int kW = 128;
constexpr int kH = 72;

// JavaScript arrays and objects can arrive from QML wrapped in a QJSValue. Unwrapping them here
// lets the tests use toList() and toMap() whichever form they get.
QVariant plain(const QVariant& value)
{
    return value.userType() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// Functions declared in QML with untyped parameters take and return QVariant, so both Q_ARG and
// Q_RETURN_ARG must name that type for the lookup to match. If the invocation fails, the result
// stays an invalid variant, which toBool() reads as false.
QVariant call(QObject* object, const char* method, const QVariant& a)
{
    QVariant result;
    QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    return plain(result);
}

QVariant call(QObject* object, const char* method, const QVariant& a, const QVariant& b)
{
    QVariant result;
    QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    return plain(result);
}

// A mask point as six numbers: position, incoming handle, outgoing handle. All are fractions of
// the content's size, and the handles are offsets from the point, so the zero defaults make
// straight edges.
QVariantList point(double x, double y, double inDx = 0, double inDy = 0, double outDx = 0, double outDy = 0)
{
    return {x, y, inDx, inDy, outDx, outDy};
}

// The conversion is recursive, so each six-number point becomes an inner array of its own.
QJsonArray jsonPoints(const QVariantList& points)
{
    return QJsonArray::fromVariantList(points);
}

// One texture provider of the tree drawn on opaque black over everything
// else: how a test looks at an offscreen texture that nothing draws yet.
QQuickItem* showTexture(RenderHarness& harness, QQuickItem* texture, const QSize& size)
{
    QQmlComponent component(harness.engine());
    // The alias forwards the texture to the inner effect, which declares no shader of its own and
    // so draws its source unchanged. The black behind it makes zero coverage read as red 0.
    component.setData("import QtQuick\n"
                      "Rectangle { color: \"black\"; z: 1000; property alias source: probe.source\n"
                      "  ShaderEffect { id: probe; anchors.fill: parent; property variant source } }",
                      QUrl(QStringLiteral("qrc:/qml/TextureProbe.qml")));
    // Size and source are set during creation, so the probe is complete before it joins the scene.
    // A component that fails to load gives null, which the callers check for.
    QQuickItem* probe = qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"source", QVariant::fromValue(texture)},
                                               {"width", size.width()},
                                               {"height", size.height()}}));
    // An item is drawn only once it has a visual parent inside the window's tree. The caller has
    // to render again afterwards to see the texture.
    if (probe)
        probe->setParentItem(harness.root());
    return probe;
}

// A generated 30 fps video of that many frames at the fixture's canvas size,
// its frame index coded in every picture, registered as asset "coded": the
// failure's text, or empty.
QString addCodedVideo(CompositorFixture& f, const QString& file, int frames)
{
    QString error = MediaFixtures::codedVideo(file, frames, 30);
    // The asset is registered only when the file was written. A failure in either step ends up in
    // the same string, so callers have one thing to check. Dividing by 30.0 keeps the fraction: 10
    // frames last 0.333 s, where integer division would give 0.
    if (error.isEmpty())
        f.addAsset(QJsonObject{{"id", "coded"}, {"type", "video"}, {"path", file}, {"name", "coded.mp4"},
                               {"duration", frames / 30.0}, {"fps", 30}, {"width", f.canvasWidth()},
                               {"height", f.canvasHeight()}},
                   &error);
    return error;
}

} // namespace

// Tests of a single layer's properties build it with loadLayer(), which passes the clip in
// directly. Tests that need compositions, several layers or a moving timeline put clips into the
// project and load the whole scene. Each test function builds its own fixture, so no project state
// carries over between data rows.
class TestCompositorLayer : public QObject
{
    Q_OBJECT

private slots:
    void activity_data();
    void activity();
    void removalWindow_data();
    void removalWindow();
    void matteWindow_data();
    void matteWindow();
    void frameUrl_data();
    void frameUrl();
    void maskPathText_data();
    void maskPathText();
    void maskKeys_data();
    void maskKeys();
    void maskCoverage_data();
    void maskCoverage();
    void maskEdgesAreSmoothed();
    void nestedCompositionFollowsSpeed();
    void hitTest_data();
    void hitTest();
    void compositionHitsItsChildren();
    void rotatedScaledShape();
    void videoLayerShowsTheDecodedFrame();
    void pictureFilteredOnlyOffTheGrid_data();
    void pictureFilteredOnlyOffTheGrid();

private:
    // A standalone Layer over the fixture's project.
    QQuickItem* loadLayer(CompositorFixture& f, const QJsonObject& clip, const QVariantMap& extra = {});
};

QQuickItem* TestCompositorLayer::loadLayer(CompositorFixture& f, const QJsonObject& clip, const QVariantMap& extra)
{
    // Export mode is the default because its URLs don't contain the project's revision, which
    // keeps the expected strings fixed.
    QVariantMap properties{{"clipData", clip.toVariantMap()}, {"canvasWidth", f.canvasWidth()},
                           {"canvasHeight", f.canvasHeight()}, {"exportMode", true}};
    // insert() replaces an existing key, so a test can override any default, as frameUrl() does
    // with canvasWidth and exportMode. The harness window keeps the fixture's size even then.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        properties.insert(it.key(), it.value());
    return f.harness.load(QUrl(QStringLiteral("qrc:/qml/Layer.qml")), QSize(f.canvasWidth(), f.canvasHeight()),
                          properties);
}

// A clip is active from its start up to, but not including, start plus duration. Starting at 10
// for 5 frames, it shows at 14.999 and is gone at 15, so two clips placed end to end don't
// overlap.
void TestCompositorLayer::activity_data()
{
    QTest::addColumn<QJsonObject>("timing");
    QTest::addColumn<double>("frame");
    QTest::addColumn<bool>("parentActive");
    QTest::addColumn<bool>("active");

    const QJsonObject tenForFive{{"start", 10}, {"duration", 5}};
    QTest::newRow("before the start") << tenForFive << 9.0 << true << false;
    QTest::newRow("first frame") << tenForFive << 10.0 << true << true;
    QTest::newRow("last frame") << tenForFive << 14.0 << true << true;
    QTest::newRow("just before the end") << tenForFive << 14.999 << true << true;
    QTest::newRow("end") << tenForFive << 15.0 << true << false;
    QTest::newRow("inactive parent") << tenForFive << 12.0 << false << false;
    QTest::newRow("no timing is never active") << QJsonObject{} << 0.0 << true << false;
}

void TestCompositorLayer::activity()
{
    QFETCH(QJsonObject, timing);
    QFETCH(double, frame);
    QFETCH(bool, parentActive);
    QFETCH(bool, active);

    CompositorFixture f(kW, kH);
    QJsonObject clip = shapeClip("s", 0, "#ffffff", 40, 20);
    // The helper's own timing is taken out so that the row's timing is the only one. Otherwise the
    // row without timing would still test a timed clip.
    clip.remove("start");
    clip.remove("duration");
    for (auto it = timing.constBegin(); it != timing.constEnd(); ++it)
        clip[it.key()] = it.value();
    QQuickItem* layer = loadLayer(f, clip, {{"currentFrame", frame}, {"parentActive", parentActive}});
    QVERIFY2(layer, qPrintable(f.harness.warnings().join('\n')));
    // The same answer is checked at three levels: the layer's property, the item's visibility and
    // the rendered pixel. The 40 x 20 shape covers the canvas centre, so alpha there is 255 when
    // it shows and 0 when it doesn't.
    QCOMPARE(layer->property("active").toBool(), active);
    QCOMPARE(layer->isVisible(), active);
    const QImage picture = f.harness.render();
    QCOMPARE(pixelAt(picture, kW / 2, kH / 2).a, active ? 255 : 0);
}

// The window is 2 s up to, but not including, 4 s. A time 0.00000005 s short of either edge counts
// as having reached it, while 0.00001 s short does not. Inside the window the clean asset has its
// own clock that starts at the window's start, so 3.25 s asks for 1.25 s. The URL fields are
// asset, seconds, width, revision and proxy flag.
void TestCompositorLayer::removalWindow_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("removalActive");
    QTest::addColumn<QString>("url");

    QTest::newRow("before") << 1.99999 << false << "image://frames/own/1.999990/128/0/0";
    // The raw difference is slightly negative here, yet the URL must read 0.000000 without a minus
    // sign.
    QTest::newRow("within the tolerance of the start") << 1.99999995 << true << "image://frames/clean/0.000000/128/0/0";
    QTest::newRow("start") << 2.0 << true << "image://frames/clean/0.000000/128/0/0";
    QTest::newRow("inside") << 3.25 << true << "image://frames/clean/1.250000/128/0/0";
    QTest::newRow("within the tolerance of the end") << 3.99999995 << false << "image://frames/own/4.000000/128/0/0";
    QTest::newRow("end") << 4.0 << false << "image://frames/own/4.000000/128/0/0";
}

void TestCompositorLayer::removalWindow()
{
    QFETCH(double, seconds);
    QFETCH(bool, removalActive);
    QFETCH(QString, url);

    CompositorFixture f(kW, kH);
    // at the clip's first frame the source time is its "sourceIn"
    QJsonObject clip{{"id", "v"}, {"type", "video"}, {"assetId", "own"}, {"start", 0}, {"duration", 300},
                     {"sourceIn", seconds}, {"removal", QJsonObject{{"assetId", "clean"}, {"start", 2}, {"end", 4}}}};
    QQuickItem* layer = loadLayer(f, clip);
    QVERIFY(layer);
    QCOMPARE(layer->property("removalActive").toBool(), removalActive);
    QCOMPARE(layer->property("visualAsset").toString(), removalActive ? QString("clean") : QString("own"));
    QCOMPARE(layer->property("frameSource").toString(), url);
    // The picture item must be bound to the same string. A correct frameSource that didn't reach
    // it would show the wrong frame.
    QQuickItem* media = findItem(layer, "media");
    QVERIFY(media);
    QCOMPARE(media->property("source").toString(), url);

    // the removal applies to video clips only
    clip["type"] = "image";
    QQuickItem* image = loadLayer(f, clip);
    QVERIFY(!image->property("removalActive").toBool());
    // Switched to an image, the same clip goes back to its own asset, and the time in the URL is a
    // plain 0 whatever sourceIn says.
    QCOMPARE(image->property("frameSource").toString(), QString("image://frames/own/0/128/0/0"));
}

// The matte follows the same rule as the removal: start included, end excluded, both with the
// small tolerance, and time counted from the window's start. At 4.9 s with a start of 1 s the
// matte is asked for 3.9 s. Outside the window the layer names a white image rather than an empty
// source.
void TestCompositorLayer::matteWindow_data()
{
    QTest::addColumn<QJsonObject>("range");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("source");

    const QJsonObject oneToFive{{"matteStart", 1}, {"matteEnd", 5}};
    QTest::newRow("before") << oneToFive << 0.99999 << "image://lut/white";
    QTest::newRow("start within the tolerance") << oneToFive << 0.99999995 << "image://frames/matte:m1/0.000000/512";
    QTest::newRow("inside") << oneToFive << 4.9 << "image://frames/matte:m1/3.900000/512";
    QTest::newRow("end within the tolerance") << oneToFive << 4.99999995 << "image://lut/white";
    // Without matteEnd the window doesn't close, so 100 s still reads the matte, at 99 s.
    QTest::newRow("open end") << QJsonObject{{"matteStart", 1}} << 100.0 << "image://frames/matte:m1/99.000000/512";
    QTest::newRow("no start reads 0") << QJsonObject{{"matteEnd", 5}} << 0.5 << "image://frames/matte:m1/0.500000/512";
}

void TestCompositorLayer::matteWindow()
{
    QFETCH(QJsonObject, range);
    QFETCH(double, seconds);
    QFETCH(QString, source);

    CompositorFixture f(kW, kH);
    QJsonObject clip{{"id", "v"}, {"type", "video"}, {"assetId", "own"}, {"start", 0}, {"duration", 300},
                     {"sourceIn", seconds}, {"matteId", "m1"}};
    for (auto it = range.constBegin(); it != range.constEnd(); ++it)
        clip[it.key()] = it.value();
    QQuickItem* layer = loadLayer(f, clip);
    QVERIFY(layer);
    // The expected flag is derived from the expected URL: the matte counts as active exactly when
    // the source is not the white image.
    QCOMPARE(layer->property("matteActive").toBool(), source != QLatin1String("image://lut/white"));
    QCOMPARE(layer->property("matteSource").toString(), source);

    // an inactive layer binds the white image whatever its time
    QQuickItem* inactive = loadLayer(f, clip, {{"currentFrame", 400}});
    QVERIFY(!inactive->property("matteActive").toBool());
    QCOMPARE(inactive->property("matteSource").toString(), QString("image://lut/white"));
}

// The requested width starts from the canvas width in export and from previewWidth in preview. It
// is then multiplied by the size of the clip's scale and the parents' scale, brought to a multiple
// of 32 and kept between 64 and 4096. Preview URLs carry the revision; export URLs have 0 there.
void TestCompositorLayer::frameUrl_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("exportMode");
    QTest::addColumn<int>("canvasWidth");
    QTest::addColumn<int>("previewWidth");
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("scale");       // the clip's own
    QTest::addColumn<double>("parentScale"); // the enclosing layers'
    QTest::addColumn<QString>("expected");   // %1 is the project's revision

    QTest::newRow("video in preview") << "video" << false << 1920 << 960 << false << 1.5 << 1.0 << 1.0
                                      << "image://frames/a/1.500000/960/%1/0";
    QTest::newRow("video in preview, quarter, proxies")
        << "video" << false << 1920 << 480 << true << 0.25 << 1.0 << 1.0 << "image://frames/a/0.250000/480/%1/1";
    // The preview width of 960 must be ignored in export, where the full canvas width of 1920 is
    // requested.
    QTest::newRow("video in export") << "video" << true << 1920 << 960 << false << 1.5 << 1.0 << 1.0
                                     << "image://frames/a/1.500000/1920/0/0";
    QTest::newRow("export width at most 4096") << "video" << true << 5120 << 960 << false << 2.0 << 1.0 << 1.0
                                               << "image://frames/a/2.000000/4096/0/0";
    QTest::newRow("negative seconds read 0") << "video" << true << 1920 << 960 << false << -0.5 << 1.0 << 1.0
                                             << "image://frames/a/0.000000/1920/0/0";
    QTest::newRow("image always at 0") << "image" << false << 1920 << 1920 << false << 3.0 << 1.0 << 1.0
                                       << "image://frames/a/0/1920/%1/0";
    QTest::newRow("a shape asks for nothing") << "shape" << false << 1920 << 960 << false << 1.0 << 1.0 << 1.0
                                              << "";
    // A picture is asked for at the size it is drawn, in steps of 32 pixels.
    QTest::newRow("half size in export") << "video" << true << 1920 << 960 << false << 1.0 << 0.5 << 1.0
                                         << "image://frames/a/1.000000/960/0/0";
    QTest::newRow("enlarged in export") << "video" << true << 1920 << 960 << false << 1.0 << 1.5 << 1.0
                                        << "image://frames/a/1.000000/2880/0/0";
    // The sign of a mirrored scale is dropped: 1920 * 0.33 = 633.6, which becomes 640, the next
    // multiple of 32.
    QTest::newRow("mirrored at a third in export") << "video" << true << 1920 << 960 << false << 1.0 << -0.33 << 1.0
                                                   << "image://frames/a/1.000000/640/0/0";
    // Both scales count: 960 * 0.5 * 0.5 = 240, which becomes 256.
    QTest::newRow("half size inside a half-size composition in preview")
        << "video" << false << 1920 << 960 << false << 1.0 << 0.5 << 0.5 << "image://frames/a/1.000000/256/%1/0";
    // 1920 * 0.01 is about 19 pixels, so the lower limit of 64 applies.
    QTest::newRow("never below 64") << "image" << true << 1920 << 960 << false << 1.0 << 0.01 << 1.0
                                    << "image://frames/a/0/64/0/0";
}

void TestCompositorLayer::frameUrl()
{
    QFETCH(QString, type);
    QFETCH(bool, exportMode);
    QFETCH(int, canvasWidth);
    QFETCH(int, previewWidth);
    QFETCH(bool, proxy);
    QFETCH(double, seconds);
    QFETCH(double, scale);
    QFETCH(double, parentScale);
    QFETCH(QString, expected);

    CompositorFixture f(kW, kH);
    f.project->setProxyEnabled(proxy);
    const QJsonObject clip{{"id", "c"},        {"type", type},    {"assetId", "a"},
                           {"start", 0},       {"duration", 300}, {"params", QJsonObject{{"scale", scale}}},
                           {"sourceIn", seconds}};
    QQuickItem* layer = loadLayer(f, clip,
                                  {{"exportMode", exportMode}, {"canvasWidth", canvasWidth},
                                   {"previewWidth", previewWidth}, {"parentScale", parentScale}});
    QVERIFY(layer);
    // The revision is known only at run time, so it is filled in here. The check for %1 avoids the
    // warning Qt prints when arg() finds no placeholder, as in the export and shape rows.
    const QString url = expected.contains("%1") ? expected.arg(f.project->revisionNumber()) : expected;
    QCOMPARE(layer->property("frameSource").toString(), url);
    QCOMPARE(findItem(layer, "media")->property("source").toString(), url);

    // every edit gives the preview a new URL; export keeps revision 0
    const int before = f.project->revisionNumber();
    // The edit touches a different clip, so a changed preview URL can only come from the new
    // revision number. Rows without %1 must keep exactly the URL they had.
    QVERIFY(f.setClips({shapeClip("other", 0, "#ffffff", 10, 10)}));
    QVERIFY(f.project->revisionNumber() > before);
    const QString now = expected.contains("%1") ? expected.arg(f.project->revisionNumber()) : expected;
    QCOMPARE(layer->property("frameSource").toString(), now);

    // inactive or without an asset: no request
    layer->setProperty("currentFrame", 300);
    QCOMPARE(layer->property("frameSource").toString(), QString());
    QQuickItem* bare = loadLayer(
        f, QJsonObject{{"id", "c"}, {"type", type}, {"start", 0}, {"duration", 300}, {"sourceIn", seconds}});
    QCOMPARE(bare->property("frameSource").toString(), QString());
}

// The path opens at the first point. Each edge is then a cubic curve made of the outgoing handle
// of its start, the incoming handle of its end, and the end itself. The last curve returns to the
// first point before Z closes the path. Coordinates are fractions times the content's size, with
// two decimals.
void TestCompositorLayer::maskPathText_data()
{
    QTest::addColumn<QVariantList>("points");
    QTest::addColumn<QString>("svg");

    // content 200 x 100
    QTest::newRow("triangle without handles")
        << QVariantList{point(0.1, 0.2), point(0.9, 0.2), point(0.5, 0.8)}
        << "M 20.00 20.00 C 20.00 20.00 180.00 20.00 180.00 20.00 C 180.00 20.00 100.00 80.00 100.00 80.00 "
           "C 100.00 80.00 20.00 20.00 20.00 20.00 Z";
    // The first curve starts with x = (0.1 + 0.05) * 200 = 30 from the outgoing handle of a. Its
    // second control point has y = (0.2 - 0.1) * 100 = 10 from the incoming handle of b.
    QTest::newRow("handles: out of a, in of b")
        << QVariantList{point(0.1, 0.2, -0.05, 0, 0.05, 0), point(0.9, 0.2, 0, -0.1, 0, 0.1),
                        point(0.5, 0.8, 0.1, 0, -0.1, 0)}
        << "M 20.00 20.00 C 30.00 20.00 180.00 10.00 180.00 20.00 C 180.00 30.00 120.00 80.00 100.00 80.00 "
           "C 80.00 80.00 10.00 20.00 20.00 20.00 Z";
    // 0.123456 * 200 = 24.6912 is written as 24.69, and 0.654321 * 100 as 65.43.
    QTest::newRow("rounding to two decimals")
        << QVariantList{point(0.123456, 0.5), point(0.5, 0.654321), point(0.333333, 0.111111)}
        << "M 24.69 50.00 C 24.69 50.00 100.00 65.43 100.00 65.43 C 100.00 65.43 66.67 11.11 66.67 11.11 "
           "C 66.67 11.11 24.69 50.00 24.69 50.00 Z";
    QTest::newRow("fewer than three points") << QVariantList{point(0, 0), point(1, 1)} << "";
}

void TestCompositorLayer::maskPathText()
{
    QFETCH(QVariantList, points);
    QFETCH(QString, svg);

    CompositorFixture f(kW, kH);
    // The shape is larger than the canvas on purpose or not, but its 200 x 100 content, not the
    // 128 x 72 canvas, is what the fractions are multiplied by.
    QJsonObject clip = shapeClip("s", 0, "#ffffff", 200, 100);
    clip["masks"] = QJsonArray{QJsonObject{{"points", jsonPoints(points)}}};
    QQuickItem* layer = loadLayer(f, clip, {{"currentFrame", 5}});
    QVERIFY(layer);
    const QVariantList records = plain(layer->property("masksNow")).toList();
    // A mask with too few points still has a record. Only its path text is empty.
    QCOMPARE(records.size(), 1);
    const QVariantMap record = records.first().toMap();
    QCOMPARE(record.value("svg").toString(), svg);
    QCOMPARE(record.value("index").toInt(), 0);
    QCOMPARE(record.value("subtract").toBool(), false);
    QCOMPARE(record.value("dx").toDouble(), 0.0);
    QCOMPARE(record.value("dy").toDouble(), 0.0);

    // mask-track offsets move every point, handles included, before scaling
    QVariant moved;
    // The offsets are fractions too: 0.05 of 200 moves x by +10, and -0.1 of 100 moves y by -10.
    QMetaObject::invokeMethod(layer, "maskPath", Q_RETURN_ARG(QVariant, moved), Q_ARG(QVariant, points),
                              Q_ARG(QVariant, 0.05), Q_ARG(QVariant, -0.1), Q_ARG(QVariant, 200), Q_ARG(QVariant, 100));
    QString shifted = svg;
    if (!svg.isEmpty()) {
        QStringList tokens = svg.split(' ');
        // The expected text is built from the unshifted one. Starting at 1 skips the M, the
        // letters C and Z are passed over without being counted, and the remaining numbers
        // alternate between x and y. "20.00 20.00" therefore becomes "30.00 10.00".
        for (int i = 1, coordinate = 0; i < tokens.size(); ++i) {
            if (tokens[i] == "C" || tokens[i] == "Z")
                continue;
            const double offset = coordinate++ % 2 == 0 ? 10.0 : -10.0;
            tokens[i] = QString::number(tokens[i].toDouble() + offset, 'f', 2);
        }
        shifted = tokens.join(' ');
    }
    QCOMPARE(plain(moved).toString(), shifted);
}

void TestCompositorLayer::maskKeys_data()
{
    QTest::addColumn<double>("frame"); // timeline frame; the clip starts at 10 with animationOffset 2
    QTest::addColumn<bool>("mismatched");
    QTest::addColumn<double>("firstX");

    // keys at local frames 4 (x 0.2) and 14 (x 0.6)
    QTest::newRow("before the first key") << 10.0 << false << 0.2;
    QTest::newRow("at the first key") << 12.0 << false << 0.2;
    QTest::newRow("a quarter of the way") << 14.5 << false << 0.3;
    QTest::newRow("halfway") << 17.0 << false << 0.4;
    QTest::newRow("at the last key") << 22.0 << false << 0.6;
    QTest::newRow("after the last key") << 40.0 << false << 0.6;
    // Points can't be paired when the counts differ, so there is no blending: the earlier key's
    // shape stays until the later key's frame is reached.
    QTest::newRow("mismatched counts hold the earlier key") << 17.0 << true << 0.2;
    QTest::newRow("mismatched counts, at the last key") << 22.0 << true << 0.6;
}

void TestCompositorLayer::maskKeys()
{
    QFETCH(double, frame);
    QFETCH(bool, mismatched);
    QFETCH(double, firstX);

    CompositorFixture f(kW, kH);
    // The first point has an incoming handle in this key and none in the earlier one, so blended
    // handles give values that differ from both keys.
    QVariantList later{point(0.6, 0.1, 0.02, 0.04), point(0.9, 0.1), point(0.9, 0.9)};
    if (mismatched)
        later.append(point(0.6, 0.9));
    const QJsonArray keys{QJsonObject{{"frame", 4}, {"points", jsonPoints({point(0.2, 0.1), point(0.5, 0.1), point(0.5, 0.9)})}},
                          QJsonObject{{"frame", 14}, {"points", jsonPoints(later)}}};
    QJsonObject clip = shapeClip("s", 0, "#ffffff", 100, 100, 10, 100);
    clip["animationOffset"] = 2;
    // The mask's own points begin at x = 0, a value no row expects, so a layer that ignored the
    // keys would fail in each row.
    clip["masks"] = QJsonArray{QJsonObject{{"points", jsonPoints({point(0, 0), point(1, 0), point(1, 1)})}, {"keys", keys}}};
    QQuickItem* layer = loadLayer(f, clip, {{"currentFrame", frame}});
    QVERIFY(layer);
    const QVariantMap record = plain(layer->property("masksNow")).toList().value(0).toMap();
    const QVariantList points = record.value("points").toList();
    QVERIFY(!points.isEmpty());
    QVERIFY2(std::abs(points.first().toList().value(0).toDouble() - firstX) < 1e-9,
             qPrintable(QString::number(points.first().toList().value(0).toDouble())));
    if (!mismatched && frame > 12 && frame < 22) {
        // every one of the six numbers is blended, handles included
        const double t = (firstX - 0.2) / 0.4;
        QVERIFY(std::abs(points.first().toList().value(2).toDouble() - 0.02 * t) < 1e-9);
        QVERIFY(std::abs(points.first().toList().value(3).toDouble() - 0.04 * t) < 1e-9);
        QVERIFY(std::abs(points.at(1).toList().value(0).toDouble() - (0.5 + 0.4 * t)) < 1e-9);
    }
}

// Adding masks are drawn before subtracting ones, whatever order the clip lists them in. Otherwise
// a hole cut first would be filled again by a larger adding mask.
void TestCompositorLayer::maskCoverage_data()
{
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<QList<int>>("order");   // mask indices as drawn
    QTest::addColumn<int>("outside");        // red at the corner, 0..255
    QTest::addColumn<int>("ring");           // between the inner and the outer square
    QTest::addColumn<int>("middle");         // inside the inner square

    // mask 0 is the inner square, mask 1 the outer one
    QTest::newRow("subtract listed before add") << QStringList{"subtract", "add"} << QList<int>{1, 0} << 0 << 255 << 0;
    // An empty mode counts as adding.
    QTest::newRow("two adding") << QStringList{"add", ""} << QList<int>{0, 1} << 0 << 255 << 255;
    // Coverage starts at nothing, so subtracting masks by themselves leave the whole texture at 0.
    QTest::newRow("only subtracting") << QStringList{"subtract", "subtract"} << QList<int>{0, 1} << 0 << 0 << 0;
}

// The mask texture that the grade effect reads: red is coverage.
void TestCompositorLayer::maskCoverage()
{
    QFETCH(QStringList, modes);
    QFETCH(QList<int>, order);
    QFETCH(int, outside);
    QFETCH(int, ring);
    QFETCH(int, middle);

    CompositorFixture f(kW, kH);
    // In pixels the outer square spans x 32 to 96 and y 18 to 54, and the inner one about x 51 to
    // 77 and y 29 to 43.
    const QVariantList outer{point(0.25, 0.25), point(0.75, 0.25), point(0.75, 0.75), point(0.25, 0.75)};
    const QVariantList inner{point(0.4, 0.4), point(0.6, 0.4), point(0.6, 0.6), point(0.4, 0.6)};
    // The shape fills the canvas, so a fraction of the content is the same fraction of the canvas,
    // and the sample points can be given in canvas pixels.
    QJsonObject clip = shapeClip("s", 0, "#8877ee", kW, kH);
    clip["masks"] = QJsonArray{QJsonObject{{"points", jsonPoints(inner)}, {"mode", modes.at(0)}},
                               QJsonObject{{"points", jsonPoints(outer)}, {"mode", modes.at(1)}}};
    QQuickItem* layer = loadLayer(f, clip, {{"currentFrame", 1}});
    QVERIFY(layer);
    // Each record keeps the mask's index from the clip's list, so the sequence of indices shows
    // the drawing order.
    QList<int> drawn;
    for (const QVariant& r : plain(layer->property("masksNow")).toList())
        drawn.append(r.toMap().value("index").toInt());
    QCOMPARE(drawn, order);

    f.harness.render();
    QQuickItem* texture = findItem(layer, "maskTexture");
    QVERIFY(texture);
    QVERIFY(showTexture(f.harness, texture, QSize(kW, kH)));
    // The probe joined the scene after the first render, so a second one is needed to read the
    // texture through it.
    const QImage coverage = f.harness.render();
    QCOMPARE(pixelAt(coverage, 3, 3).r, outside);
    // 128 * 3 / 10 = 38 in integers, which is right of the outer edge at 32 and left of the inner
    // edge at about 51.
    QCOMPARE(pixelAt(coverage, kW * 3 / 10, kH / 2).r, ring);
    QCOMPARE(pixelAt(coverage, kW / 2, kH / 2).r, middle);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// The default shape renderer draws hard edges; the mask texture's
// multisampling gives a slanted edge its in-between coverage.
void TestCompositorLayer::maskEdgesAreSmoothed()
{
    CompositorFixture f(kW, kH);
    QJsonObject clip = shapeClip("s", 0, "#8877ee", kW, kH);
    // None of the triangle's sides is horizontal or vertical, so each of them cuts through pixels.
    clip["masks"] = QJsonArray{QJsonObject{{"points", jsonPoints({point(0.1, 0.1), point(0.9, 0.3), point(0.3, 0.9)})}}};
    QQuickItem* layer = loadLayer(f, clip, {{"currentFrame", 1}});
    QVERIFY(layer);
    f.harness.render();
    QVERIFY(showTexture(f.harness, findItem(layer, "maskTexture"), QSize(kW, kH)));
    const QImage coverage = f.harness.render();
    int partial = 0;
    int full = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int red = pixelAt(coverage, x, y).r;
            // Counts reds of 21 to 234, a band that leaves out small deviations from empty or
            // full. Hard edges would give no such pixels.
            partial += red > 20 && red < 235 ? 1 : 0;
            full += red >= 250 ? 1 : 0;
        }
    }
    QVERIFY2(partial > 40, qPrintable(QString::number(partial)));
    // The triangle covers about 2765 pixels, so this confirms that it was filled and that the
    // partial pixels belong to its edges.
    QVERIFY(full > 1000);
}

// A composition clip at speed 2 shows its children at twice the rate: the
// child frame is the parent's source seconds times the frame rate.
void TestCompositorLayer::nestedCompositionFollowsSpeed()
{
    CompositorFixture f(kW, kH);
    QString error;
    QVERIFY2(f.setComposition("kids", {shapeClip("red", 0, "#ff0000", kW, kH, 0, 30),
                                       shapeClip("green", 0, "#00ff00", kW, kH, 30, 30)},
                              2, 60, &error),
             qPrintable(error));
    QJsonObject comp{{"id", "nest"}, {"type", "composition"}, {"compositionId", "kids"}, {"track", 0},
                     {"start", 10}, {"duration", 30}, {"speed", 2}};
    QVERIFY2(f.setClips({comp}, 2, &error), qPrintable(error));
    // The transparent background is what lets the last check see alpha 0 once the composition has
    // ended.
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}, {"currentFrame", 24}}));
    QImage picture = f.harness.render();
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
    QQuickItem* nest = f.layer("nest");
    QVERIFY(nest);
    // Timeline frame 24 is 14 frames into the clip. At speed 2 that is child frame 28, or 28/30 s,
    // still inside the red child's frames 0 to 29.
    QVERIFY(std::abs(nest->property("sourceSeconds").toDouble() - 28.0 / 30) < 1e-9);
    QCOMPARE(describe(pixelAt(picture, kW / 2, kH / 2)), describe({255, 0, 0, 255}));

    // One timeline frame later the child frame is (25 - 10) * 2 = 30, the first frame of green and
    // the first one without red.
    f.scene()->setProperty("currentFrame", 25);
    picture = f.harness.render();
    QCOMPARE(describe(pixelAt(picture, kW / 2, kH / 2)), describe({0, 255, 0, 255}));
    // the children read the parent's clock and activity
    QQuickItem* nested = findItem(nest, "layers");
    QVERIFY(nested);
    QCOMPARE(nested->property("count").toInt(), 2);
    // itemAt() gives the delegate at that index and layerOf() the layer belonging to it. Index 1
    // is the green child.
    QObject* green = call(nested, "layerOf", call(nested, "itemAt", 1)).value<QObject*>();
    QVERIFY(green);
    QCOMPARE(green->property("currentFrame").toDouble(), 30.0);

    // Frame 40 is start 10 plus duration 30, the first frame past the composition. Its children
    // are told through parentActive.
    f.scene()->setProperty("currentFrame", 40);
    picture = f.harness.render();
    QCOMPARE(pixelAt(picture, kW / 2, kH / 2).a, 0);
    QVERIFY(!green->property("parentActive").toBool());
}

// The point is tested in the shape's own coordinates after undoing its transform, so a turned or
// scaled shape is hit where it is drawn. Edges count as inside. A nearly transparent layer is
// passed over, with the limit somewhere from 0.02 up to 0.03.
void TestCompositorLayer::hitTest_data()
{
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("hit");

    // a 40 x 20 shape in the middle of the 128 x 72 canvas: x 44..84, y 26..46
    QTest::newRow("inside") << QJsonObject{} << QPointF(50, 30) << true;
    QTest::newRow("left edge included") << QJsonObject{} << QPointF(44, 30) << true;
    QTest::newRow("bottom right corner included") << QJsonObject{} << QPointF(84, 46) << true;
    QTest::newRow("just outside") << QJsonObject{} << QPointF(84.5, 30) << false;
    QTest::newRow("opacity 0.02") << QJsonObject{{"opacity", 0.02}} << QPointF(64, 36) << false;
    QTest::newRow("opacity 0.03") << QJsonObject{{"opacity", 0.03}} << QPointF(64, 36) << true;
    // The moved box spans x 74 to 114. The point at x = 90 would miss the unmoved one, which ends
    // at 84.
    QTest::newRow("moved") << QJsonObject{{"x", 30}} << QPointF(90, 36) << true;
    // A quarter turn makes the box 20 wide and 40 tall, x 54 to 74 and y 16 to 56. This point is
    // below the unturned box.
    QTest::newRow("turned a quarter: the tall box") << QJsonObject{{"rotation", 90}} << QPointF(64, 54) << true;
    QTest::newRow("turned a quarter: no longer wide") << QJsonObject{{"rotation", 90}} << QPointF(80, 36) << false;
    // At scale 2 the box spans x 24 to 104 and y 16 to 56, growing from its centre.
    QTest::newRow("scaled up") << QJsonObject{{"scale", 2}} << QPointF(100, 44) << true;
}

void TestCompositorLayer::hitTest()
{
    QFETCH(QJsonObject, params);
    QFETCH(QPointF, point);
    QFETCH(bool, hit);

    CompositorFixture f(kW, kH);
    const QJsonObject clip = withParams(shapeClip("s", 0, "#ffffff", 40, 20), params);
    QQuickItem* layer = loadLayer(f, clip, {{"currentFrame", 3}});
    QVERIFY(layer);
    QCOMPARE(call(layer, "hitTest", point.x(), point.y()).toBool(), hit);
    // The same point is tried again at a frame where the layer no longer shows, so a hit depends
    // on time as well as position.
    layer->setProperty("currentFrame", 400);
    QCOMPARE(call(layer, "hitTest", point.x(), point.y()).toBool(), false);
}

// A composition layer is hit where an active child is; its clickable box is
// the bounding box of its active children, or the canvas when none is active.
void TestCompositorLayer::compositionHitsItsChildren()
{
    CompositorFixture f(kW, kH);
    const QJsonObject small = withParams(shapeClip("small", 0, "#ff0000", 20, 10, 0, 30), {{"x", -30}});
    // This child would cover the canvas centre, but it starts at frame 30. At frame 5 it must add
    // nothing to the hits or to the bounding box.
    QJsonObject late = shapeClip("late", 1, "#00ff00", 20, 10, 30, 30);
    QVERIFY(f.setComposition("kids", {small, late}, 2, 60));
    QJsonObject adjustment{{"id", "adj"}, {"type", "adjustment"}, {"track", 1}, {"start", 0}, {"duration", 30}};
    QVERIFY(f.setClips({QJsonObject{{"id", "nest"}, {"type", "composition"}, {"compositionId", "kids"}, {"track", 0},
                                    {"start", 0}, {"duration", 60}},
                        adjustment},
                       2));
    QVERIFY(f.loadScene({{"exportMode", true}, {"currentFrame", 5}}));
    f.harness.render();
    QQuickItem* nest = f.layer("nest");
    QVERIFY(nest);
    QCOMPARE(call(nest, "hitTest", 24, 36).toBool(), true);  // on the child moved left
    QCOMPARE(call(nest, "hitTest", 64, 36).toBool(), false); // the canvas middle is empty
    // Moved left by 30, the child's centre is (34, 36). Its 20 x 10 box therefore starts at (24,
    // 31).
    QCOMPARE(nest->property("hitRect").toRectF(), QRectF(24, 31, 20, 10));

    // an adjustment layer draws nothing but is hit over the whole canvas
    QQuickItem* adj = f.layer("adj");
    QCOMPARE(call(adj, "hitTest", 1, 1).toBool(), true);
    QCOMPARE(call(adj, "hitTest", kW - 1, kH - 1).toBool(), true);

    // Frame 65 is past the composition's 60 frames, so no child is active and the box falls back
    // to the canvas.
    f.scene()->setProperty("currentFrame", 65);
    f.harness.render();
    QCOMPARE(nest->property("hitRect").toRectF(), QRectF(0, 0, kW, kH));
}

// A shape turned by 30 degrees and scaled by 1.5 covers exactly the pixels
// that the reference transform puts inside its rectangle.
void TestCompositorLayer::rotatedScaledShape()
{
    CompositorFixture f(kW, kH);
    const QJsonObject clip =
        withParams(shapeClip("s", 0, "#ffffff", 40, 20), {{"rotation", 30}, {"scale", 1.5}, {"x", 10}, {"y", -5}});
    QVERIFY(f.setClips({clip}));
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}}));
    const QImage picture = f.harness.render();

    // canvas point -> content point: centre at the canvas middle plus (x, y)
    const QPointF centre(kW / 2.0 + 10, kH / 2.0 - 5);
    // QTransform applies the calls to a point in reverse order. The 40 x 20 content is first
    // centred on the origin, then scaled, turned and moved to its place. Another order would turn
    // the shape around its corner or scale the offset.
    QTransform toCanvas;
    toCanvas.translate(centre.x(), centre.y());
    toCanvas.rotate(30);
    toCanvas.scale(1.5, 1.5);
    toCanvas.translate(-20, -10);
    const QTransform toContent = toCanvas.inverted();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Pixels are judged at their centres, hence the added half.
            const QPointF q = toContent.map(QPointF(x + 0.5, y + 0.5));
            // The smallest distance to the four edges in content units, negative outside. Pixels
            // within one unit of an edge, which is 1.5 canvas pixels here, are not checked,
            // because they may be partly covered.
            const double margin = std::min({q.x(), 40 - q.x(), q.y(), 20 - q.y()});
            const int alpha = pixelAt(picture, x, y).a;
            if (margin > 1.0) {
                ++inside;
                QVERIFY2(alpha >= 250, qPrintable(QStringLiteral("inside at %1,%2: %3").arg(x).arg(y).arg(alpha)));
            } else if (margin < -1.0) {
                ++outside;
                QVERIFY2(alpha <= 5, qPrintable(QStringLiteral("outside at %1,%2: %3").arg(x).arg(y).arg(alpha)));
            }
        }
    }
    // The scaled shape is 60 x 30 pixels, and without the edge band about 1539 remain inside and
    // 7137 outside. The limits make sure that both branches really ran.
    QVERIFY(inside > 900);
    QVERIFY(outside > 6000);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// A clip of a generated video shows the frame its source time names: the
// frame index is coded in the picture.
void TestCompositorLayer::videoLayerShowsTheDecodedFrame()
{
    // Declared before the fixture, so it is destroyed after it and the video file exists for as
    // long as the project uses it.
    QTemporaryDir dir;
    constexpr int w = MediaFixtures::codeWidth;
    constexpr int h = MediaFixtures::codeHeight;
    // The canvas has the size of the coded picture, so the code is drawn pixel for pixel and can
    // be read back from the render.
    CompositorFixture f(w, h);
    QString error = addCodedVideo(f, dir.filePath("coded.mp4"), 60);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject clip{{"id", "v"}, {"type", "video"}, {"assetId", "coded"}, {"track", 0},
                           {"start", 10}, {"duration", 40}, {"sourceIn", 0.5}};
    QVERIFY2(f.setClips({clip}, 2, &error), qPrintable(error));
    QVERIFY(f.loadScene({{"exportMode", true}, {"currentFrame", 14}}));
    QImage picture = f.harness.render();
    // timeline frame 14 is 4 frames into the clip: 0.5 s + 4/30 s, source frame 19
    QCOMPARE(MediaFixtures::readCode(picture), 19);

    f.scene()->setProperty("currentFrame", 30);
    picture = f.harness.render();
    // Frame 30 is 20 frames into the clip, and sourceIn adds 15 more at 30 fps, which makes source
    // frame 35.
    QCOMPARE(MediaFixtures::readCode(picture), 35);

    // in preview the frame loads off the render thread and the previous
    // picture stays up until it has arrived
    f.scene()->setProperty("exportMode", false);
    f.scene()->setProperty("previewWidth", w);
    f.scene()->setProperty("currentFrame", 12);
    // Waiting for this frame gives the loop a known starting picture: 2 frames into the clip plus
    // 15 is 17.
    picture = f.harness.renderSettled();
    QCOMPARE(MediaFixtures::readCode(picture), 17);
    for (int frame = 13; frame < 20; ++frame) {
        f.scene()->setProperty("currentFrame", frame);
        // the very next frame shows the old picture or the new one, never none
        const int shown = MediaFixtures::readCode(f.harness.render());
        // At frame 13, for example, the old picture is 17 and the new one 18. A blank or any other
        // picture fails.
        QVERIFY2(shown == frame + 4 || shown == frame + 5, qPrintable(QString::number(shown)));
        // Settling before the next step means that the picture one frame back is the only old one
        // the next iteration can find.
        QCOMPARE(MediaFixtures::readCode(f.harness.renderSettled()), frame + 5);
    }
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Filtering is off when the picture's pixels fall exactly on the canvas pixels, which holds for
// whole-pixel moves. A half-pixel move, a scale or a turn puts them between pixels and needs it.
void TestCompositorLayer::pictureFilteredOnlyOffTheGrid_data()
{
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<bool>("smooth");
    QTest::newRow("pixel for pixel") << QJsonObject{} << false;
    QTest::newRow("moved by whole pixels") << QJsonObject{{"x", 3}, {"y", -2}} << false;
    QTest::newRow("moved by half a pixel") << QJsonObject{{"x", 0.5}} << true;
    QTest::newRow("scaled") << QJsonObject{{"scale", 0.9}} << true;
    QTest::newRow("turned") << QJsonObject{{"rotation", 5}} << true;
}

void TestCompositorLayer::pictureFilteredOnlyOffTheGrid()
{
    QFETCH(QJsonObject, params);
    QFETCH(bool, smooth);
    QTemporaryDir dir;
    CompositorFixture f(MediaFixtures::codeWidth, MediaFixtures::codeHeight);
    QString error = addCodedVideo(f, dir.filePath("coded.mp4"), 10);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject clip{{"id", "v"}, {"type", "video"}, {"assetId", "coded"}, {"track", 0},
                           {"start", 0}, {"duration", 10}, {"params", params}};
    QVERIFY2(f.setClips({clip}, 1, &error), qPrintable(error));
    QVERIFY(f.loadScene({{"exportMode", true}, {"currentFrame", 3}}));
    QQuickItem* media = findItem(f.scene(), "media");
    QVERIFY(media);
    const QImage drawn = f.harness.render();
    QCOMPARE(media->property("smooth").toBool(), smooth);
    // Unfiltered only where filtering would give the same pixels.
    media->setProperty("smooth", true);
    // In the unfiltered rows this compares both ways of drawing and demands identical pixels. In
    // the other rows smoothing was already on, so the picture simply has to stay the same.
    QCOMPARE(f.harness.render(), drawn);
}

QTEST_MAIN(TestCompositorLayer)
#include "tst_compositor_layer.moc"
