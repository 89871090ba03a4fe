// GradeEffect.qml and grade.frag on the OpenGL scene graph: every stage on a
// 64 x 36 picture against the C++ reference of its formulas, the stage order
// and switches the effect derives from a clip entry, and the privacy regions'
// guarantee that what they hide never shows, with blur, glow and glitch too.

#include "common/compositorfixture.h"
#include "common/renderharness.h"
#include "media/cubelut.h"
#include "media/gradereference.h"
#include "media/lutprovider.h"
#include "document/params.h"
#include "studio/project.h"
#include "common/testfiles.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QMutex>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVector2D>
#include <QVector4D>

#include <cmath>
#include <functional>
#include <memory>

using namespace StudioTest;

namespace {

// Patch borders, probe points and privacy regions further down are worked out for this size:
// 0.0625 of the width is pixel 4, 0.25 of the height is pixel 9. Changing either number means
// recomputing them.
constexpr int kWidth = 64;
constexpr int kHeight = 36;
const QSize kSize(kWidth, kHeight);

// In-memory pictures for the QML under test, as "image://test/<name>".
class TestImages : public QQuickImageProvider
{
public:
    TestImages()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    // A name used before gets its picture replaced. QML may ask for images from a loader thread,
    // so the hash is touched only under the mutex, here and in requestImage.
    void insert(const QString& name, const QImage& image)
    {
        QMutexLocker lock(&mutex);
        images.insert(name, image);
    }

    // The requested size is ignored and the picture comes back unscaled, so that its texels line
    // up with the reference. An unknown name gives a null image and an empty size.
    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        QMutexLocker lock(&mutex);
        const QImage image = images.value(id);
        if (size)
            *size = image.size();
        return image;
    }

private:
    QMutex mutex;
    QHash<QString, QImage> images;
};

QImage pictureOf(int width, int height, const std::function<QColor(int, int)>& colour)
{
    // Colours are set with straight alpha and multiplied by it in one conversion at the end. A
    // pixel of alpha 0 thereby loses its colour and becomes all zeros, which is also what the
    // reference reads, as both sides use this image.
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, colour(x, y));
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// Gentle gradients with a band of partial alpha and a transparent edge: every
// stage has something to change, and filtered reads stay close to exact.
QImage smoothPicture()
{
    return pictureOf(kWidth, kHeight, [](int x, int y) {
        // Columns 0 to 43 are opaque, 44 to 53 have alpha 0.6, 54 to 59 have 0.3 and the last four
        // are transparent. privacySurvives needs its region to lie in the opaque part.
        const double alpha = x < 44 ? 1.0 : x < 54 ? 0.6 : x < 60 ? 0.3 : 0.0;
        // Dividing by 63 and 35, the last column and row, lets red run from 0.1 to 0.9 and green
        // from 0.15 to 0.85 exactly. Both stay off 0 and 1, which leaves room for a stage to push
        // them either way.
        return QColor::fromRgbF(float(0.1 + 0.8 * x / 63.0), float(0.15 + 0.7 * y / 35.0),
                                float(0.5 + 0.3 * std::sin(x / 9.0 + y / 7.0)), float(alpha));
    });
}

// Flat patches of known colours (green screen, near-green, blue, skin, grey,
// dark), for keys whose edges must not fall between the reference and the GPU.
QImage patchPicture()
{
    // The order counts: transitionShapes probes the first three patches by their position, the key
    // green, a near-green and a paler green.
    static const QColor colours[] = {
        QColor::fromRgbF(0.0f, 1.0f, 0.0f), QColor::fromRgbF(0.1f, 0.85f, 0.12f), QColor::fromRgbF(0.3f, 0.7f, 0.3f),
        QColor::fromRgbF(0.9f, 0.7f, 0.6f), QColor::fromRgbF(0.05f, 0.1f, 0.95f), QColor::fromRgbF(0.2f, 0.3f, 0.8f),
        QColor::fromRgbF(0.5f, 0.5f, 0.5f), QColor::fromRgbF(0.05f, 0.05f, 0.05f),
    };
    return pictureOf(kWidth, kHeight, [](int x, int y) {
        // Four patches of 16 pixels across and two rows of 18 down. Pixel (40, 5) gives 2 + 0, the
        // third colour, and (20, 20) gives 1 + 4, the sixth. The remainder has an effect only on a
        // larger picture.
        QColor c = colours[(x / 16 + 4 * (y / 18)) % 8];
        // The bottom six rows are half transparent, so a key is also tried on colours that arrive
        // multiplied by alpha.
        if (y >= 30)
            c.setAlphaF(0.5f);
        return c;
    });
}

// Rows of one colour each: a horizontal shift changes nothing, so the glitch's
// channel mix shows on its own, whatever its random band shifts are.
QImage rowPicture()
{
    return pictureOf(kWidth, kHeight, [](int, int y) {
        // Red rises while blue falls and green stands still, so every row but the ones where red
        // and blue meet tells these channels apart after the glitch has mixed them. The last six
        // rows carry alpha 0.7.
        return QColor::fromRgbF(float(0.2 + 0.6 * y / 35.0), 0.5f, float(0.9 - 0.7 * y / 35.0), y < 30 ? 1.0f : 0.7f);
    });
}

// Hard-edged coverage for the path mask: white inside a rounded shape, a black
// hole, transparent elsewhere (premultiplied, as the mask texture holds it).
QImage maskPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
    // The image starts out uninitialised, so it has to be cleared before the shapes are painted
    // over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(8, 4, 44, 28));
    // The hole has colour 0 but alpha 1, while outside the ellipse both are 0. Coverage taken from
    // alpha alone would therefore miss the hole.
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(24, 12, 10, 8));
    painter.end();
    return image;
}

// A person matte: grey levels rising from the left edge to the right.
QImage mattePicture()
{
    return pictureOf(kWidth, kHeight, [](int x, int y) {
        // The 0.3 makes the levels slant, so a matte that is flipped or shifted vertically shows
        // too. The bottom right pixel gives (63 + 10.5) / 70, above 1, hence the clamp.
        const float v = float(std::clamp((x + 0.3 * y) / 70.0, 0.0, 1.0));
        return QColor::fromRgbF(v, v, v);
    });
}

// A table well away from the identity, of size 9 unless told; `domain` lines
// (an input range) follow the size line.
QByteArray testCube(int size = 9, const QByteArray& domain = {})
{
    QByteArray text = "TITLE \"test\"\nLUT_3D_SIZE " + QByteArray::number(size) + "\n" + domain;
    // Divides the grid indices below, so the size must be at least 2.
    const double last = size - 1;
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                // Red is the innermost loop because a .cube file lists its entries with red
                // changing fastest. Each output channel also takes a little of another input,
                // which makes swapped axes visible.
                const double R = r / last, G = g / last, B = b / last;
                // The results stay inside 0..1: the white corner gives 0.95, 0.9 and 0.9, the
                // black one 0, 0 and 0.2. No entry depends on clamping.
                text += QByteArray::number(std::sqrt(R) * 0.9 + 0.05 * B, 'f', 6) + ' '
                    + QByteArray::number(G * G * 0.8 + 0.1 * R, 'f', 6) + ' '
                    + QByteArray::number(0.2 + 0.6 * B + 0.1 * G, 'f', 6) + '\n';
            }
    return text;
}

