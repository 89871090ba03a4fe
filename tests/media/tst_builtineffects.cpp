// The built-in effect shaders through the plugin chain on the OpenGL scene
// graph: a 32 x 32 picture against the texels their formulas give, the time
// steps of the grain and old-film patterns, and parameters that a document
// may hold but a formula cannot take.

#include "common/compositorfixture.h"
#include "common/texturereference.h"

#include "studio/project.h"

#include <QMutex>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>

using namespace StudioTest;

namespace {

// The QML text in initTestCase() spells out 32 again, and the ramps in fixturePicture() multiply
// by 8, so all three have to change together: a larger side would push x * 8 past 255.
constexpr int kSize = 32;

// The picture every case starts from: opaque, with a ramp in red and green and
// a jagged pattern in blue, so that a misplaced sample shows.
QImage fixturePicture()
{
    // Red and green end at 31 * 8 = 248. Blue moves by 35 for each column and 65 for each row,
    // wrapping at 256, so neighbouring texels are far apart in blue even where the ramps differ by
    // only 8.
    QImage image(kSize, kSize, QImage::Format_RGBA8888);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            image.setPixelColor(x, y, QColor(x * 8, y * 8, ((x * 7 + y * 13) * 5) % 256));
    return image;
}

class FixtureImages : public QQuickImageProvider
{
public:
    FixtureImages()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        const QImage image = fixturePicture();
        if (size)
            *size = image.size();
        return image;
    }
};

using Texel = std::array<double, 4>;

// A texel of the picture by its coordinates.
Texel at(const QImage& picture, int x, int y)
{
    // QColor gives the channels as 0 to 1 and not multiplied by alpha. texels() does that
    // multiplication itself before it compares.
    const QColor c = picture.pixelColor(x, y);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

// What the shader of a case computes for the pixel at (x, y).
Texel expected(const QString& name, const QImage& picture, int x, int y)
{
    // Coordinates are taken at pixel centres: x = 0 gives 0.015625 and x = 31 gives 0.984375. No
    // centre falls on 0.5, since columns 15 and 16 give 0.484375 and 0.515625, so the tests
    // against the middle have no tie.
    const double u = (x + 0.5) / kSize;
    const double v = (y + 0.5) / kSize;
    const auto sample = [&](double su, double sv) {
        const auto s = Studio::sampleBilinear(picture, su, sv);
        return Texel{s[0], s[1], s[2], s[3]};
    };
    // The prefix serves both posterize rows, as both end at two levels. Red at x = 15 is 120 and
    // goes to 0, while at x = 16 it is 128 and goes to 1. A row with more levels needs a branch of
    // its own ahead of this one.
    if (name.startsWith("posterize")) {
        // two levels: each channel 0 or 1, split at one half
        Texel c = at(picture, x, y);
        for (int i = 0; i < 3; ++i)
            c[i] = std::floor(c[i] + 0.5);
        return c;
    }
    // These two leave the picture unchanged. The test has to come before the lens-distortion
    // prefix below, which would otherwise take "(0, 1)" for a zoom of 0.5.
    if (name == "pixelate 1" || name == "lens-distortion (0, 1)")
        return at(picture, x, y);
    if (name.startsWith("mirror")) {
        // The parameter picks a mode as if rounded: 0.4 gives 0 (left onto right), 0.6 gives 1
        // (top onto bottom) and 1.6 gives 2 (both). In mode 0, column 20 shows column 31 - 20 =
        // 11.
        const int m = name == "mirror 0.4" ? 0 : name == "mirror 0.6" ? 1 : 2;
        const int mx = m != 1 && u > 0.5 ? kSize - 1 - x : x;
        const int my = m >= 1 && v > 0.5 ? kSize - 1 - y : y;
        return at(picture, mx, my);
    }
    if (name.startsWith("lens-distortion")) {
        const double zoom = name == "lens-distortion (0, 2)" ? 2 : 0.5;
        // Dividing by the zoom pulls the sample towards the middle or pushes it out. For x = 0,
        // zoom 2 samples at 0.2578, and zoom 0.5 at -0.46875, which is outside and so transparent.
        // At zoom 0.5 only columns and rows 8 to 23 still show the picture.
        const double qu = 0.5 + (u - 0.5) / zoom;
        const double qv = 0.5 + (v - 0.5) / zoom;
        if (qu < 0 || qu > 1 || qv < 0 || qv > 1)
            return {0, 0, 0, 0};
        return sample(qu, qv);
    }
    if (name == "kaleidoscope 1.9") {
        // two wedges, no turn, no zoom; a square picture has no aspect to undo
        const double dx = u - 0.5;
        const double dy = v - 0.5;
        const double seg = 6.2831853 / 2;
        // The angle is brought into one wedge of half a turn and then mirrored about the wedge's
        // middle, which leaves 0 to a quarter turn. Pixel (7, 7) has the angle -2.356, which
        // becomes 0.785, so it shows texel (24, 24).
        double a = std::atan2(dy, dx);
        a = a - seg * std::floor(a / seg);
        a = std::min(a, seg - a);
        const double r = std::hypot(dx, dy);
        // Mirrored repeat with a period of 2: 0.7 stays 0.7, and 1.2 comes back as 0.8.
        const auto fold = [](double q) {
            const double f = q / 2 - std::floor(q / 2);
            return std::abs(1 - std::abs(1 - 2 * f));
        };
        return sample(fold(std::cos(a) * r + 0.5), fold(std::sin(a) * r + 0.5));
    }
    // Reached when a row of texels_data() has a name that no branch above knows. The run stops
    // here rather than comparing with a made-up value.
    qFatal("no reference for %s", qPrintable(name));
}

QVariantList plugins(const QString& id, const QVariantList& params)
{
    return {QVariantMap{{"id", id}, {"params", params}}};
}

} // namespace

