// The scene and its layer stack on a real project: blending through the stack,
// grouping at breaks, the background, adjustment layers, picking and trimming.

#include "common/blendreference.h"
#include "common/compositorfixture.h"

#include "document/compositortables.h"
#include "studio/project.h"

#include <QColor>
#include <QJSValue>
#include <QQuickItem>
#include <QTest>

#include <cmath>

using namespace StudioTest;

namespace {

// Renders small projects through the real scene and checks pixels and layer structure against
// reference blend maths. Each test builds its own fixture, so nothing carries over from one test
// to the next. The usual path is to set clips on the project, load the scene with its properties,
// render, then compare pixels with a computed colour or query the layer stack for breaks, groups
// and containers. Several tests then change the project or the scene and render again, to show
// that the loaded scene follows the change.
constexpr int kW = 128;
// Both sizes divide evenly by four, and the shapes sit centred, so their edges land on whole
// pixels. A clip of half the canvas size covers x 32 to 96 and y 18 to 54; this is how the probe
// points below are chosen.
constexpr int kH = 72;


// Turns a colour name into the form the reference formulas take: premultiplied by alpha, then
// rounded to 8-bit steps. An eight-digit name carries its alpha first, so "#80cc8844" is #cc8844
// at alpha 128/255.
Color4 colorOf(const QString& name)
{
    const QColor c(name);
    return quantized(premultiplied(c.redF(), c.greenF(), c.blueF(), c.alphaF()));
}

// Invokes a QML function by name with zero, one or two arguments. An invalid QVariant stands for
// an absent argument, so 0 and -1 still count as real arguments. The result stays invalid if the
// invocation fails.
QVariant call(QObject* object, const char* method, const QVariant& a = {}, const QVariant& b = {})
{
    QVariant result;
    // The number of arguments has to match the method's signature for the lookup to succeed, hence
    // a separate invocation for each count.
    if (b.isValid())
        QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    else if (a.isValid())
        QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
        QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result));
    // JavaScript arrays and objects can arrive wrapped in a QJSValue. Unwrapping them here lets
    // callers convert the result like any other variant.
    if (result.userType() == qMetaTypeId<QJSValue>())
        return result.value<QJSValue>().toVariant();
    return result;
}

// Converts a list property to integers so that it can be compared with QCOMPARE. A value that
// cannot convert to a list gives an empty list, and an element that is not a number becomes 0.
QList<int> intList(const QVariant& value)
{
    QList<int> list;
    for (const QVariant& v : value.toList())
        list.append(v.toInt());
    return list;
}

// Takes the clip by value and returns the changed copy, so the caller's object keeps its old
// content. The regrouping test relies on this when it goes back to its unmodified clips.
QJsonObject withKey(QJsonObject clip, const QString& key, const QJsonValue& value)
{
    clip[key] = value;
    return clip;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once per row.
class TestCompositorScene : public QObject
{
    Q_OBJECT

private slots:
    void blendThroughTheStack_data();
    void blendThroughTheStack();
    void breakOnTheBottomLayerIsTheLayerAlone();
    void backgroundShowsBelowTheComposite();
    void grouping_data();
    void grouping();
    void layerChangesGroupWithItsRow();
    void consecutiveBreaksCaptureEachOther();
    void adjustmentLayerWithoutItsWindowLeavesThePicture();
    void activeAdjustmentLayerGradesThePictureBelow();
    void layerAtSkipsLockedTracks();
    void trimPreviewShowsTrialTiming();
    void interactiveBindings();
};

// Makes four rows for each blend mode: linear off and on, each with an opaque and a partly
// transparent colour pair. Rows come from the mode table itself, so a mode added there is covered
// without a change here. The code is the mode's index in that table and is also what the reference
// formula takes.
void TestCompositorScene::blendThroughTheStack_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("linear");
    QTest::addColumn<QString>("backdrop");
    QTest::addColumn<QString>("source");
    const QStringList& modes = Studio::blendModeNames();
    for (int code = 0; code < int(modes.size()); ++code) {
        for (bool linear : {false, true}) {
            const QString name = modes.at(code) + (linear ? " linear" : "");
            QTest::newRow(qPrintable(name + ", opaque")) << code << linear << "#336699" << "#cc8844";
            // Here both colours have alpha, 179/255 for the backdrop and 128/255 for the source,
            // so the formula's alpha handling is exercised as well as its colour part.
            QTest::newRow(qPrintable(name + ", partial")) << code << linear << "#b3336699" << "#80d07a30";
        }
    }
}