QVariantMap jsonMap(const char* text)
{
    // Text that does not parse, or that holds an array, ends as an empty map without an error.
    // matchesReference tells this from a deliberate "{}" by looking at the text.
    return QJsonDocument::fromJson(QByteArray(text)).toVariant().toMap();
}

QVariantList jsonList(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).toVariant().toList();
}

// What the scene's QML text needs to know, as opposed to the values, clip and privacy that load()
// sets as properties. The field order matters, since matchesReference fills the struct by
// position.
struct Options {
    // A name that must exist both in the image provider, where the GPU side gets it, and in
    // TestGrade's pictures, where the reference looks it up.
    QString source = "smooth";
    bool matte = false;
    bool pathMask = false;
    double opacity = 1;
};

// The picture URLs are arguments: moc does not read raw strings, and a "//"
// inside one would hide the rest of the file from it.
QByteArray sceneQml(const Options& o)
{
    // Each arg() call fills the lowest marker still left, so the calls follow the numbers and not
    // the places in the text: %3 is the maskInput line although %4 stands above it. That line is
    // left out entirely without a path mask, so the effect then keeps its own default input. The
    // images are invisible because they serve only as textures.
    return QStringLiteral(R"(
import QtQuick
Item {
    id: root
    property var values: ({})
    property var clipData: ({})
    property var privacy: []
    Image { id: picture; source: "%1"; visible: false; smooth: true }
    Image { id: matteImage; source: "%6matte"; visible: false; smooth: true }
    Image { id: maskImage; source: "%6mask"; visible: false; smooth: true }
    GradeEffect {
        objectName: "grade"
        anchors.fill: parent
        source: picture
        values: root.values
        clipData: root.clipData
        privacy: root.privacy
        matte: matteImage
        matteUsed: %2
        pathMaskUsed: %4
        %3
        opacity: %5
    }
}
)")
        .arg(QStringLiteral("image://test/") + o.source)
        .arg(o.matte ? "true" : "false")
        .arg(o.pathMask ? "maskInput: maskImage" : "")
        .arg(o.pathMask ? "true" : "false")
        .arg(o.opacity)
        .arg(QStringLiteral("image://test/"))
        .toUtf8();
}

// The largest gap found in one channel, on the 0..255 scale, and the pixel it was found at. With
// identical pictures the point stays at (0, 0) and means nothing.
struct Difference {
    int worst = 0;
    QPoint at;
};

Difference compare(const QImage& got, const QImage& expected, const QRect& area = QRect(QPoint(0, 0), kSize))
{
    Difference d;
    // QRect's bottom() and right() are the last row and column inside the area, hence the <=.
    // Alpha counts as much as the colours, and among equal gaps the first in reading order is
    // kept, so a failure message is stable.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const Rgba a = pixelAt(got, x, y);
            const Rgba b = pixelAt(expected, x, y);
            const int worst = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                                        std::abs(a.a - b.a)});
            if (worst > d.worst)
                d = {worst, QPoint(x, y)};
        }
    return d;
}

} // namespace

// Each check loads a scene with load(), then either reads the properties the effect derived,
// through effect(), or draws it with render() and holds the result against reference(). Both sides
// work from the same inputs: pictures mirrors what the image provider serves, and cubePaths feeds
// the LUT provider as well as the reference. New test pictures have to be put in both places.
class TestGrade : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the QML engine with its providers is gone by
    // the time the cube files are deleted.
    std::unique_ptr<RenderHarness> harness;
    TestImages* images = nullptr; // owned by the engine
    QHash<QString, QImage> pictures;
    QHash<QString, QString> cubePaths; // by LUT id

    QQuickItem* load(const Options& options, const QVariantMap& values, const QVariantMap& clip,
                     const QVariantList& privacy = {})
    {
        // Warnings are cleared first, so those found afterwards belong to this scene alone. The
        // three keys below must be the names of the root item's properties in sceneQml.
        harness->clearWarnings();
        return harness->loadData(sceneQml(options), kSize,
                                 {{"values", values}, {"clipData", clip}, {"privacy", privacy}});
    }

    // Looked up from the current root on each call, because the next load brings another scene.
    // There is no check for a missing root, so a load must have succeeded first.
    QObject* effect() const { return harness->root()->findChild<QObject*>("grade"); }

    QImage render(const Options& options, const QVariantMap& values, const QVariantMap& clip,
                  const QVariantList& privacy = {})
    {
        // A null image tells the caller that loading failed; the reasons are then still in the
        // harness's warnings.
        if (!load(options, values, clip, privacy))
            return {};
        return harness->render();
    }

    // The reference picture of what the effect now loaded should draw.
    QImage reference(const Options& options, const QVariantMap& values, const QVariantMap& clip,
                     const QVariantList& privacy = {})
    {
        // Gathers the same inputs the QML got, derives the uniforms from them in C++ and runs the
        // C++ version of the shader. It has to come after a load of the same clip, because the
        // curve request is read from the live effect.
        GradeInputs in;
        in.values = values;
        in.clip = clip;
        in.privacy = privacy;
        in.matteUsed = options.matte;
        in.pathMaskUsed = options.pathMask;
        in.opacity = options.opacity;
        GradeTextures t;
        t.source = pictures.value(options.source);
        t.matte = pictures.value("matte");
        // A null image when masks are not in use, matching the scene, which then sets no
        // maskInput. The matte is passed either way and matteUsed decides.
        t.pathMask = options.pathMask ? pictures.value("mask") : QImage();
        Studio::CubeLut table;
        const QString cubePath = cubePaths.value(clip.value("lutId").toString());
        // No LUT, an unknown id and an unreadable file all end at the identity of size 2, the same
        // table derivedUniforms expects the effect to see for "missing".
        if (cubePath.isEmpty() || !Studio::readCubeLut(cubePath, table))
            table = Studio::identityLut(2);
        t.lut = Studio::lutToImage(table);
        // The size of the image, not of the table: the effect, too, learns the table size and the
        // presence of an input range from the picture's dimensions.
        in.lutSize = t.lut.size();
        const QString curveUrl = effect()->property("curveSource").toString();
        // The effect's own request is decoded, minus its URL prefix, so both sides use the same
        // points after rounding to four decimals. Whether the request itself is right is the
        // business of curveRequest.
        t.curves = Studio::curveImage(QStringView(curveUrl).mid(QStringLiteral("image://lut/curve:").size()));
        return gradeImage(t, gradeUniforms(in), kSize);
    }

private slots:
    // Qt Test runs these in the order declared, initTestCase before the others and each _data slot
    // before the test it belongs to.
    void initTestCase();
    void stageCodes_data();
    void stageCodes();
    void derivedUniforms();
    void shaderVariant_data();
    void shaderVariant();
    void defaultsPassThrough();
    void curveRequest_data();
    void curveRequest();
    void matchesReference_data();
    void matchesReference();
    void transitionShapes();
    void privacySurvives_data();
    void privacySurvives();
    void layerUsesTheEffect();
    void layersAreGraded_data();
    void layersAreGraded();
};

