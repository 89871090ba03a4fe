// Titles and particles drawn by the layer on the OpenGL scene graph: outlines,
// shadow, character reveals and markup in titles; density, size, seed and
// style of particles; and the demo project's title and particles on screen.

#include "common/compositorfixture.h"
#include "common/testfiles.h"

#include "studio/project.h"

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <cmath>
#include <limits>

using namespace StudioTest;

namespace {

// Counts what the QML under test asks of it; hands out a small picture.
class CountingImages : public QQuickImageProvider
{
public:
    // The Image type makes Qt call requestImage() rather than the pixmap or texture variants. The
    // counter is borrowed, so it has to outlive the provider.
    explicit CountingImages(std::atomic<int>* counter)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , requests(counter)
    {
    }

    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        // Qt may call an image provider from a loader thread while the test reads the total on its
        // own thread, hence the atomic.
        ++*requests;
        QImage image(8, 8, QImage::Format_RGBA8888);
        // Pure red occurs in no title that uses this provider, so a red pixel in the render would
        // betray a loaded picture even if the count were misread.
        image.fill(Qt::red);
        if (size)
            *size = image.size();
        return image;
    }

private:
    std::atomic<int>* requests;
};

// Builds a text clip for frames 0 to 99. Keys in extra are inserted last and replace a default of
// the same name; a "params" key there would replace the whole params object, not merge with it.
QJsonObject titleClip(const QString& text, const QJsonObject& params, const QJsonObject& extra = {})
{
    QJsonObject clip{{"id", "title"}, {"type", "text"},   {"track", 0},        {"start", 0},
                     {"duration", 100}, {"text", text}, {"color", "#ffffff"}, {"params", params}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        clip.insert(it.key(), it.value());
    return clip;
}

// Builds a 300-frame particle clip in the same way as titleClip(). The id is a parameter because
// its length changes the particle pattern, so tests that compare other settings must keep it
// fixed.
QJsonObject particleClip(const QString& id, const QString& style, double density, const QJsonObject& extra = {})
{
    QJsonObject clip{{"id", id},
                     {"type", "particles"},
                     {"track", 0},
                     {"start", 0},
                     {"duration", 300},
                     {"particleStyle", style},
                     {"color", "#ffffff"},
                     {"params", QJsonObject{{"particleDensity", density}}}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        clip.insert(it.key(), it.value());
    return clip;
}

// Each test result is added as 0 or 1. An empty image gives 0, so a check for "no such pixel"
// needs a partner that proves something was drawn.
int countPixels(const QImage& image, const std::function<bool(const Rgba&)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(pixelAt(image, x, y));
    return n;
}

// Leftmost and rightmost columns holding a pixel with alpha above 32; (-1, -1) when none.
QPair<int, int> columns(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (pixelAt(image, x, y).a > 32) {
                // Columns are scanned from left to right, so the first hit fixes the left edge and
                // each later hit moves the right edge along.
                if (first < 0)
                    first = x;
                last = x;
                // One visible pixel settles the column; the gaps between glyphs only leave last
                // where it was.
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// Each test builds its own fixture and shares no state with the others, so they can run alone or
// in any order. Where a test compares two renders, it changes one setting between them and leaves
// the rest alone.
class TestCompositorTitles : public QObject
{
    Q_OBJECT

private slots:
    void titleGeometry();
    void secondOutlineAlone();
    void noShadowWithoutStrength();
    void shadowOffset();
    void revealHidesCharacters();
    void markupIsShownNotLoaded_data();
    void markupIsShownNotLoaded();
    void glyphMotionMovesGlyphs();
    void particleDensity();
    void particleSize();
    void particleSeedIsTheIdLength();
    void particleStylesDiffer();
    void demoShowsTitleAndParticles();

private:
    QQuickItem* loadLayer(CompositorFixture& f, const QJsonObject& clip, double frame = 0);
};

// Sends the clip through the project first and then loads Layer.qml by itself with the map the
// project produced, so the layer sees what it would see in the program. Returns null after a
// warning when the project refuses the clip, which is why callers wrap it in QVERIFY.
QQuickItem* TestCompositorTitles::loadLayer(CompositorFixture& f, const QJsonObject& clip, double frame)
{
    QString error;
    if (!f.setClips({clip}, 2, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    // the clip as the layer model hands it over
    QVariantMap entry = clip.toVariantMap();
    // The raw clip serves only as a fallback for a project that lists no render layers.
    const QVariantList layers = f.project->property("renderLayers").toList();
    if (!layers.isEmpty())
        entry = layers.first().toMap();
    return f.harness.load(QUrl(QStringLiteral("qrc:/qml/Layer.qml")), QSize(f.canvasWidth(), f.canvasHeight()),
                          {{"clipData", entry},
                           {"canvasWidth", f.canvasWidth()},
                           {"canvasHeight", f.canvasHeight()},
                           {"currentFrame", frame},
                           {"exportMode", true}});
}

// The hit rectangle, the plate and the content height follow the laid-out text.
void TestCompositorTitles::titleGeometry()
{
    CompositorFixture f(400, 200);
    QQuickItem* layer = loadLayer(f, titleClip("ABC", {{"fontSize", 40}, {"plate", 0.5}, {"platePadding", 32},
                                                       {"outline", 3}, {"outline2", 0}, {"shadow", 0}},
                                               {{"textAlign", 0}}));
    QVERIFY(layer);
    f.harness.render();
    QQuickItem* title = findItem(layer, "title");
    QQuickItem* plate = findItem(layer, "titlePlate");
    QVERIFY(title && plate);
    QCOMPARE(title->property("textFormat").toInt(), 0); // Text.PlainText
    // The text size depends on the fonts installed, so the expected rectangles are derived from
    // the measured size instead of fixed numbers.
    const double contentWidth = title->property("contentWidth").toDouble();
    const double contentHeight = title->property("contentHeight").toDouble();
    // Without laid-out text the formulas below could agree on an empty title, so a real size is
    // required first.
    QVERIFY(contentWidth > 20 && contentHeight > 20);
    QQuickItem* box = layer->property("box").value<QQuickItem*>();
    // The box is never lower than 180. A text height of 50 would need 50 + 48 + 6 = 104, with 6
    // for the outline of 3 on both sides, so 180 wins; only text above 126 makes the box grow.
    QCOMPARE(box->height(), std::max(180.0, contentHeight + 48 + 2 * 3));
    QCOMPARE(box->width(), 0.92 * 400);
    // The hit rectangle reaches 12 pixels past the text on the left and right and 8 above and
    // below. Text 80 wide starting at x 20 gives a rectangle from 8 to 112.
    const QRectF hit = layer->property("hitRect").toRectF();
    // left aligned: the text starts at the title's left edge, 20 pixels in
    QCOMPARE(hit, QRectF(20 - 12, 20 + (title->height() - contentHeight) / 2 - 8, contentWidth + 24, contentHeight + 16));
    QVERIFY(plate->isVisible());
    QCOMPARE(plate->opacity(), 0.5);
    // The padding of 32 counts from the text, and the hit rectangle already holds 12 of it,
    // leaving 20 per side. Vertically 0.6 of that is used, 12 above and 12 below, so the height
    // grows by 24.
    const double pad = 32 - 12;
    QCOMPARE(QRectF(plate->x(), plate->y(), plate->width(), plate->height()),
             QRectF(hit.x() - pad, hit.y() - 0.6 * pad, hit.width() + 2 * pad, hit.height() + 1.2 * pad));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// With the first outline off, a second outline shows in its own colour only.
void TestCompositorTitles::secondOutlineAlone()
{
    CompositorFixture f(200, 200);
    const QJsonObject extra{{"outlineColor", "#0000ff"}, {"outline2Color", "#ff0000"}};
    QVERIFY(loadLayer(f, titleClip("H", {{"fontSize", 60}, {"outline", 0}, {"outline2", 4}, {"shadow", 0}}, extra)));
    const QImage outlined = f.harness.render();
    // High alpha and narrow colour limits leave out the blended edge pixels, so this counts solid
    // outline and the next line solid glyph.
    const int red = countPixels(outlined, [](const Rgba& c) { return c.a > 200 && c.r > 200 && c.g < 40 && c.b < 40; });
    const int white = countPixels(outlined, [](const Rgba& c) { return c.a > 200 && c.g > 215 && c.b > 215; });
    // White, red and their blends have equal green and blue. Even a faint lean towards blue can
    // therefore come only from the first outline's colour, which is set here but has width 0.
    const int blue = countPixels(outlined, [](const Rgba& c) { return c.b > c.g + 8; });
    QVERIFY2(red > 100, qPrintable(QString::number(red)));
    QVERIFY2(white > 100, qPrintable(QString::number(white)));
    QCOMPARE(blue, 0);

    // The control: with both outlines at 0 no pixel leans to red or blue, so the red counted above
    // came from the second outline.
    QVERIFY(loadLayer(f, titleClip("H", {{"fontSize", 60}, {"outline", 0}, {"outline2", 0}, {"shadow", 0}}, extra)));
    const QImage plain = f.harness.render();
    QCOMPARE(countPixels(plain, [](const Rgba& c) { return c.r > c.g + 8 || c.b > c.g + 8; }), 0);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Renders the same title at two shadow distances with a strength of 0. Equal pictures show that
// the distance has no effect, but two identical shadows would also be equal, so green is counted
// as well.
void TestCompositorTitles::noShadowWithoutStrength()
{
    CompositorFixture f(200, 200);
    const QJsonObject extra{{"shadowColor", "#00ff00"}};
    QVERIFY(loadLayer(f, titleClip("H", {{"fontSize", 60}, {"outline", 0}, {"shadow", 0}, {"shadowDistance", 40}},
                                   extra)));
    const QImage far = f.harness.render();
    QVERIFY(loadLayer(f, titleClip("H", {{"fontSize", 60}, {"outline", 0}, {"shadow", 0}, {"shadowDistance", 0}},
                                   extra)));
    const QImage near = f.harness.render();
    // At distance 40 a shadow would stand clear of the glyph, while at 0 it would lie mostly
    // beneath it, so any remaining shadow makes these two differ.
    QCOMPARE(maxChannelDifference(far, near), 0);
    QCOMPARE(countPixels(far, [](const Rgba& c) { return c.g > c.r + 8; }), 0);
    // Rules out two blank pictures, which would satisfy both checks above.
    QVERIFY(countPixels(far, [](const Rgba& c) { return c.a > 200; }) > 100);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// The shadow is the glyphs' alpha moved by distance x 0.7071 right and down:
// where no glyph covers it, its green matches the glyphs' own alpha (times
// 1.6, capped) best at a shift of 7 pixels both ways.
void TestCompositorTitles::shadowOffset()
{
    CompositorFixture f(200, 200);
    const QJsonObject extra{{"shadowColor", "#00ff00"}};
    const QJsonObject base{{"fontSize", 60}, {"outline", 0}, {"outline2", 0}, {"shadowBlur", 0}};
    // Both renders start from the same parameters, so the shadow is the only difference and the
    // first picture can serve as the glyph mask for the second.
    QJsonObject without = base;
    without.insert("shadow", 0);
    QVERIFY(loadLayer(f, titleClip("H", without, extra)));
    const QImage glyphs = f.harness.render();
    QJsonObject with = base;
    with.insert("shadow", 1);
    with.insert("shadowDistance", 10);
    QVERIFY(loadLayer(f, titleClip("H", with, extra)));
    const QImage shadowed = f.harness.render();

    QPoint best;
    double bestError = std::numeric_limits<double>::max();
    // Tries all 13 x 13 = 169 shifts and keeps the one with the smallest summed error, so the test
    // needs no tolerance for blending at the edges.
    for (int dy = 0; dy <= 12; ++dy) {
        for (int dx = 0; dx <= 12; ++dx) {
            double error = 0;
            // The margin equals the largest shift. At x = 12 and dx = 12 the lookup below reads
            // column 0, so it never leaves the image.
            for (int y = 12; y < 188; ++y) {
                for (int x = 12; x < 188; ++x) {
                    // Where the glyph itself is drawn it covers the shadow, and its white would be
                    // mistaken for green.
                    if (pixelAt(glyphs, x, y).a > 0)
                        continue;
                    // An alpha of 100 should give a green of 160; an alpha of 200 would give 320
                    // and is capped at 255.
                    const double expected = std::min(255.0, 1.6 * pixelAt(glyphs, x - dx, y - dy).a);
                    error += std::abs(pixelAt(shadowed, x, y).g - expected);
                }
            }
            // Only a strictly smaller error replaces the best one. If no glyph were drawn all
            // shifts would tie, best would stay at (0, 0) and the comparison below would fail.
            if (error < bestError) {
                bestError = error;
                best = QPoint(dx, dy);
            }
        }
    }
    // 10 x 0.7071 = 7.07, and 7 is the nearest whole shift.
    QCOMPARE(best, QPoint(7, 7));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// A typewriter half way through ten characters shows the first five only.
void TestCompositorTitles::revealHidesCharacters()
{
    CompositorFixture f(320, 200);
    const QJsonObject extra{{"textAlign", 0}, {"textAnimation", QJsonObject{{"in", "typewriter"}, {"frames", 10}}}};
    const QJsonObject params{{"fontSize", 24}, {"outline", 0}};
    // frame 4 is the fifth of ten: in-progress 0.5
    QQuickItem* layer = loadLayer(f, titleClip("HHHHHHHHHH", params, extra), 4);
    QVERIFY(layer);
    const QImage half = f.harness.render();
    // The reveal needs characters styled one by one, so the title switches to rich text for as
    // long as it runs.
    QCOMPARE(findItem(layer, "title")->property("textFormat").toInt(), 1); // Text.RichText
    // Frame 50 lies well past the ten-frame intro. The same item is moved on in time, so font and
    // layout stay the same for both pictures.
    layer->setProperty("currentFrame", 50);
    const QImage whole = f.harness.render();
    QCOMPARE(findItem(layer, "title")->property("textFormat").toInt(), 0);

    const auto [halfFirst, halfLast] = columns(half);
    const auto [wholeFirst, wholeLast] = columns(whole);
    QVERIFY(halfFirst >= 0 && wholeFirst >= 0);
    // Left alignment pins the start of the text, which leaves the right edge as the measure of how
    // much is shown.
    QVERIFY(std::abs(halfFirst - wholeFirst) <= 1);
    // The share is a little under one half because the last glyph has no gap after it. With glyphs
    // 10 wide every 12 pixels, five span 57 of 117 columns, 0.49; four would give 0.38 and six
    // 0.59, both outside the limits.
    const double shownShare = double(halfLast - halfFirst) / (wholeLast - wholeFirst);
    QVERIFY2(shownShare > 0.4 && shownShare < 0.55, qPrintable(QString::number(shownShare)));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// The first row takes the plain text path. The other two make the layer build rich text out of the
// typed string, where unescaped markup would be parsed.
void TestCompositorTitles::markupIsShownNotLoaded_data()
{
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("format");

    QTest::newRow("plain title") << QJsonObject{} << 0 << 0;
    QTest::newRow("character reveal")
        << QJsonObject{{"textAnimation", QJsonObject{{"in", "charFade"}, {"frames", 10}}}} << 5 << 1;
    QTest::newRow("karaoke")
        << QJsonObject{{"karaoke", QJsonObject{{"color", "#ffd84a"}, {"words", QJsonArray{QJsonArray{0, 10, 3}}}}}}
        << 5 << 1;
}

// A title typed as markup shows its characters and asks for nothing.
void TestCompositorTitles::markupIsShownNotLoaded()
{
    QFETCH(QJsonObject, extra);
    QFETCH(int, frame);
    QFETCH(int, format);

    // Declared before the fixture and therefore destroyed after it, since the provider holds a
    // pointer to this counter.
    std::atomic<int> requests{0};
    CompositorFixture f(400, 200);
    f.harness.addImageProvider("probe", new CountingImages(&requests));
    const QString markup = QStringLiteral("<img src=\"image://probe/x\" width=40 height=40><b>x</b>");
    QQuickItem* layer = loadLayer(f, titleClip(markup, {{"fontSize", 20}, {"outline", 0}}, extra), frame);
    QVERIFY(layer);
    const QImage picture = f.harness.render();
    // An image request may start late, so the event loop runs for a while and the scene is drawn
    // once more before the count is read.
    QTest::qWait(50);
    f.harness.render();
    QCOMPARE(requests.load(), 0);
    QQuickItem* title = findItem(layer, "title");
    QCOMPARE(title->property("textFormat").toInt(), format);
    // In rich text each typed character sits escaped in a span of its own, so the bracket and the
    // quote must appear as entities and the tag must not survive in one piece.
    if (format == 1) {
        const QString rich = title->property("text").toString();
        QVERIFY(rich.contains(">&lt;</span>") && rich.contains(">&quot;</span>") && !rich.contains("<img"));
    }
    // the characters themselves: far wider than the 'x' the markup would leave
    QVERIFY2(title->property("contentWidth").toDouble() > 200, qPrintable(title->property("contentWidth").toString()));
    QVERIFY(countPixels(picture, [](const Rgba& c) { return c.a > 200; }) > 100);
    // The provider's picture is red and the title white, so this looks for the loaded image on
    // screen, apart from the request count.
    QCOMPARE(countPixels(picture, [](const Rgba& c) { return c.r > 150 && c.g < 60 && c.b < 60; }), 0);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Glyphs rising in: one item per character, the later ones still low and faint.
void TestCompositorTitles::glyphMotionMovesGlyphs()
{
    CompositorFixture f(320, 200);
    const QJsonObject extra{{"textAnimation", QJsonObject{{"in", "charRise"}, {"frames", 20}}}};
    // Frame 9 is the tenth of twenty, which gives a progress of 0.5.
    QQuickItem* layer = loadLayer(f, titleClip("AB\nCD", {{"fontSize", 30}, {"outline", 0}}, extra), 9);
    QVERIFY(layer);
    const QImage rising = f.harness.render();
    QQuickItem* glyphs = findItem(layer, "glyphLayer");
    QVERIFY(glyphs && glyphs->isVisible());
    QVERIFY(!findItem(layer, "title")->isVisible());
    QList<QQuickItem*> characters;
    // The layer may hold helper children as well; an item without a text property returns an
    // invalid variant and is passed over.
    for (QQuickItem* child : glyphs->childItems()) {
        if (child->property("text").isValid())
            characters.append(child);
    }
    // Four items for five characters: the line break gets none.
    QCOMPARE(characters.size(), 4);
    // progress 0.5 over four glyphs with a front of one: the first fully in, the last not yet
    QCOMPARE(characters.at(0)->opacity(), 1.0);
    QCOMPARE(characters.at(3)->opacity(), 0.0);
    // the same line: the half-risen third glyph sits above the fourth, not risen at all
    QVERIFY(characters.at(3)->y() > characters.at(2)->y() + 10);
    // After the intro the glyphs stand at their final places, so a large difference shows that
    // they really were displaced or faded before.
    layer->setProperty("currentFrame", 50);
    const QImage settled = f.harness.render();
    QVERIFY(maxChannelDifference(rising, settled) > 100);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Density 0 draws nothing; density 1 puts a particle in every cell of the
// nearest layer (16 pixels on a 96-pixel canvas at size 1), which 0.35 does not.
void TestCompositorTitles::particleDensity()
{
    CompositorFixture f(96, 96);
    // Splits the 96 x 96 picture into 6 x 6 blocks of 16 pixels and takes the highest alpha in
    // each. One block that stays below half opacity makes the answer false.
    const auto everyCellLit = [](const QImage& image) {
        for (int by = 0; by < 6; ++by) {
            for (int bx = 0; bx < 6; ++bx) {
                int best = 0;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        best = std::max(best, pixelAt(image, bx * 16 + x, by * 16 + y).a);
                if (best < 128)
                    return false;
            }
        }
        return true;
    };
    QVERIFY(loadLayer(f, particleClip("dots", "bokeh", 0)));
    const QImage none = f.harness.render();
    QCOMPARE(countPixels(none, [](const Rgba& c) { return c.a > 0; }), 0);
    QVERIFY(loadLayer(f, particleClip("dots", "bokeh", 1)));
    QVERIFY(everyCellLit(f.harness.render()));
    // The counter-example: if this density also lit every block, the check for density 1 would say
    // nothing about density.
    QVERIFY(loadLayer(f, particleClip("dots", "bokeh", 0.35)));
    QVERIFY(!everyCellLit(f.harness.render()));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// The layer draws a size of 0 as 1, and the shader raises anything below 0.05.
void TestCompositorTitles::particleSize()
{
    CompositorFixture f(96, 96);
    // The layer is loaded once and only its values change afterwards, so id, style and frame are
    // the same in all the pictures compared.
    QQuickItem* layer = loadLayer(f, particleClip("dots", "snow", 0.6), 30);
    QVERIFY(layer);
    const auto renderAt = [&](double size) {
        // The whole map is replaced, so density and speed have to be given again along with the
        // size.
        layer->setProperty("values", QVariantMap{{"particleDensity", 0.6}, {"particleSpeed", 1}, {"particleSize", size}});
        return f.harness.render();
    };
    const QImage zero = renderAt(0);
    const QImage one = renderAt(1);
    QCOMPARE(maxChannelDifference(zero, one), 0);
    const QImage tiny = renderAt(0.01);
    const QImage floor = renderAt(0.05);
    QCOMPARE(maxChannelDifference(tiny, floor), 0);
    // 0.05 and 0.1 must differ, which shows that the lower limit lies below 0.1. Together with the
    // next check it also proves that size matters at all.
    QVERIFY(maxChannelDifference(floor, renderAt(0.1)) > 0);
    QVERIFY(maxChannelDifference(one, renderAt(2)) > 0);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Two ids of four letters with no letter in common must give the same picture, and an id of five
// letters a different one.
void TestCompositorTitles::particleSeedIsTheIdLength()
{
    CompositorFixture f(96, 96);
    QVERIFY(loadLayer(f, particleClip("abcd", "confetti", 0.5), 20));
    const QImage first = f.harness.render();
    QVERIFY(loadLayer(f, particleClip("wxyz", "confetti", 0.5), 20));
    const QImage same = f.harness.render();
    QVERIFY(loadLayer(f, particleClip("abcde", "confetti", 0.5), 20));
    const QImage longer = f.harness.render();
    QCOMPARE(maxChannelDifference(first, same), 0);
    QVERIFY(maxChannelDifference(first, longer) > 0);
    QVERIFY(countPixels(first, [](const Rgba& c) { return c.a > 0; }) > 0);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

void TestCompositorTitles::particleStylesDiffer()
{
    CompositorFixture f(96, 96);
    const QStringList styles{"snow", "sparkle", "confetti", "bubbles", "bokeh"};
    QList<QImage> pictures;
    for (const QString& style : styles) {
        QVERIFY(loadLayer(f, particleClip("dots", style, 0.6), 30));
        pictures.append(f.harness.render());
        QVERIFY2(countPixels(pictures.last(), [](const Rgba& c) { return c.a > 0; }) > 0, qPrintable(style));
    }
    // Five styles make ten pairs. The threshold of 40 asks for a clear difference, not one of
    // rounding or edge blending.
    for (int a = 0; a < pictures.size(); ++a)
        for (int b = a + 1; b < pictures.size(); ++b)
            QVERIFY2(maxChannelDifference(pictures.at(a), pictures.at(b)) > 40,
                     qPrintable(styles.at(a) + " and " + styles.at(b)));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// At frame 100 of the demo its title and its particles are both on screen:
// hiding either changes the picture.
void TestCompositorTitles::demoShowsTitleAndParticles()
{
    // The project is opened from a copy in a temporary folder, so anything written beside it
    // disappears with the folder.
    QTemporaryDir dir;
    const QString copy = dir.filePath("First Light.vstudio");
    // STUDIO_TEST_SOURCE_DIR must be set by whoever starts the test; without it the path is wrong
    // and the test stops here.
    QVERIFY(QFile::copy(qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + "/../resources/examples/First Light.vstudio",
                        copy));
    CompositorFixture f(1920, 1080);
    QVERIFY2(f.project->load(copy), qPrintable(f.project->messageText()));
    QVERIFY(f.loadScene({{"exportMode", true}, {"currentFrame", 100}}));
    const QImage all = f.harness.render();
    QCOMPARE(all.size(), QSize(1920, 1080));

    // These ids are stored in the example project, so giving its clips new ids breaks the test
    // even when the picture is unchanged.
    for (const char* id : {"5f1a7e00-0000-4000-8000-000000000006", "5f1a7e00-0000-4000-8000-000000000005"}) {
        QQuickItem* layer = f.layer(QString::fromLatin1(id));
        QVERIFY2(layer && layer->property("active").toBool(), id);
        QQuickItem* box = layer->property("box").value<QQuickItem*>();
        box->setVisible(false);
        const QImage without = f.harness.render();
        // Shown again before the next round, because the second layer is also compared with the
        // complete picture.
        box->setVisible(true);
        int changed = 0;
        // Every second pixel in both directions is enough: a quarter of the frame, 518,400
        // samples. Requiring more than 200 of them to change means roughly 800 pixels on screen.
        for (int y = 0; y < all.height(); y += 2)
            for (int x = 0; x < all.width(); x += 2)
                changed += std::abs(pixelAt(all, x, y).g - pixelAt(without, x, y).g) > 24;
        QVERIFY2(changed > 200, qPrintable(QStringLiteral("%1: %2 pixels").arg(id).arg(changed)));
    }
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Rendering needs a GUI application object, which this macro creates. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCompositorTitles)
#include "tst_compositor_titles.moc"
