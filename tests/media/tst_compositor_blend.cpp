// blend.frag against the C++ formula: every blend code on flat colours at full
// and partial alpha, in sRGB and in linear light, rendered on the OpenGL scene
// graph in one offscreen frame.

#include "common/blendreference.h"
#include "common/renderharness.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <cmath>

using namespace StudioTest;

namespace {

// The QML grid and the C++ check both read their values from this record. A case's index in the
// list also fixes where its strip lies in the picture.
struct Case {
    int code;
    bool linear;
    double backdrop[4]; // straight colour and alpha
    double source[4];
};

// Each case is a strip of three 4x4 cells: the backdrop alone, the source
// alone (both exactly as an 8-bit texture holds them) and the blend result.
constexpr int kCell = 4;
// Ten strips of 12 pixels make the picture 120 pixels wide. gridQml() and the pixel reads both
// divide the index by this constant, so they move together. kCell, in contrast, is repeated as the
// literals 4, 8 and 12 in the QML text and has to be changed there too.
constexpr int kStripsPerRow = 10;

// The product of 16 codes, 2 light modes, 3 colour pairs and 5 alpha pairs gives 480 cases, with
// alpha varying fastest.
QList<Case> allCases()
{
    const double pairs[][2][3] = {
        {{0.2, 0.5, 0.8}, {0.7, 0.3, 0.55}},
        // the edges of the dodge and burn rules: b = 0, b = 1, s = 0, s = 1
        {{1.0, 0.0, 0.45}, {0.0, 1.0, 0.25}},
        {{0.1, 0.9, 0.6}, {0.95, 0.4, 0.05}},
    };
    // Backdrop alpha comes first, source alpha second. The last entry is an empty backdrop, where
    // recovering the straight colour would divide by zero.
    const double alphas[][2] = {{1, 1}, {1, 0.5}, {0.6, 1}, {0.5, 0.7}, {0, 0.8}};
    QList<Case> cases;
    for (int code = -1; code <= 14; ++code) {
        for (bool linear : {false, true}) {
            for (const auto& pair : pairs) {
                for (const auto& alpha : alphas) {
                    Case c{code, linear, {pair[0][0], pair[0][1], pair[0][2], alpha[0]},
                           {pair[1][0], pair[1][1], pair[1][2], alpha[1]}};
                    cases.append(c);
                }
            }
        }
    }
    return cases;
}

QString colorText(const double c[4])
{
    return QStringLiteral("Qt.rgba(%1, %2, %3, %4)").arg(c[0]).arg(c[1]).arg(c[2]).arg(c[3]);
}

QByteArray gridQml(const QList<Case>& cases)
{
    QString cells;
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        const int x = (i % kStripsPerRow) * 3 * kCell;
        const int y = (i / kStripsPerRow) * kCell;
        // Case 13, for example, lands at x = 3 * 12 = 36 and y = 1 * 4 = 4.
        cells += QStringLiteral("Cell { x: %1; y: %2; code: %3; linear: %4; backdropColor: %5; sourceColor: %6 }\n")
                     .arg(x)
                     .arg(y)
                     .arg(c.code)
                     .arg(c.linear ? 1 : 0)
                     .arg(colorText(c.backdrop), colorText(c.source));
    }
    // The two outer rectangles show the inputs, while b and s are hidden copies that reach the
    // shader as 4x4 textures, one texel for each pixel drawn. blendParams carries the code in x
    // and the light mode in y.
    return QStringLiteral(R"(
import QtQuick
Item {
    component Cell: Item {
        id: cell
        property int code: 0
        property int linear: 0
        property color backdropColor
        property color sourceColor
        width: 12; height: 4
        Rectangle { x: 0; width: 4; height: 4; color: cell.backdropColor }
        Rectangle { x: 4; width: 4; height: 4; color: cell.sourceColor }
        Rectangle { id: b; width: 4; height: 4; color: cell.backdropColor; visible: false }
        Rectangle { id: s; width: 4; height: 4; color: cell.sourceColor; visible: false }
        ShaderEffectSource { id: bt; sourceItem: b; hideSource: true; visible: false; textureSize: Qt.size(4, 4) }
        ShaderEffectSource { id: st; sourceItem: s; hideSource: true; visible: false; textureSize: Qt.size(4, 4) }
        ShaderEffect {
            x: 8; width: 4; height: 4
            property variant backdrop: bt
            property variant source: st
            property vector4d blendParams: Qt.vector4d(cell.code, cell.linear, 0, 0)
            fragmentShader: "qrc:/shaders/blend.frag.qsb"
        }
    }
%1
}
)")
        .arg(cells)
        .toUtf8();
}

// Channels are only scaled to 0..1 and stay premultiplied, which is the form blendComposite()
// takes.
Color4 fromPixel(const Rgba& p)
{
    return {p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0};
}

} // namespace

// The worked values pin the C++ reference to numbers computed by hand, and the grid test then
// holds the shader to that reference. If both fail, look at the reference first.
class TestCompositorBlend : public QObject
{
    Q_OBJECT

private slots:
    void everyCodeMatchesTheFormula();
    void referenceWorkedValues_data();
    void referenceWorkedValues();
};