void TestGrade::initTestCase()
{
    QVERIFY(dir.isValid());
    // "domain" and "domain2" map their input from ranges other than 0..1
    const QByteArray range = "DOMAIN_MIN -0.1 0.05 0\nDOMAIN_MAX 1.4 0.9 2.5\n";
    // Three tables: one without a range, one with a range at the usual size, and one of the
    // smallest size, whose image is so narrow that the range takes more rows.
    const QList<std::pair<QString, QByteArray>> cubes{
        {"test", testCube()}, {"domain", testCube(9, range)}, {"domain2", testCube(2, range)}};
    for (const auto& [id, text] : cubes) {
        cubePaths.insert(id, dir.filePath(id + ".cube"));
        QVERIFY(fixtures::writeAll(cubePaths.value(id), text));
    }

    harness = std::make_unique<RenderHarness>();
    QVERIFY2(harness->isValid(), qPrintable(harness->errorString()));
    // The provider works on its own copy, taken once all cubes are listed; a path added to
    // cubePaths later would reach the reference but not the provider. An id not in the hash gives
    // an empty path, which is how "missing" becomes an unknown LUT.
    const QHash<QString, QString> paths = cubePaths;
    harness->addImageProvider("lut",
                              new Studio::LutProvider([paths](const QString& id) { return paths.value(id); }));
    images = new TestImages;
    // The engine takes ownership, but the pointer stays usable as long as the harness lives, and
    // privacySurvives adds a picture through it later.
    harness->addImageProvider("test", images);
    pictures = {{"smooth", smoothPicture()}, {"patches", patchPicture()}, {"rows", rowPicture()},
                {"mask", maskPicture()}, {"matte", mattePicture()}};
    // Keeps the provider and the reference on identical pictures, bit for bit.
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        images->insert(it.key(), it.value());
}