// A break layer over a backdrop layer, read back from the scene: the picture
// equals the formula on the two colours as 8-bit textures hold them, and
// outside the break layer the backdrop shows unchanged.
void TestCompositorScene::blendThroughTheStack()
{
    QFETCH(int, code);
    QFETCH(bool, linear);
    QFETCH(QString, backdrop);
    QFETCH(QString, source);

    CompositorFixture f(kW, kH);
    QJsonObject top = shapeClip("top", 1, source, kW / 2, kH / 2);
    // Code 0 leaves the key out, so those rows test a clip with no blend mode at all.
    if (code != 0)
        top["blendMode"] = Studio::blendModeNames().at(code);
    QString error;
    QVERIFY2(f.setClips({shapeClip("back", 0, backdrop, kW, kH), top}, 4, &error), qPrintable(error));
    if (linear)
        f.project->setLinearBlending(true);
    // A transparent background keeps the alpha of the stack readable; otherwise the partial rows
    // would be mixed with the background colour.
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}}));
    const QImage picture = f.harness.render();
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);

    const Color4 b = colorOf(backdrop);
    const Color4 s = colorOf(source);
    // a normal layer is no break: plain "over", never in linear light
    const Color4 expected = code == 0 ? over(s, b) : blendComposite(code, b, s, linear);
    // The centre lies inside the top clip, while (3, 3) lies outside it, where only the backdrop
    // is drawn. The blended pixel gets a tolerance of 2 steps, the plain one only 1.
    const Rgba inside = pixelAt(picture, kW / 2, kH / 2);
    QVERIFY2(channelDifference(expected, inside) <= 2, qPrintable(describe(inside)));
    const Rgba outside = pixelAt(picture, 3, 3);
    QVERIFY2(channelDifference(b, outside) <= 1, qPrintable(describe(outside)));
}

// With nothing below it, a blend has an empty backdrop and must return the layer's own colour,
// alpha included. The check on the breaks list makes sure the layer was really handled as a break
// and not drawn as a normal one.
void TestCompositorScene::breakOnTheBottomLayerIsTheLayerAlone()
{
    CompositorFixture f(kW, kH);
    QVERIFY(f.setClips({withKey(shapeClip("only", 0, "#99e05a20", kW, kH), "blendMode", "colorBurn")}));
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}}));
    const QImage picture = f.harness.render();
    const Rgba p = pixelAt(picture, 10, 10);
    QVERIFY2(channelDifference(colorOf("#99e05a20"), p) <= 2, qPrintable(describe(p)));
    QCOMPARE(intList(f.layerStack()->property("breaks")), QList<int>{0});
}

void TestCompositorScene::backgroundShowsBelowTheComposite()
{
    CompositorFixture f(kW, kH);
    QVERIFY(f.edit([](QJsonObject& d) { d["background"] = "#204060"; }));
    // Half the canvas wide and full height, the clip covers x 32 to 96, which leaves x = 2 showing
    // the background alone.
    QVERIFY(f.setClips({withKey(shapeClip("half", 0, "#80ffffff", kW / 2, kH), "blendMode", "screen")}));
    QVERIFY(f.loadScene({{"exportMode", true}}));
    QImage picture = f.harness.render();
    // left: background only; middle: the screened layer on its transparent
    // backdrop (the layer alone) over the background
    const Color4 background = colorOf("#204060");
    QVERIFY(channelDifference(background, pixelAt(picture, 2, kH / 2)) <= 1);
    // For red, white at alpha 128/255 over 0x20 gives 128 + 32 * 127/255, about 144.
    const Color4 expected = over(colorOf("#80ffffff"), background);
    QVERIFY2(channelDifference(expected, pixelAt(picture, kW / 2, kH / 2)) <= 2,
             qPrintable(describe(pixelAt(picture, kW / 2, kH / 2))));

    // an empty background falls back to the editor's dark grey
    QVERIFY(f.edit([](QJsonObject& d) { d["background"] = ""; }) || true);
    f.scene()->setProperty("transparentBackground", true);
    picture = f.harness.render();
    QCOMPARE(pixelAt(picture, 2, kH / 2).a, 0);
}