void TestCompositorBlend::everyCodeMatchesTheFormula()
{
    RenderHarness harness;
    QVERIFY2(harness.isValid(), qPrintable(harness.errorString()));
    const QList<Case> cases = allCases();
    // Rounds up so that a partly filled last row still gets its height: 480 cases give 48 rows,
    // 481 would give 49.
    const int rows = int((cases.size() + kStripsPerRow - 1) / kStripsPerRow);
    QQuickItem* root = harness.loadData(gridQml(cases), QSize(kStripsPerRow * 3 * kCell, rows * kCell));
    QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
    const QImage picture = harness.render();
    QVERIFY(harness.warnings().isEmpty());

    int failures = 0;
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        // One pixel in from the cell's corner, so the sample stays clear of the neighbouring
        // cells. Case 13 is read at (37, 5), its source at x = 41 and its result at x = 45.
        const int x = (i % kStripsPerRow) * 3 * kCell + 1;
        const int y = (i / kStripsPerRow) * kCell + 1;
        const Color4 backdrop = fromPixel(pixelAt(picture, x, y));
        const Color4 source = fromPixel(pixelAt(picture, x + kCell, y));
        // the inputs are what they were asked to be, up to 8-bit rounding
        const Color4 askedB = premultiplied(c.backdrop[0], c.backdrop[1], c.backdrop[2], c.backdrop[3]);
        QVERIFY(channelDifference(askedB, pixelAt(picture, x, y)) <= 1);
        // The formula is fed the pixels read back from the picture, not the requested colours.
        // Shader and reference thus start from the same 8-bit values, and input rounding doesn't
        // count as a blend error.
        const Color4 expected = blendComposite(c.code, backdrop, source, c.linear);
        const Rgba got = pixelAt(picture, x + 2 * kCell, y);
        const int difference = channelDifference(expected, got);
        // Mismatches are counted and logged rather than ending the test at once, so one run lists
        // each failing combination.
        if (difference > 2) {
            ++failures;
            qWarning("code %d linear %d backdrop alpha %g source alpha %g: expected (%.1f, %.1f, %.1f, %.1f), got %s",
                     c.code, int(c.linear), c.backdrop[3], c.source[3], expected.r * 255, expected.g * 255,
                     expected.b * 255, expected.a * 255, qPrintable(describe(got)));
        }
    }
    QCOMPARE(failures, 0);
}

void TestCompositorBlend::referenceWorkedValues_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("linear");
    QTest::addColumn<double>("backdropGrey");
    QTest::addColumn<double>("backdropAlpha");
    QTest::addColumn<double>("sourceGrey");
    QTest::addColumn<double>("sourceAlpha");
    QTest::addColumn<double>("expectedGrey");
    QTest::addColumn<double>("expectedAlpha");

    QTest::newRow("screen of greys") << 2 << false << 0.5 << 1.0 << 0.5 << 1.0 << 0.75 << 1.0;
    // Grey 0.5 is about 0.214 in linear light. Screen gives 1 - 0.786 * 0.786 = 0.382, which
    // encodes back to about 0.652 in sRGB, against 0.75 without the conversion.
    QTest::newRow("screen of greys in linear light") << 2 << true << 0.5 << 1.0 << 0.5 << 1.0 << 0.652 << 1.0;
    QTest::newRow("normal over opaque, sRGB") << 0 << false << 0.2 << 1.0 << 0.8 << 1.0 << 0.8 << 1.0;
    // An opaque source hides the backdrop, so converting to linear light and back has to return
    // the same 0.8.
    QTest::newRow("normal over opaque, linear") << 0 << true << 0.2 << 1.0 << 0.8 << 1.0 << 0.8 << 1.0;
    // a break on an empty backdrop is the layer alone, whatever its mode
    QTest::newRow("multiply on transparent") << 1 << false << 0.3 << 0.0 << 0.6 << 0.5 << 0.6 << 0.5;
    QTest::newRow("difference on transparent, linear") << 10 << true << 0.9 << 0.0 << 0.6 << 0.7 << 0.6 << 0.7;
    QTest::newRow("transparent source leaves the backdrop") << 7 << false << 0.4 << 0.8 << 0.9 << 0.0 << 0.4 << 0.8;
}

void TestCompositorBlend::referenceWorkedValues()
{
    QFETCH(int, code);
    QFETCH(bool, linear);
    QFETCH(double, backdropGrey);
    QFETCH(double, backdropAlpha);
    QFETCH(double, sourceGrey);
    QFETCH(double, sourceAlpha);
    QFETCH(double, expectedGrey);
    QFETCH(double, expectedAlpha);
    const Color4 out = blendComposite(code, premultiplied(backdropGrey, backdropGrey, backdropGrey, backdropAlpha),
                                      premultiplied(sourceGrey, sourceGrey, sourceGrey, sourceAlpha), linear);
    QVERIFY(std::isfinite(out.r) && std::isfinite(out.a));
    QVERIFY2(std::abs(out.a - expectedAlpha) < 0.001, qPrintable(QString::number(out.a)));
    // The result is premultiplied, so the grey is recovered by dividing by alpha, with 0 standing
    // for an empty result. Red speaks for all three channels because the inputs are grey.
    const double grey = out.a > 0 ? out.r / out.a : 0;
    // The tolerance leaves room for expected values written with three decimals, such as 0.652.
    QVERIFY2(std::abs(grey - expectedGrey) < 0.002, qPrintable(QString::number(grey)));
}

QTEST_MAIN(TestCompositorBlend)
#include "tst_compositor_blend.moc"