void TestGrade::stageCodes_data()
{
    QTest::addColumn<QString>("clip");
    // The rows show 1 as match, 2 as lut, 3 as grade, 6 as invert and 7 as vignette. 0 means no
    // stage; the list is packed to the front and filled up with zeros to eight places.
    QTest::addColumn<QList<int>>("codes");

    QTest::newRow("default order") << "{}" << QList<int>{1, 2, 3, 4, 5, 6, 7, 0};
    QTest::newRow("empty order is the default") << R"({"effectOrder": []})" << QList<int>{1, 2, 3, 4, 5, 6, 7, 0};
    // A given order is complete in itself: stages it does not name do not run, rather than being
    // appended in their default places.
    QTest::newRow("grade before lut, nothing else") << R"({"effectOrder": ["grade", "lut"]})"
                                                    << QList<int>{3, 2, 0, 0, 0, 0, 0, 0};
    QTest::newRow("lut off in the default order") << R"({"effectsOff": ["lut"]})"
                                                  << QList<int>{1, 3, 4, 5, 6, 7, 0, 0};
    // The second "invert" is dropped and the first keeps its place. "blur" is a real effect but
    // not one of the ordered stages, so it vanishes like "bogus" does.
    QTest::newRow("unknown names and repeats dropped")
        << R"({"effectOrder": ["invert", "bogus", "invert", "match", "blur"]})" << QList<int>{6, 1, 0, 0, 0, 0, 0, 0};
    QTest::newRow("off wins over the order") << R"({"effectOrder": ["vignette", "grade"], "effectsOff": ["grade", "grade"]})"
                                             << QList<int>{7, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("non-stage names off change no stage")
        << R"({"effectsOff": ["blur", "glow", "mask", "key", "pathMask"]})" << QList<int>{1, 2, 3, 4, 5, 6, 7, 0};
    // Switching off every stage leaves all zeros, unlike an empty order, which brings the default
    // back.
    QTest::newRow("everything off") << R"({"effectsOff": ["match", "lut", "grade", "wheels", "curves", "invert", "vignette"]})"
                                    << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
}

void TestGrade::stageCodes()
{
    QFETCH(QString, clip);
    QFETCH(QList<int>, codes);
    const QVariantMap entry = jsonMap(clip.toUtf8().constData());
    QVERIFY2(load(Options(), {}, entry), qPrintable(harness->warnings().join('\n')));
    // The shader gets the eight codes as two vectors of four. They are small whole numbers, exact
    // in a float, so the casts to int lose nothing.
    const QVector4D first = effect()->property("order0").value<QVector4D>();
    const QVector4D second = effect()->property("order1").value<QVector4D>();
    const QList<int> got{int(first.x()), int(first.y()), int(first.z()), int(first.w()),
                         int(second.x()), int(second.y()), int(second.z()), int(second.w())};
    QCOMPARE(got, codes);
    // the reference derives the same codes
    const std::array<int, 8> reference = StudioTest::stageCodes(entry);
    // With the order pinned down on both sides here, a difference in matchesReference can be
    // sought in the stages' formulas instead.
    QCOMPARE(QList<int>(reference.begin(), reference.end()), codes);
}

void TestGrade::derivedUniforms()
{
    // A property that does not exist reads as four zeros, so a name passed here must match the
    // effect's exactly, above all where zeros are expected.
    const auto vec = [this](const char* name) { return effect()->property(name).value<QVector4D>(); };

    // nothing given: neutral values throughout
    QVERIFY(load(Options(), {}, {}));
    QCOMPARE(vec("grade"), QVector4D(0, 1, 1, 0));
    QCOMPARE(vec("maskParams"), QVector4D(0, 0, 0, 0));
    // 0.12 is a default that is present even while the key does nothing; the chroma amount itself
    // sits in maskParams.z and is 0 here.
    QCOMPARE(vec("chromaParams"), QVector4D(0.12f, 0, 0, 0));
    QCOMPARE(vec("wipe"), QVector4D(0, 1, 0.03f, 0));
    // Size, mix, whether the clip has a LUT, and a last value that is 0 without an input range.
    // The size is 2 even with no LUT, since the identity picture is bound then.
    QCOMPARE(vec("lutParams"), QVector4D(2, 1, 0, 0));
    QCOMPARE(vec("matchScale"), QVector4D(1, 1, 1, 0));
    QCOMPARE(vec("trans"), QVector4D(1, 1, 0, 0));
    QCOMPARE(vec("pathMaskParams"), QVector4D(0, 0, 0, 0));
    QCOMPARE(effect()->property("keyColor").value<QColor>(), QColor("#00ff00"));
    QCOMPARE(effect()->property("pixelSize").value<QVector2D>(), QVector2D(1.0f / kWidth, 1.0f / kHeight));
    QCOMPARE(effect()->property("privacyColor0").value<QColor>(), QColor("#000000"));
    QVERIFY(harness->warnings().isEmpty());

    // switches that zero a value rather than drop a stage
    QVERIFY(load(Options(), jsonMap(R"({"blur": 4, "glow": 1, "mask": 2, "feather": 0.3, "chroma": 0.4})"),
                 jsonMap(R"({"effectsOff": ["blur", "mask"]})")));
    // Blur comes first and glow second. Turning blur off zeroes its strength in the uniform and
    // leaves glow at 1; the stage order has no entry for either.
    QCOMPARE(vec("effects"), QVector4D(0, 1, 0, 0));
    // "mask" off clears the shape but keeps the feather of 0.3, and leaves the chroma amount that
    // shares the vector alone.
    QCOMPARE(vec("maskParams"), QVector4D(0, 0.3f, 0.4f, 0));
    QVERIFY(load(Options(), jsonMap(R"({"blur": 4, "glow": 1, "chroma": 0.4})"),
                 jsonMap(R"({"effectsOff": ["glow", "key"]})")));
    QCOMPARE(vec("effects"), QVector4D(4, 0, 0, 0));
    QCOMPARE(vec("maskParams").z(), 0.0f);

    // colour match needs exactly six numbers
    QVERIFY(load(Options(), {}, jsonMap(R"({"colorMatch": [1.1, 0.9, 1.2, 0.1, -0.1, 0.05]})")));
    // The fourth component is the switch. It is 1 only when all six numbers are there; with five,
    // both vectors fall back to neutral and no part of the list is used.
    QCOMPARE(vec("matchScale"), QVector4D(1.1f, 0.9f, 1.2f, 1));
    QCOMPARE(vec("matchOffset"), QVector4D(0.1f, -0.1f, 0.05f, 0));
    QVERIFY(load(Options(), {}, jsonMap(R"({"colorMatch": [1.1, 0.9, 1.2, 0.1, -0.1]})")));
    QCOMPARE(vec("matchScale"), QVector4D(1, 1, 1, 0));
    QCOMPARE(vec("matchOffset"), QVector4D(0, 0, 0, 0));

    // the LUT size comes from the LUT image; an unknown LUT is the 2-sized identity
    QVERIFY(load(Options(), jsonMap(R"({"lutMix": 0.25})"), jsonMap(R"({"lutId": "test"})")));
    QCOMPARE(vec("lutParams"), QVector4D(9, 0.25f, 1, 0));
    QVERIFY(load(Options(), {}, jsonMap(R"({"lutId": "missing"})")));
    // A LUT that cannot be found still counts as set, so the third value stays 1. The colours are
    // unharmed because the table behind it is the identity.
    QCOMPARE(vec("lutParams"), QVector4D(2, 1, 1, 0));
    // a table with an input range carries it in rows below its tiles: the image's height says so
    QVERIFY(load(Options(), {}, jsonMap(R"({"lutId": "domain"})")));
    // The last value is now 10 for a table of size 9, and 4 for the one of size 2 below, so the
    // narrow image needs two extra rows where the wide one needs a single row.
    QCOMPARE(vec("lutParams"), QVector4D(9, 1, 1, 10));
    QVERIFY(load(Options(), {}, jsonMap(R"({"lutId": "domain2"})")));
    QCOMPARE(vec("lutParams"), QVector4D(2, 1, 1, 4));

    // the path mask: on only with masks, off through "pathMask", inverted by maskInvert
    Options masked;
    masked.pathMask = true;
    QVERIFY(load(masked, jsonMap(R"({"maskFeather": 6})"), jsonMap(R"({"maskInvert": true})")));
    // Whether the mask applies, its feather and whether it is inverted. The first value decides:
    // the last check of this group keeps the invert flag at 1 without masks, yet must not hide the
    // picture.
    QCOMPARE(vec("pathMaskParams"), QVector4D(1, 6, 1, 0));
    QVERIFY(load(masked, {}, jsonMap(R"({"effectsOff": ["pathMask"]})")));
    QCOMPARE(vec("pathMaskParams").x(), 0.0f);
    QVERIFY(load(Options(), {}, jsonMap(R"({"maskInvert": true})")));
    QCOMPARE(vec("pathMaskParams"), QVector4D(0, 0, 1, 0));

    // matte mode and privacy slots
    Options matte;
    matte.matte = true;
    QVERIFY(load(matte, {}, jsonMap(R"({"matteMode": "background"})"),
                 jsonList(R"([{"x": 0.1, "y": 0.2, "w": 0.3, "h": 0.4, "style": 3, "shape": 1, "strength": 5,
                               "feather": 0.2, "color": "#336699"}])")));
    // The first value says that the matte is in use, the second that the background is kept
    // instead of the person.
    QCOMPARE(vec("matteParams"), QVector4D(1, 1, 0, 0));
    QCOMPARE(vec("privacyRect0"), QVector4D(0.1f, 0.2f, 0.3f, 0.4f));
    // Style, shape, strength and feather, in that order. Slots without a region, such as the next
    // one, have a width and height of 0.
    QCOMPARE(vec("privacyParam0"), QVector4D(3, 1, 5, 0.2f));
    QCOMPARE(effect()->property("privacyColor0").value<QColor>(), QColor("#336699"));
    QCOMPARE(vec("privacyRect1"), QVector4D(0, 0, 0, 0));
    QVERIFY(harness->warnings().isEmpty());
}

void TestGrade::shaderVariant_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("privacy");
    QTest::addColumn<QString>("shader");

    // A region of style 3 with a real extent, so that it draws. Rows that differ only by this
    // argument show that "p" is added to the name on its own account.
    const QString region = R"([{"x": 0.1, "y": 0.1, "w": 0.3, "h": 0.3, "style": 3}])";
    // The suffix lists the parts built in: "c" for the colour stages, "l" for the LUT, "k" for
    // curves, "p" for privacy. In these rows "l" and "k" come with "c". Two names break the
    // pattern: "grade-base" has no part and plain "grade" has them all.
    QTest::newRow("nothing") << "{}" << "{}" << "[]" << "grade-base";
    // Values given explicitly but equal to neutral must not pull in the colour code; what counts
    // is whether a stage would change something, not whether its key is present.
    QTest::newRow("neutral values") << R"({"exposure": 0, "contrast": 1, "saturation": 1, "temperature": 0,
                                          "liftR": 0, "gammaG": 0, "gainB": 0, "invert": 0, "vignette": 0})"
                                    << "{}" << "[]" << "grade-base";
    QTest::newRow("a stage that moves") << R"({"saturation": 1.2})" << "{}" << "[]" << "grade-c";
    QTest::newRow("a moved stage that does not run") << R"({"saturation": 1.2})" << R"({"effectsOff": ["grade"]})"
                                                    << "[]" << "grade-base";
    QTest::newRow("wheels") << R"({"gammaB": -0.2})" << "{}" << "[]" << "grade-c";
    // Six numbers are enough to select the colour part, even when they amount to no change at all.
    QTest::newRow("colour match") << "{}" << R"({"colorMatch": [1, 1, 1, 0, 0, 0]})" << "[]" << "grade-c";
    // The id alone decides, whether or not a LUT with that name can be found, because a shader is
    // chosen without waiting for the picture.
    QTest::newRow("lut") << "{}" << R"({"lutId": "missing"})" << "[]" << "grade-cl";
    QTest::newRow("lut left out of the order") << "{}" << R"({"lutId": "test", "effectOrder": ["grade"]})" << "[]"
                                              << "grade-base";
    // An empty curves object selects the curve part although it leads to the identity request, as
    // curveRequest shows for curves without points.
    QTest::newRow("curves") << "{}" << R"({"curves": {}})" << "[]" << "grade-ck";
    QTest::newRow("lut and curves") << "{}" << R"({"lutId": "test", "curves": {}})" << "[]" << "grade-clk";
    QTest::newRow("privacy") << "{}" << "{}" << region << "grade-p";
    // The region has a style but no width, so it covers nothing and must not cost the privacy
    // code.
    QTest::newRow("privacy slot that draws nothing") << "{}" << "{}"
                                                     << R"([{"x": 0.1, "y": 0.1, "w": 0, "h": 0.3, "style": 3}])"
                                                     << "grade-base";
    QTest::newRow("colour and privacy") << R"({"invert": 1})" << "{}" << region << "grade-cp";
    QTest::newRow("lut and privacy") << "{}" << R"({"lutId": "test"})" << region << "grade-clp";
    QTest::newRow("curves and privacy") << "{}" << R"({"curves": {}})" << region << "grade-ckp";
    QTest::newRow("everything") << "{}" << R"({"lutId": "test", "curves": {}})" << region << "grade";
}