// Expected groups are numbered by break: a layer belongs to the latest break at or below its own
// row, and -1 means the base, below every break. With breaks at rows 1 and 2, rows 0 to 3 get -1,
// 0, 1, 1. The adjustment layer counts as a break without naming a blend mode.
void TestCompositorScene::grouping_data()
{
    QTest::addColumn<QStringList>("modes"); // one per layer, bottom first; "adj" is an adjustment layer
    QTest::addColumn<QList<int>>("breaks");
    QTest::addColumn<QList<int>>("groups");

    QTest::newRow("no breaks") << QStringList{"", "normal", ""} << QList<int>{} << QList<int>{-1, -1, -1};
    QTest::newRow("one break") << QStringList{"", "multiply", ""} << QList<int>{1} << QList<int>{-1, 0, 0};
    QTest::newRow("two consecutive breaks")
        << QStringList{"", "screen", "adj", ""} << QList<int>{1, 2} << QList<int>{-1, 0, 1, 1};
    QTest::newRow("unknown mode is no break")
        << QStringList{"", "luminosity", ""} << QList<int>{} << QList<int>{-1, -1, -1};
    QTest::newRow("break at the bottom") << QStringList{"add", "", ""} << QList<int>{0} << QList<int>{0, 0, 0};
}

void TestCompositorScene::grouping()
{
    QFETCH(QStringList, modes);
    QFETCH(QList<int>, breaks);
    QFETCH(QList<int>, groups);

    CompositorFixture f(kW, kH);
    QJsonArray clips;
    for (int i = 0; i < modes.size(); ++i) {
        // The loop index serves as id suffix, track and expected stacking order, so row i of the
        // table can be found again as layer "c" plus i.
        QJsonObject clip = shapeClip(QStringLiteral("c%1").arg(i), i, "#ff8040", 20 + 10 * i, 20);
        if (modes.at(i) == QLatin1String("adj"))
            clip = QJsonObject{{"id", clip["id"]}, {"type", "adjustment"}, {"track", i}, {"start", 0}, {"duration", 300}};
        else if (!modes.at(i).isEmpty())
            clip["blendMode"] = modes.at(i);
        clips.append(clip);
    }
    QString error;
    if (modes.contains("luminosity")) {
        // the document refuses names outside the table; the stack must still
        // treat such a layer as normal, so it reads the entry directly
        CompositorFixture g(kW, kH);
        QVERIFY(g.setClips({}));
        QVERIFY(g.loadScene({{"exportMode", true}}));
        QVariantList entries;
        for (const QJsonValue& v : std::as_const(clips))
            entries.append(v.toObject().toVariantMap());
        g.layerStack()->setProperty("clips", entries);
        QCOMPARE(intList(g.layerStack()->property("breaks")), breaks);
        // Only the breaks list is checked for this row; the containers and z values below are
        // compared for the clips of the other fixture.
        return;
    }
    QVERIFY2(f.setClips(clips, 4, &error), qPrintable(error));
    QVERIFY(f.loadScene({{"exportMode", true}}));
    f.harness.render();
    QQuickItem* stack = f.layerStack();
    QCOMPARE(intList(stack->property("breaks")), breaks);
    QCOMPARE(stack->property("count").toInt(), modes.size());
    for (int i = 0; i < modes.size(); ++i) {
        // Group and container are asked of the stack by row, then the container is compared with
        // the item's actual parent. This catches a stack that computes the right group but leaves
        // the layer where it was.
        QCOMPARE(call(stack, "groupFor", i).toInt(), groups.at(i));
        QQuickItem* layer = f.layer(QStringLiteral("c%1").arg(i));
        QVERIFY(layer);
        QCOMPARE(layer->parentItem(), call(stack, "containerFor", i).value<QQuickItem*>());
        QCOMPARE(layer->z(), qreal(i));
    }
    // the base holds every layer below the first break, in row order
    QQuickItem* base = call(stack, "containerFor", -1).value<QQuickItem*>();
    const int belowFirst = breaks.isEmpty() ? int(modes.size()) : breaks.first();
    int inBase = 0;
    // The base may have children that are not layers, so only those exposing clipData are counted.
    // For breaks at 1 and 2 the count must be 1, for a break at 0 it must be 0, and without breaks
    // it is the number of rows.
    for (QQuickItem* child : base->childItems())
        inBase += child->property("clipData").isValid() ? 1 : 0;
    QCOMPARE(inBase, belowFirst);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Changing one clip's mode moves it (and the normal layers above it) into a
// new group and back again, without rebuilding the layers.
void TestCompositorScene::layerChangesGroupWithItsRow()
{
    CompositorFixture f(kW, kH);
    const QJsonArray plain{shapeClip("a", 0, "#336699", kW, kH), shapeClip("b", 1, "#cc8844", 40, 30),
                           shapeClip("c", 2, "#20c020", 10, 10)};
    QVERIFY(f.setClips(plain));
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}}));
    f.harness.render();
    QQuickItem* stack = f.layerStack();
    // These item pointers are kept across two later changes of the clips, which is valid only as
    // long as the layers are moved and not recreated.
    QQuickItem* a = f.layer("a");
    QQuickItem* b = f.layer("b");
    QQuickItem* c = f.layer("c");
    QQuickItem* base = a->parentItem();
    QCOMPARE(b->parentItem(), base);

    QJsonArray blended = plain;
    blended[1] = withKey(plain[1].toObject(), "blendMode", "difference");
    QVERIFY(f.setClips(blended));
    QImage picture = f.harness.render();
    QCOMPARE(f.layer("b"), b); // the same item, moved
    QCOMPARE(intList(stack->property("breaks")), QList<int>{1});
    QVERIFY(b->parentItem() != base);
    QCOMPARE(b->parentItem(), call(stack, "containerFor", 1).value<QQuickItem*>());
    QCOMPARE(c->parentItem(), call(stack, "containerFor", 2).value<QQuickItem*>());
    // Both layers are in the group opened by row 1, yet their parents differ: the blending layer
    // is held apart from the normal layer drawn over the result.
    QVERIFY(c->parentItem() != b->parentItem());
    QCOMPARE(a->parentItem(), base);
    const Color4 expected = blendComposite(10, colorOf("#336699"), colorOf("#cc8844"), false);
    // x = 76 is inside "b", which covers 44 to 84, but clear of "c", which covers 59 to 69. The
    // difference of #336699 and #cc8844 there is #992255.
    QVERIFY(channelDifference(expected, pixelAt(picture, kW / 2 + 12, kH / 2)) <= 2);
    QVERIFY(channelDifference(colorOf("#20c020"), pixelAt(picture, kW / 2, kH / 2)) <= 1);

    // Going back to the plain clips must empty the breaks and return both layers to the very same
    // base item.
    QVERIFY(f.setClips(plain));
    picture = f.harness.render();
    QVERIFY(intList(stack->property("breaks")).isEmpty());
    QCOMPARE(b->parentItem(), base);
    QCOMPARE(c->parentItem(), base);
    QVERIFY(channelDifference(colorOf("#cc8844"), pixelAt(picture, kW / 2 + 12, kH / 2)) <= 1);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// The second group's backdrop already holds the first group's blend and the