// All cases share one loaded scene. They differ only in the effects and the time that render()
// writes to its root item, so a case must not count on what the one before it left there.
class TestBuiltinEffects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void texels_data();
    void texels();
    void twirlLeavesBeyondItsRadius();
    void patternChangesAtItsFrameRate_data();
    void patternChangesAtItsFrameRate();
    void parametersOutsideTheRanges_data();
    void parametersOutsideTheRanges();

private:
    QImage render(const QVariantList& effects, double time = 0);

    // Members are destroyed in reverse order, so the folder declared here outlives the fixture
    // that was started with it as its cache.
    QTemporaryDir cache;
    std::unique_ptr<CompositorFixture> f;
};

void TestBuiltinEffects::initTestCase()
{
    QVERIFY(cache.isValid());
    // Both variables are set before the fixture is built, so that it starts with them in place.
    // The plugin folder named here is never created, so no plugin can come from it.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    qputenv("STUDIO_PLUGIN_DIR", (cache.path() + "/no-user-plugins").toUtf8());
    f = std::make_unique<CompositorFixture>();
    QVERIFY2(f->harness.isValid(), qPrintable(f->harness.errorString()));
    f->harness.addImageProvider("fixture", new FixtureImages);
    QVERIFY(f->harness.loadData("import QtQuick\n"
                                "Item {\n"
                                "    id: root\n"
                                "    property var effects: []\n"
                                "    property real time: 0\n"
                                "    Image { id: picture; width: 32; height: 32; source: \"image://fixture/x\"; smooth: true }\n"
                                "    PluginChain { objectName: \"chain\"; width: 32; height: 32; source: picture\n"
                                "                  effects: root.effects; time: root.time }\n"
                                "}\n",
                                QSize(kSize, kSize)));
}

void TestBuiltinEffects::cleanupTestCase()
{
    f.reset();
}

// Both properties are written on every call, since the root item keeps its values between renders;
// a call without a time goes back to 0.
QImage TestBuiltinEffects::render(const QVariantList& effects, double time)
{
    f->harness.root()->setProperty("time", time);
    f->harness.root()->setProperty("effects", effects);
    return f->harness.render();
}

void TestBuiltinEffects::texels_data()
{
    // The row name is more than a label: texels() passes it to expected(), which chooses the
    // formula by it. The tolerance is 1 where a pixel maps onto a whole texel, and 2 or 3 where
    // the value comes from sampling at computed positions.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("tolerance");

    QTest::newRow("posterize 2") << "posterize" << QVariantList{2} << 1;
    // below its range: held at 2 by the chain, and by the shader's own floor
    QTest::newRow("posterize below 2") << "posterize" << QVariantList{1} << 1;
    QTest::newRow("pixelate 1") << "pixelate" << QVariantList{1} << 1;
    QTest::newRow("mirror 0.4") << "mirror" << QVariantList{0.4} << 1;
    QTest::newRow("mirror 0.6") << "mirror" << QVariantList{0.6} << 1;
    QTest::newRow("mirror 1.6") << "mirror" << QVariantList{1.6} << 1;
    QTest::newRow("lens-distortion (0, 1)") << "lens-distortion" << QVariantList{0, 1} << 1;
    QTest::newRow("lens-distortion (0, 2)") << "lens-distortion" << QVariantList{0, 2} << 2;
    QTest::newRow("lens-distortion (0, 0.5)") << "lens-distortion" << QVariantList{0, 0.5} << 2;
    QTest::newRow("kaleidoscope 1.9") << "kaleidoscope" << QVariantList{1.9, 0, 1} << 3;
}

void TestBuiltinEffects::texels()
{
    QFETCH(QString, id);
    QFETCH(QVariantList, params);
    QFETCH(int, tolerance);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QImage picture = fixturePicture();
    const QImage rendered = render(plugins(id, params));
    QCOMPARE(rendered.size(), QSize(kSize, kSize));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Texel e = expected(name, picture, x, y);
            // The rendered pixels are compared as colour multiplied by alpha, so a transparent
            // pixel has to be 0 in all four channels.
            const Rgba want{int(std::lround(e[0] * e[3] * 255)), int(std::lround(e[1] * e[3] * 255)),
                            int(std::lround(e[2] * e[3] * 255)), int(std::lround(e[3] * 255))};
            const Rgba got = pixelAt(rendered, x, y);
            const int off = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                                      std::abs(got.a - want.a)});
            QVERIFY2(off <= tolerance, qPrintable(QStringLiteral("%1,%2: %3, expected %4")
                                                      .arg(x)
                                                      .arg(y)
                                                      .arg(describe(got), describe(want))));
        }
    }
    STUDIO_VERIFY_NO_QML_WARNINGS(f->harness);
}