// The effect bakes in only the parts a clip uses; every variant exists.
void TestGrade::shaderVariant()
{
    QFETCH(QString, values);
    QFETCH(QString, clip);
    QFETCH(QString, privacy);
    QFETCH(QString, shader);
    QVERIFY(load(Options(), jsonMap(values.toUtf8().constData()), jsonMap(clip.toUtf8().constData()),
                 jsonList(privacy.toUtf8().constData())));
    const QString url = QStringLiteral("qrc:/shaders/%1.frag.qsb").arg(shader);
    QCOMPARE(effect()->property("fragmentShader").toUrl(), QUrl(url));
    // Dropping the first three letters turns "qrc:/shaders/..." into ":/shaders/...", the form in
    // which QFile reads resources. The check is needed because comparing the URLs alone says
    // nothing about the file being built in.
    QVERIFY(QFile::exists(url.mid(3)));
}

// A clip with every parameter at its default shows its picture unchanged.
void TestGrade::defaultsPassThrough()
{
    // The project's own default parameters, not an empty map: should one of them differ from what
    // the effect holds to be neutral, the picture or the list of parts would change.
    const QVariantMap defaults = Studio::defaultParams().toVariantMap();
    const QImage got = render(Options(), defaults, {});
    // No parts means that the base variant is running, so the comparison below also covers the
    // cheapest path a clip can take.
    QCOMPARE(effect()->property("shaderParts").toString(), QString());
    QVERIFY(maxChannelDifference(got, pictures.value("smooth")) <= 1);
}

void TestGrade::curveRequest_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("url");

    QTest::newRow("no curves") << "{}" << "image://lut/curve:identity";
    QTest::newRow("curves without points") << R"({"curves": {"master": []}})" << "image://lut/curve:identity";
    // Behind "curve:" come four lists in the order master, red, green, blue, divided by slashes.
    // With only master given, the three slashes remain and nothing stands between them.
    QTest::newRow("master halved") << R"({"curves": {"master": [[0, 0], [1, 0.5]]}})"
                                   << "image://lut/curve:0.0000,0.0000,1.0000,0.5000///";
    // The order in the clip does not matter: blue is given first but written last, and the empty
    // places of master and green are kept. The lone [7] is skipped without dropping its
    // neighbours, and 0.3333333 is cut to four decimals.
    QTest::newRow("channels in order, non-pairs left out")
        << R"({"curves": {"blue": [[0, 0.2], [1, 1]], "red": [[0, 0], [0.25, 0.3333333], [7], [1, 1]]}})"
        << "image://lut/curve:/0.0000,0.0000,0.2500,0.3333,1.0000,1.0000//0.0000,0.2000,1.0000,1.0000";
}

void TestGrade::curveRequest()
{
    QFETCH(QString, clip);
    QFETCH(QString, url);
    QVERIFY(load(Options(), {}, jsonMap(clip.toUtf8().constData())));
    QCOMPARE(effect()->property("curveSource").toString(), url);
}