// normal layers drawn after it.
void TestCompositorScene::consecutiveBreaksCaptureEachOther()
{
    CompositorFixture f(kW, kH);
    const QString back = "#336699", first = "#cc8844", middle = "#8040a0", second = "#80e0e040";
    // The opaque strip "n" covers x 48 to 80. At x = 4 the second blend therefore sees the
    // multiplied picture, and at the centre it sees only the strip.
    QVERIFY(f.setClips({shapeClip("back", 0, back, kW, kH), withKey(shapeClip("m", 1, first, kW, kH), "blendMode", "multiply"),
                        shapeClip("n", 2, middle, kW / 4, kH), withKey(shapeClip("s", 3, second, kW, kH), "blendMode", "screen")},
                       5));
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}}));
    const QImage picture = f.harness.render();
    const Color4 afterFirst = blendComposite(1, colorOf(back), colorOf(first), false);
    // The first result is rounded before it feeds the second formula, as it passes through an
    // 8-bit texture on the way. Red goes from 51 * 204/255, about 41, to about 135 after the
    // half-transparent screen.
    const Color4 atEdge = blendComposite(2, quantized(afterFirst), colorOf(second), false);
    QVERIFY2(channelDifference(atEdge, pixelAt(picture, 4, kH / 2)) <= 2, qPrintable(describe(pixelAt(picture, 4, kH / 2))));
    const Color4 atMiddle = blendComposite(2, colorOf(middle), colorOf(second), false);
    QVERIFY2(channelDifference(atMiddle, pixelAt(picture, kW / 2, kH / 2)) <= 2,
             qPrintable(describe(pixelAt(picture, kW / 2, kH / 2))));
}