// Everything at or beyond the radius shows the picture as it is.
void TestBuiltinEffects::twirlLeavesBeyondItsRadius()
{
    const QImage picture = fixturePicture();
    const QImage rendered = render(plugins("twirl", {180, 0.3, 0.5, 0.5}));
    int beyond = 0;
    int inside = 0;
    int moved = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The distance is in parts of the picture's side, so the radius of 0.3 is 9.6 pixels.
            const double r = std::hypot((x + 0.5) / kSize - 0.5, (y + 0.5) / kSize - 0.5);
            const Texel e = at(picture, x, y);
            const Rgba want{int(std::lround(e[0] * 255)), int(std::lround(e[1] * 255)), int(std::lround(e[2] * 255)), 255};
            const Rgba got = pixelAt(rendered, x, y);
            const int off = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
            if (r >= 0.3) {
                ++beyond;
                QVERIFY2(off <= 1, qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(describe(got))));
            } else {
                ++inside;
                // More than 8 in some channel counts as moved, well above the tolerance of 1 used
                // outside the radius.
                moved += off > 8;
            }
        }
    }
    // The two counts keep the loop from passing on nothing: about 290 of the 1024 pixels lie
    // inside the radius, which leaves over 700 beyond it, and more than half of those inside must
    // show that the twirl did something.
    QVERIFY(beyond > 500);
    QVERIFY2(moved > inside / 2, qPrintable(QStringLiteral("%1 of %2").arg(moved).arg(inside)));
    STUDIO_VERIFY_NO_QML_WARNINGS(f->harness);
}

void TestBuiltinEffects::patternChangesAtItsFrameRate_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<double>("rate");

    QTest::newRow("film grain at 24 per second") << "film-grain" << QVariantList{0.5, 1, 0} << 24.0;
    QTest::newRow("old film at 18 per second") << "old-film" << QVariantList{0.8, 0.5, 0.4, 0.6} << 18.0;
}

// The pattern holds through each step of 1/rate seconds and changes exactly at its start.
void TestBuiltinEffects::patternChangesAtItsFrameRate()
{
    QFETCH(QString, id);
    QFETCH(QVariantList, params);
    QFETCH(double, rate);
    const QVariantList effects = plugins(id, params);
    const QImage start = render(effects, 0);
    // At 24 per second the first step ends at 0.041667 s and this render is at 0.041625 s, just
    // before it. A pattern stepping at a slightly higher rate would already have changed here.
    const QImage lateFirst = render(effects, 0.999 / rate);
    const QImage second = render(effects, 1 / rate);
    const QImage lateSecond = render(effects, 1.999 / rate);
    const QImage third = render(effects, 2 / rate);
    QCOMPARE(maxChannelDifference(start, lateFirst), 0);
    QVERIFY(maxChannelDifference(start, second) > 0);
    QCOMPARE(maxChannelDifference(second, lateSecond), 0);
    QVERIFY(maxChannelDifference(second, third) > 0);
    STUDIO_VERIFY_NO_QML_WARNINGS(f->harness);
}

void TestBuiltinEffects::parametersOutsideTheRanges_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariantList>("given");
    QTest::addColumn<QVariantList>("held");

    // a missing zoom reads 0, which the formula divides by
    QTest::newRow("lens-distortion [0.3]") << "lens-distortion" << QVariantList{0.3} << QVariantList{0.3, 0.5};
    // With no parameters at all, each one reads 0 and is then held at the nearest end of its
    // range: 0 becomes 2 in the first place and 0.3 in the third.
    QTest::newRow("kaleidoscope []") << "kaleidoscope" << QVariantList{} << QVariantList{2, 0, 0.3};
    QTest::newRow("halftone []") << "halftone" << QVariantList{} << QVariantList{3, 0, 0};
    QTest::newRow("twirl far beyond") << "twirl" << QVariantList{5000, -3, 9, 0.5}
                                      << QVariantList{720, 0.05, 1, 0.5};
}

// Values a valid document may hold are held inside the plugin's ranges, so
// the picture never vanishes into a division by zero.
void TestBuiltinEffects::parametersOutsideTheRanges()
{
    QFETCH(QString, id);
    QFETCH(QVariantList, given);
    QFETCH(QVariantList, held);
    const QImage fromGiven = render(plugins(id, given));
    const QImage fromHeld = render(plugins(id, held));
    QCOMPARE(maxChannelDifference(fromGiven, fromHeld), 0);
    // Equal pictures alone would also pass if both were empty, so the middle pixel must be opaque
    // as well.
    QCOMPARE(pixelAt(fromGiven, kSize / 2, kSize / 2).a, 255);
    STUDIO_VERIFY_NO_QML_WARNINGS(f->harness);
}

// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestBuiltinEffects)
#include "tst_builtineffects.moc"