void TestGrade::matchesReference_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("privacy");
    QTest::addColumn<bool>("matte");
    QTest::addColumn<bool>("pathMask");
    QTest::addColumn<double>("opacity");

    // Lets a row name only what it changes. The defaults are positional, so a row that needs the
    // matte, the path mask or the opacity also has to spell out everything before it.
    const auto row = [](const char* name, const char* source, const char* values, const char* clip,
                        const char* privacy = "[]", bool matte = false, bool pathMask = false, double opacity = 1) {
        QTest::newRow(name) << source << values << clip << privacy << matte << pathMask << opacity;
    };

    // colour stages, one at a time and together
    row("neutral", "smooth", "{}", "{}");
    row("grade", "smooth", R"({"exposure": 0.4, "contrast": 1.3, "saturation": 0.6, "temperature": 0.7})", "{}");
    row("wheels", "smooth",
        R"({"liftR": 0.1, "liftG": -0.05, "liftB": 0.2, "gammaR": 0.4, "gammaG": -0.3, "gammaB": 0.1,
            "gainR": 0.2, "gainG": -0.1, "gainB": 0.3})", "{}");
    row("colour match", "smooth", "{}", R"({"colorMatch": [1.2, 0.9, 1.1, 0.05, -0.03, 0.02]})");
    // The first five numbers are those of the row above. If a short list were applied in part, the
    // picture would be visibly tinted.
    row("colour match of five numbers is off", "smooth", "{}", R"({"colorMatch": [1.2, 0.9, 1.1, 0.05, -0.03]})");
    row("lut", "smooth", R"({"lutMix": 0.8})", R"({"lutId": "test"})");
    row("unknown lut leaves colours", "smooth", "{}", R"({"lutId": "missing"})");
    row("lut with an input range", "smooth", R"({"lutMix": 0.9})", R"({"lutId": "domain"})");
    row("lut with an input range, size 2", "smooth", "{}", R"({"lutId": "domain2"})");
    // Here the LUT's input range meets colours that the grade has already moved, so the stages
    // must hand their result on in the same way on both sides.
    row("lut with an input range after grade", "patches", R"({"exposure": 0.5, "contrast": 1.4})",
        R"({"lutId": "domain", "effectOrder": ["grade", "lut"]})");
    row("curves", "smooth", "{}",
        R"({"curves": {"master": [[0, 0.1], [0.5, 0.55], [1, 0.9]], "red": [[0, 0], [1, 0.85]],
                       "blue": [[0, 0.15], [0.6, 0.5], [1, 1]]}})");
    row("invert", "smooth", R"({"invert": 0.7})", "{}");
    row("vignette", "smooth", R"({"vignette": 0.9})", "{}");
    row("every stage in the default order", "smooth",
        R"({"exposure": 0.2, "contrast": 1.1, "saturation": 1.2, "temperature": -0.4, "liftB": 0.1, "gammaG": 0.3,
            "gainR": 0.15, "invert": 0.2, "vignette": 0.5, "lutMix": 0.6})",
        R"({"lutId": "test", "colorMatch": [1.1, 1, 0.9, 0, 0.02, 0], "curves": {"master": [[0, 0.05], [1, 0.95]]}})");
    // This row and the next share values and LUT and differ only in the order. Invert is set to
    // 0.5 in both but stays without effect, since the order does not name it.
    row("grade before lut", "smooth", R"({"exposure": 0.4, "contrast": 1.2, "invert": 0.5})",
        R"({"lutId": "test", "effectOrder": ["grade", "lut"]})");
    row("lut before grade", "smooth", R"({"exposure": 0.4, "contrast": 1.2, "invert": 0.5})",
        R"({"lutId": "test", "effectOrder": ["lut", "grade"]})");
    row("lut switched off", "smooth", R"({"exposure": 0.3, "vignette": 0.6})",
        R"({"lutId": "test", "effectsOff": ["lut"]})");
    // The values are strong on purpose: a single switch that fails to work would be far outside
    // the tolerance.
    row("every stage switched off", "smooth",
        R"({"exposure": 1, "invert": 1, "vignette": 1, "blur": 5, "glow": 1, "mask": 1, "chroma": 0.5})",
        R"({"lutId": "test", "colorMatch": [2, 2, 2, 0, 0, 0],
            "effectsOff": ["match", "lut", "grade", "wheels", "curves", "invert", "vignette", "blur", "glow", "mask", "key"]})");

    // keys
    row("hard key", "patches", R"({"chroma": 0.3, "chromaSoftness": 0})", "{}");
    row("soft key with green spill", "patches", R"({"chroma": 0.2, "chromaSoftness": 0.4, "chromaSpill": 0.8})", "{}");
    row("blue key with spill", "patches", R"({"chroma": 0.25, "chromaSoftness": 0.3, "chromaSpill": 1})",
        R"({"keyColor": "#1020f0"})");
    // Grey has no leading channel for spill to be taken from, so even a spill of 1 must leave the
    // colours as they are.
    row("grey key, no spill correction", "patches", R"({"chroma": 0.1, "chromaSoftness": 0.2, "chromaSpill": 1})",
        R"({"keyColor": "#808080"})");
    row("soft key on gradients", "smooth", R"({"chroma": 0.3, "chromaSoftness": 0.5, "chromaSpill": 0.5})",
        R"({"keyColor": "#30a040"})");

    // alpha stages
    row("ellipse mask", "smooth", R"({"mask": 1, "feather": 0.6})", "{}");
    row("rectangle mask", "smooth", R"({"mask": 2, "feather": 0.25})", "{}");
    row("path mask", "smooth", "{}", "{}", "[]", false, true);
    row("path mask inverted", "smooth", "{}", R"({"maskInvert": true})", "[]", false, true);
    row("path mask feathered", "smooth", R"({"maskFeather": 3})", "{}", "[]", false, true);
    row("path mask switched off", "smooth", "{}", R"({"effectsOff": ["pathMask"]})", "[]", false, true);
    // Without masks there is nothing to invert; the clip has to stay visible rather than disappear
    // whole.
    row("mask inverted without masks", "smooth", "{}", R"({"maskInvert": true})");
    row("person matte", "smooth", "{}", "{}", "[]", true);
    row("background matte", "smooth", "{}", R"({"matteMode": "background"})", "[]", true);
    row("horizontal wipe", "smooth", R"({"wipeA": 0.2, "wipeB": 0.7})", "{}");
    row("vertical wipe", "smooth", R"({"wipeA": 0.3, "wipeB": 0.9, "wipeDir": 1})", "{}");
    row("iris", "smooth", R"({"irisR": 0.5})", "{}");
    row("iris open", "smooth", R"({"irisR": 0.999})", "{}");
    row("clock", "smooth", R"({"clockA": 0.25})", "{}");
    row("clock most of the turn", "smooth", R"({"clockA": 0.8})", "{}");
    // Uses the rows picture, in which shifting a band sideways changes nothing. On the others the
    // random shifts would differ between the GPU and the reference.
    row("glitch", "rows", R"({"glitch": 0.6, "exposure": 0.3})", "{}");
    row("flash", "smooth", R"({"flash": 0.4})", "{}");

    // blur, glow and privacy
    row("blur", "smooth", R"({"blur": 3})", "{}");
    row("glow", "smooth", R"({"glow": 0.8})", "{}");
    row("blur and glow", "smooth", R"({"blur": 2, "glow": 0.5})", "{}");
    row("mosaic rectangle", "smooth", "{}", "{}",
        R"([{"x": 0.125, "y": 0.25, "w": 0.5, "h": 0.5, "style": 1, "shape": 0, "strength": 4, "feather": 0}])");
    row("mosaic ellipse feathered", "smooth", "{}", "{}",
        R"([{"x": 0.1, "y": 0.1, "w": 0.7, "h": 0.8, "style": 1, "shape": 1, "strength": 3, "feather": 0.4}])");
    // The region covers the whole picture, and a block size of 0 would mean dividing by zero, so
    // the smallest block is one pixel.
    row("mosaic of strength 0 has 1-pixel blocks", "smooth", "{}", "{}",
        R"([{"x": 0, "y": 0, "w": 1, "h": 1, "style": 1, "shape": 0, "strength": 0, "feather": 0}])");
    row("blurred ellipse", "smooth", "{}", "{}",
        R"([{"x": 0.2, "y": 0.1, "w": 0.5, "h": 0.8, "style": 2, "shape": 1, "strength": 5, "feather": 0.3}])");
    row("filled rectangle feathered", "smooth", "{}", "{}",
        R"([{"x": 0.3, "y": 0.2, "w": 0.6, "h": 0.6, "style": 3, "shape": 0, "strength": 0, "feather": 0.5,
             "color": "#ff3366"}])");
    // The second region overlaps the first, which makes the order visible. The third has no width
    // and the fourth has style 0; both are white where set, so they would stand out if they were
    // drawn.
    row("overlapping regions in order", "smooth", "{}", "{}",
        R"([{"x": 0.1, "y": 0.1, "w": 0.5, "h": 0.6, "style": 3, "shape": 1, "feather": 0.2, "color": "#2050ff"},
            {"x": 0.3, "y": 0.3, "w": 0.5, "h": 0.6, "style": 1, "shape": 0, "strength": 5, "feather": 0.1},
            {"x": 0.5, "y": 0.0, "w": 0.0, "h": 0.5, "style": 3, "color": "#ffffff"},
            {"x": 0.0, "y": 0.5, "w": 0.4, "h": 0.5, "style": 0, "color": "#ffffff"}])");
    // Eight strips fill the slots along the top. The ninth would paint the lower half red, a
    // difference no tolerance could hide.
    row("only eight regions are used", "smooth", "{}", "{}",
        R"([{"x": 0.00, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#ff0000"},
            {"x": 0.11, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#00ff00"},
            {"x": 0.22, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#0000ff"},
            {"x": 0.33, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#ffff00"},
            {"x": 0.44, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#00ffff"},
            {"x": 0.55, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#ff00ff"},
            {"x": 0.66, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#ffffff"},
            {"x": 0.77, "y": 0, "w": 0.1, "h": 0.3, "style": 3, "color": "#808080"},
            {"x": 0.00, "y": 0.5, "w": 1, "h": 0.5, "style": 3, "color": "#ff0000"}])");
    row("colour stages and privacy", "smooth", R"({"saturation": 0.4, "vignette": 0.5})", "{}",
        R"([{"x": 0.2, "y": 0.2, "w": 0.5, "h": 0.6, "style": 2, "shape": 1, "strength": 3, "feather": 0.3}])");
    row("lut and privacy", "smooth", "{}", R"({"lutId": "test"})",
        R"([{"x": 0.2, "y": 0.2, "w": 0.5, "h": 0.6, "style": 3, "shape": 1, "feather": 0.3, "color": "#80ff80"}])");
    row("curves and privacy", "smooth", "{}", R"({"curves": {"red": [[0, 0.2], [1, 0.7]]}})",
        R"([{"x": 0.2, "y": 0.2, "w": 0.5, "h": 0.6, "style": 1, "shape": 0, "strength": 2, "feather": 0.1}])");
    // The blocks have to be the same as without blur and glow, while the picture around them is
    // softened. privacySurvives looks at this more closely.
    row("privacy under blur and glow", "smooth", R"({"blur": 3, "glow": 0.6})", "{}",
        R"([{"x": 0.2, "y": 0.2, "w": 0.5, "h": 0.6, "style": 1, "shape": 0, "strength": 4, "feather": 0.2}])");

    // everything at once, at half opacity
    row("everything", "smooth",
        R"({"exposure": 0.2, "contrast": 1.2, "saturation": 0.8, "vignette": 0.4, "invert": 0.1, "mask": 1,
            "feather": 0.3, "chroma": 0.15, "chromaSoftness": 0.3, "chromaSpill": 0.4, "wipeA": 0.05, "wipeB": 0.9,
            "irisR": 0.9, "clockA": 0.95, "flash": 0.1, "lutMix": 0.5, "glow": 0.3})",
        R"({"lutId": "test", "curves": {"green": [[0, 0.1], [1, 0.9]]}, "keyColor": "#2a8a4a"})",
        R"([{"x": 0.55, "y": 0.1, "w": 0.3, "h": 0.4, "style": 2, "shape": 1, "strength": 3, "feather": 0.3}])",
        true, true, 0.5);
}

void TestGrade::matchesReference()
{
    QFETCH(QString, source);
    QFETCH(QString, values);
    QFETCH(QString, clip);
    QFETCH(QString, privacy);
    QFETCH(bool, matte);
    QFETCH(bool, pathMask);
    QFETCH(double, opacity);

    const Options options{source, matte, pathMask, opacity};
    const QVariantMap sampled = jsonMap(values.toUtf8().constData());
    const QVariantMap entry = jsonMap(clip.toUtf8().constData());
    const QVariantList regions = jsonList(privacy.toUtf8().constData());
    // An empty map from a text other than "{}" means that the row's JSON did not parse. Without
    // these checks such a row would pass by comparing two neutral pictures.
    QVERIFY(!sampled.isEmpty() || values == "{}");
    QVERIFY(!entry.isEmpty() || clip == "{}");

    const QImage got = render(options, sampled, entry, regions);
    QVERIFY2(!got.isNull(), qPrintable(harness->warnings().join('\n')));
    // A QML warning fails the row even if the picture is right, since a binding that could not be
    // evaluated may just happen to leave a fitting value.
    QVERIFY2(harness->warnings().isEmpty(), qPrintable(harness->warnings().join('\n')));
    // After the render, as it takes the curve request from the effect that is loaded now.
    const QImage expected = reference(options, sampled, entry, regions);
    const Difference d = compare(got, expected);
    // Two levels of 255 are allowed for rounding on the GPU and in float against double. The
    // message gives the worst pixel on both sides, so a failure can be placed without saving
    // pictures.
    QVERIFY2(d.worst <= 2, qPrintable(QStringLiteral("off by %1 at (%2, %3): got %4, expected %5")
                                          .arg(d.worst)
                                          .arg(d.at.x())
                                          .arg(d.at.y())
                                          .arg(describe(pixelAt(got, d.at.x(), d.at.y())),
                                               describe(pixelAt(expected, d.at.x(), d.at.y())))));
    // With nothing set, the source itself is the expected picture. This does not go through the
    // reference, so an error made in both places would still show here.
    if (values == "{}" && clip == "{}" && privacy == "[]" && !matte && !pathMask)
        QVERIFY(maxChannelDifference(got, pictures.value(source)) <= 1);
}

// Worked values of the transition shapes, independent of the reference.
void TestGrade::transitionShapes()
{
    // The patches are opaque down to row 29 and every probe below lies above that, so an alpha
    // under 255 can come only from the shape being tested.
    Options options;
    options.source = "patches";
    const auto alphaAt = [](const QImage& image, int x, int y) { return pixelAt(image, x, y).a; };

    // irisR 0.5 keeps a circle of radius 0.3536 with a 0.02 soft edge
    QImage image = render(options, jsonMap(R"({"irisR": 0.5})"), {});
    // Distances are taken in fractions of width and height, from pixel centres: 51.5 / 64 - 0.5 is
    // 0.305, and 57.5 / 64 - 0.5 is 0.398. The circle is therefore an ellipse on this picture. A
    // corner is 0.7071 away, and half of that is the radius of 0.3536.
    QCOMPARE(alphaAt(image, 51, 17), 255); // 0.305 from the centre
    QCOMPARE(alphaAt(image, 57, 17), 0);   // 0.398 from the centre

    // clockA 0.25 keeps the quarter from twelve to three o'clock
    image = render(options, jsonMap(R"({"clockA": 0.25})"), {});
    QCOMPARE(alphaAt(image, 48, 4), 255);
    QCOMPARE(alphaAt(image, 16, 4), 0);
    QCOMPARE(alphaAt(image, 48, 26), 0);
    QCOMPARE(alphaAt(image, 16, 26), 0);

    // a wipe shows the picture between wipeA and wipeB only
    image = render(options, jsonMap(R"({"wipeA": 0.25, "wipeB": 0.75})"), {});
    // The edges are at x 16 and 48. Column 47 has its centre only 0.008 inside the right one and
    // must still be full, while column 50, 0.039 beyond it, must be gone.
    QCOMPARE(alphaAt(image, 10, 5), 0);
    QCOMPARE(alphaAt(image, 20, 5), 255);
    QCOMPARE(alphaAt(image, 47, 5), 255);
    QCOMPARE(alphaAt(image, 50, 5), 0);

    // a hard key removes the green screen and keeps what is further away
    image = render(options, jsonMap(R"({"chroma": 0.3, "chromaSoftness": 0})"), {});
    // Columns 5, 20 and 40 fall into the first three patches. The threshold of 0.3 lies between
    // the distances of the second and the third, and no keyColor is given, so the default green
    // applies.
    QCOMPARE(alphaAt(image, 5, 5), 0);    // the key colour itself
    QCOMPARE(alphaAt(image, 20, 5), 0);   // near-green, 0.21 away
    QCOMPARE(alphaAt(image, 40, 5), 255); // 0.42 away
}

void TestGrade::privacySurvives_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<int>("style");

    // Four combinations of effects times three styles give twelve rows. The glitch is the one
    // effect that rules out a comparison with the reference, so the test looks for its key in the
    // values.
    for (const auto& [name, values] : {std::pair{"blur", R"({"blur": 4})"},
                                       {"glow", R"({"glow": 1.2})"},
                                       {"glitch", R"({"glitch": 0.8})"},
                                       {"blur, glow and glitch", R"({"blur": 6, "glow": 0.7, "glitch": 0.5})"}}) {
        for (const auto& [styleName, style] : {std::pair{"mosaic", 1}, {"blur", 2}, {"fill", 3}})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, styleName))) << values << style;
    }
}