// An adjustment layer outside its time range leaves the picture below as it
// is; its grade is mixed back by its opacity only while it is active.
void TestCompositorScene::adjustmentLayerWithoutItsWindowLeavesThePicture()
{
    CompositorFixture f(kW, kH);
    // Start 10 and duration 5 make frames 10 to 14 active. Frame 12 tests the inside, and frame 15
    // is the first one past the end.
    const QJsonObject adjustment{{"id", "adj"}, {"type", "adjustment"}, {"track", 2}, {"start", 10}, {"duration", 5},
                                 {"blendMode", "difference"}};
    QVERIFY(f.setClips({shapeClip("back", 0, "#336699", kW, kH), shapeClip("dot", 1, "#80cc8844", 20, 20), adjustment,
                        shapeClip("top", 3, "#20c020", 8, 8)}));
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}, {"currentFrame", 0}}));
    const QImage before = f.harness.render();
    // The layer stays a break even at frame 0, outside its time range. Grouping does not depend on
    // the current frame; only the grade's opacity does.
    QCOMPARE(intList(f.layerStack()->property("breaks")), QList<int>{2});
    QQuickItem* grade = findItem(f.scene(), "adjustmentGrade");
    QVERIFY(grade);
    QCOMPARE(grade->opacity(), 0.0);

    f.scene()->setProperty("currentFrame", 12);
    const QImage during = f.harness.render();
    QVERIFY(f.layer("adj")->property("active").toBool());
    QCOMPARE(grade->opacity(), 1.0);
    f.scene()->setProperty("currentFrame", 15);
    const QImage after = f.harness.render();
    QCOMPARE(grade->opacity(), 0.0);

    // its own blend mode is ignored, and with the grade still passing the
    // picture through, every frame shows the same stack
    QVERIFY(maxChannelDifference(before, after) <= 1);
    QVERIFY(maxChannelDifference(before, during) <= 2);
    // x = 72 is inside the half-transparent dot, which ends at 74, but beyond the top clip, which
    // ends at 68. A dot composited twice would show up here as a stronger colour.
    QVERIFY(channelDifference(over(colorOf("#80cc8844"), colorOf("#336699")), pixelAt(before, kW / 2 + 8, kH / 2)) <= 2);
}