// A region hides a bright secret inside a picture. Whatever blur, glow and
// glitch do, the region shows exactly its covering, and a filled region shows
// the same picture whatever it hides.
void TestGrade::privacySurvives()
{
    QFETCH(QString, values);
    QFETCH(int, style);

    // the region covers pixels 4..35 x 9..26, where the picture is opaque (a
    // filled region takes the picture's alpha); the secret lies well inside it
    const QRect region(4, 9, 32, 18);
    // Three pixels in from each side, so columns 7 to 32 and rows 12 to 23. This keeps the secret
    // clear of the region's soft edge.
    const QRect secret = region.adjusted(3, 3, -3, -3);
    const QVariantList regions = jsonList(
        qPrintable(QStringLiteral(R"([{"x": 0.0625, "y": 0.25, "w": 0.5, "h": 0.5, "style": %1, "shape": 0,
                                       "strength": 4, "feather": 0, "color": "#204060"}])")
                       .arg(style)));
    // A checkerboard of magenta and yellow. Averaged by a mosaic or a blur the two give a pale red
    // near (255, 128, 128), which the colour test at the end accepts; only pixels that come
    // through unmixed are caught.
    QImage hiding = smoothPicture();
    for (int y = secret.top(); y <= secret.bottom(); ++y)
        for (int x = secret.left(); x <= secret.right(); ++x)
            hiding.setPixelColor(x, y, (x + y) % 2 ? QColor(255, 0, 255) : QColor(255, 255, 0));
    // Every row stores the same picture under this name, so a copy that QML kept from an earlier
    // row does no harm. A secret that varied by row would need a name of its own.
    images->insert("hiding", hiding);
    pictures.insert("hiding", hiding);

    const QVariantMap effects = jsonMap(values.toUtf8().constData());
    const bool glitch = effects.contains("glitch");
    Options hidingSecret;
    hidingSecret.source = "hiding";

    // Inside the region (away from its 1-pixel soft edge) the picture is the
    // region's covering alone, as if neither blur nor glow were there.
    const QRect inside = region.adjusted(1, 1, -1, -1);
    const QImage withEffects = render(hidingSecret, effects, {}, regions);
    QVERIFY2(!withEffects.isNull(), qPrintable(harness->warnings().join('\n')));
    if (!glitch) {
        // The same source and region without effects. The two renders agree inside the region only
        // if blur and glow read the covered picture and do not soften or brighten the covering
        // afterwards.
        const QImage coveringOnly = render(hidingSecret, {}, {}, regions);
        const Difference d = compare(withEffects, coveringOnly, inside);
        QVERIFY2(d.worst <= 1, qPrintable(QStringLiteral("the covering changed by %1 at (%2, %3)")
                                              .arg(d.worst)
                                              .arg(d.at.x())
                                              .arg(d.at.y())));
    }

    // The mended pipeline against the reference (the glitch's random band
    // shifts differ between float and double, so it is left to the rest).
    if (!glitch) {
        const QImage expected = reference(hidingSecret, effects, {}, regions);
        QVERIFY(compare(withEffects, expected).worst <= 2);
    }

    // A filled region: nothing of what it hides reaches the picture, neither
    // inside it nor, through the glitch's shifted channels, outside it.
    if (style == 3) {
        // The same gradients without the secret. Since a fill replaces what lies under it, the two
        // renders may differ only by what leaks.
        const QImage plain = render(Options(), effects, {}, regions);
        // With the glitch alone the whole picture is compared, because its channels are read from
        // shifted places and could carry the secret outwards. The rows with blur or glow are
        // compared inside the region.
        const QRect compared = glitch && !effects.contains("blur") && !effects.contains("glow")
                                   ? QRect(QPoint(0, 0), kSize)
                                   : inside;
        const Difference d = compare(withEffects, plain, compared);
        QVERIFY2(d.worst <= 1, qPrintable(QStringLiteral("the hidden picture shows by %1 at (%2, %3)")
                                              .arg(d.worst)
                                              .arg(d.at.x())
                                              .arg(d.at.y())));
    }

    // No pixel of the region shows a secret colour.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const Rgba p = pixelAt(withEffects, x, y);
            // The limits leave about 55 levels of slack around the pure colours, so a secret pixel
            // that was slightly changed is still recognised. The fill colour, (32, 64, 96), is far
            // from both.
            const bool magenta = p.r > 200 && p.g < 60 && p.b > 200;
            const bool yellow = p.r > 200 && p.g > 200 && p.b < 60;
            QVERIFY2(!magenta && !yellow, qPrintable(QStringLiteral("secret at (%1, %2): %3")
                                                         .arg(x)
                                                         .arg(y)
                                                         .arg(describe(p))));
        }
}