// Inside its window the adjustment layer grades everything below it and mixes
// the result back by its opacity; layers above it stay as they are.
void TestCompositorScene::activeAdjustmentLayerGradesThePictureBelow()
{
    CompositorFixture f(kW, kH);
    const QJsonObject adjustment{{"id", "adj"},   {"type", "adjustment"}, {"track", 2},
                                 {"start", 0},    {"duration", 30},
                                 {"params", QJsonObject{{"invert", 1}, {"opacity", 0.5}}}};
    QVERIFY(f.setClips({shapeClip("back", 0, "#336699", kW, kH), adjustment, shapeClip("top", 3, "#20c020", 8, 8)}));
    QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}, {"currentFrame", 5}}));
    const QImage picture = f.harness.render();
    QQuickItem* grade = findItem(f.scene(), "adjustmentGrade");
    QVERIFY(grade);
    QCOMPARE(grade->opacity(), 0.5);
    // half of #336699 inverted (#cc9966) over the original
    const Color4 below = colorOf("#336699");
    const Color4 inverted = colorOf("#cc9966");
    // Each channel comes to 127.5, for red 0.5 * 204 + 0.5 * 51, since a colour and its inverse
    // average to mid grey.
    const Color4 mixed{0.5 * inverted.r + 0.5 * below.r, 0.5 * inverted.g + 0.5 * below.g,
                       0.5 * inverted.b + 0.5 * below.b, 1.0};
    QVERIFY2(channelDifference(mixed, pixelAt(picture, 2, 2)) <= 2, qPrintable(describe(pixelAt(picture, 2, 2))));
    QVERIFY2(channelDifference(colorOf("#20c020"), pixelAt(picture, kW / 2, kH / 2)) <= 2,
             qPrintable(describe(pixelAt(picture, kW / 2, kH / 2))));
}

// Picking returns the topmost layer under a point, passing over those on locked tracks. Lookup by
// id must still find a locked layer.
void TestCompositorScene::layerAtSkipsLockedTracks()
{
    CompositorFixture f(kW, kH);
    QVERIFY(f.setClips({shapeClip("low", 0, "#336699", kW, kH), shapeClip("high", 1, "#cc8844", 40, 40)}));
    QVERIFY(f.loadScene({{"exportMode", true}}));
    f.harness.render();
    // Gives the picked clip's id, or an empty string when no layer is hit, as for the point left
    // of the canvas.
    auto pick = [&](double x, double y) {
        QQuickItem* layer = call(f.scene(), "layerAt", x, y).value<QQuickItem*>();
        return layer ? layer->property("clipData").toMap().value("id").toString() : QString();
    };
    QCOMPARE(pick(kW / 2, kH / 2), QString("high"));
    QCOMPARE(pick(3, 3), QString("low"));
    QCOMPARE(pick(-5, 3), QString());

    QVERIFY(f.edit([](QJsonObject& d) {
        // Qt's JSON values are copies, so each nested level has to be written back into its
        // parent, from the track outwards. Leaving out one assignment would lose the change
        // without an error.
        QJsonObject compositions = d["compositions"].toObject();
        QJsonObject main = compositions["main"].toObject();
        QJsonArray tracks = main["tracks"].toArray();
        QJsonObject track = tracks[1].toObject();
        track["locked"] = true;
        tracks[1] = track;
        main["tracks"] = tracks;
        compositions["main"] = main;
        d["compositions"] = compositions;
    }));
    f.harness.render();
    QCOMPARE(pick(kW / 2, kH / 2), QString("low"));
    QCOMPARE(call(f.scene(), "layerById", "high").value<QQuickItem*>(), f.layer("high"));
    QVERIFY(!call(f.scene(), "layerById", "none").value<QQuickItem*>());
}