// The layer's pipeline names the effect and its inputs; a misspelt property or
// type fails here, when the component is compiled.
void TestGrade::layerUsesTheEffect()
{
    // Both files are compiled but no object is created, so no picture or clip is needed. Resource
    // URLs load at once, which is why isReady() can be asked directly afterwards.
    QQmlComponent layer(harness->engine(), QUrl("qrc:/qml/Layer.qml"));
    QVERIFY2(layer.isReady(), qPrintable(layer.errorString()));
    QQmlComponent grade(harness->engine(), QUrl("qrc:/qml/GradeEffect.qml"));
    QVERIFY2(grade.isReady(), qPrintable(grade.errorString()));
}

void TestGrade::layersAreGraded_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QColor>("middle");
    QTest::addColumn<QColor>("corner");

    // Must stay the colour given to shapeClip in the test. The background is what shows where a
    // mask takes the clip away.
    const QColor shape("#336699");
    const QColor background("#090c12");
    QTest::newRow("ungraded") << "{}" << "{}" << false << shape << shape;
    // Each channel becomes 255 minus itself: 33 turns into cc, 66 into 99 and 99 into 66.
    QTest::newRow("inverted") << R"({"invert": 1})" << "{}" << false << QColor("#cc9966") << QColor("#cc9966");
    QTest::newRow("invert switched off") << R"({"invert": 1})" << R"({"effectsOff": ["invert"]})" << false << shape
                                         << shape;
    // An ellipse within the frame leaves the centre alone and cuts off the corners, so the two
    // probes tell a mask that works from one that is ignored or hides everything.
    QTest::newRow("ellipse mask") << R"({"mask": 1, "feather": 0})" << "{}" << false << shape << background;
    QTest::newRow("path mask") << "{}" << "{}" << true << shape << background;
    QTest::newRow("path mask inverted") << "{}" << R"({"maskInvert": true})" << true << background << shape;
}

// A clip drawn by the scene passes through the grade effect with its sampled
// values, its entry and its mask texture.
void TestGrade::layersAreGraded()
{
    QFETCH(QString, params);
    QFETCH(QString, entry);
    QFETCH(bool, masked);
    QFETCH(QColor, middle);
    QFETCH(QColor, corner);

    // a project's canvas is at least 64 pixels each way
    const int width = 64;
    const int height = 64;
    CompositorFixture f(width, height);
    QJsonObject clip = withParams(shapeClip("s", 0, "#336699", width, height),
                                  QJsonDocument::fromJson(params.toUtf8()).object());
    const QJsonObject extra = QJsonDocument::fromJson(entry.toUtf8()).object();
    // Laid over the finished clip, so a key from the row replaces one that shapeClip or withParams
    // may have set.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        clip[it.key()] = it.value();
    if (masked) {
        QJsonArray square;
        // A square from a quarter to three quarters of the frame, pixels 16 to 48. The centre
        // probe lies inside it and the one at (1, 1) outside, which lets the inverted row simply
        // swap the two colours.
        for (const auto& [x, y] : {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}})
            square.append(QJsonArray{x, y, 0, 0, 0, 0});
        clip["masks"] = QJsonArray{QJsonObject{{"points", square}}};
    }
    QString error;
    QVERIFY2(f.setClips({clip}, 4, &error), qPrintable(error));
    QVERIFY(f.loadScene({{"exportMode", true}}));
    f.harness.render();
    const QImage picture = f.harness.render();
    // Colours may be off by 2, but alpha must be exactly 255: even where the mask removes the
    // clip, the scene's background has to make the picture opaque.
    const auto near = [](const Rgba& got, const QColor& want) {
        return std::abs(got.r - want.red()) <= 2 && std::abs(got.g - want.green()) <= 2
            && std::abs(got.b - want.blue()) <= 2 && got.a == 255;
    };
    const Rgba centre = pixelAt(picture, width / 2, height / 2);
    const Rgba edge = pixelAt(picture, 1, 1);
    QVERIFY2(near(centre, middle), qPrintable(describe(centre)));
    QVERIFY2(near(edge, corner), qPrintable(describe(edge)));
    // Checked last, so it covers loading and both renders.
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Starts a GUI application, which the scene graph needs. The include below brings in the
// meta-object code, required because the test class is defined in a .cpp file.
QTEST_MAIN(TestGrade)
#include "tst_grade.moc"