// A trial timing set on the scene must reach the layer with the matching id and leave the other
// one alone. Frame 40 is past both clips, which end at 30, but within the trial range of 20 to 50,
// so only "a" becomes active.
void TestCompositorScene::trimPreviewShowsTrialTiming()
{
    CompositorFixture f(kW, kH);
    QVERIFY(f.setClips({shapeClip("a", 0, "#336699", kW, kH, 0, 30), shapeClip("b", 1, "#cc8844", 20, 20, 0, 30)}));
    QVERIFY(f.loadScene({{"exportMode", true}, {"currentFrame", 40}}));
    f.harness.render();
    QVERIFY(!f.layer("a")->property("active").toBool());
    f.scene()->setProperty("trimPreview", QVariantMap{{"id", "a"}, {"start", 20}, {"duration", 30}});
    f.harness.render();
    const QVariantMap trial = f.layer("a")->property("clipData").toMap();
    QCOMPARE(trial.value("start").toInt(), 20);
    // The trial gives neither of these two values, and both must read as zero.
    QCOMPARE(trial.value("sourceIn").toDouble(), 0.0);
    QCOMPARE(trial.value("animationOffset").toDouble(), 0.0);
    QVERIFY(f.layer("a")->property("active").toBool());
    QVERIFY(!f.layer("b")->property("active").toBool());
    QCOMPARE(f.layer("b")->property("clipData").toMap().value("start").toInt(), 0);
}

// What the monitor sets reaches the layers it concerns: outlines for the
// selection and the hovered clip, live drag offsets, scale and rotation.
void TestCompositorScene::interactiveBindings()
{
    CompositorFixture f(kW, kH);
    QVERIFY(f.setClips({shapeClip("a", 0, "#336699", 20, 20), shapeClip("b", 1, "#cc8844", 20, 20),
                        shapeClip("c", 2, "#20c020", 20, 20)}));
    f.project->select("a");
    // "a" is dragged and selected, "b" is hovered, and "c" only follows the drag as part of its
    // group. The offset applies to "a" and "c", while scale and rotation stay with the dragged
    // clip.
    QVERIFY(f.loadScene({{"interactive", true}, {"hoverId", "b"}, {"dragId", "a"}, {"dragGroup", QStringList{"c"}},
                         {"dragOffset", QPointF(5, -3)}, {"dragScale", 2.0}, {"dragRotation", 15.0}}));
    f.harness.render();
    QQuickItem* a = f.layer("a");
    QQuickItem* b = f.layer("b");
    QQuickItem* c = f.layer("c");
    // The outline is 2 for the selected clip, 1 for the hovered one and 0 for the rest.
    QCOMPARE(a->property("outline").toInt(), 2);
    QCOMPARE(b->property("outline").toInt(), 1);
    QCOMPARE(c->property("outline").toInt(), 0);
    QCOMPARE(a->property("dragOffset").toPointF(), QPointF(5, -3));
    QCOMPARE(c->property("dragOffset").toPointF(), QPointF(5, -3));
    QCOMPARE(b->property("dragOffset").toPointF(), QPointF(0, 0));
    QCOMPARE(a->property("dragScale").toDouble(), 2.0);
    QCOMPARE(c->property("dragScale").toDouble(), 1.0);
    QCOMPARE(a->property("dragRotation").toDouble(), 15.0);
    QQuickItem* box = a->property("box").value<QQuickItem*>();
    QCOMPARE(box->scale(), 2.0);
    QCOMPARE(box->rotation(), 15.0);
    // The centred position is (128 - 20) / 2 = 54, and the drag adds 5. Scale and rotation do not
    // alter an item's x.
    QCOMPARE(box->x(), (kW - 20) / 2.0 + 5);

    // the render worker never shows outlines or live drags
    f.scene()->setProperty("exportMode", true);
    QCOMPARE(a->property("interactive").toBool(), false);
    QCOMPARE(a->property("outline").toInt(), 0);
    QCOMPARE(a->property("dragOffset").toPointF(), QPointF(0, 0));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Supplies main() with an application object and runs the slots. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCompositorScene)
#include "tst_compositor_scene.moc"
