// Cost of the grade pass on a 1920 x 1080 layer, as frames per second of the
// offscreen render harness (render and read-back): the picture alone, the
// effect with every stage off (its neutral pass), and with every stage on.
// Needs an OpenGL scene graph: run under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_grade

#include "common/renderharness.h"
#include "media/lutprovider.h"

#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Three benchmarks draw the same generated picture through one shared render harness, so their
// differences come from the QML scene and its properties. Setup writes a colour table, creates the
// harness and registers the image providers; main publishes it through a global pointer for the
// duration of the run. Each benchmark then passes its scene to renderFrames, which loads it,
// renders once untimed and times repeated renders of the unchanged scene.
const QSize kFrame(1920, 1080);

// Builds both images once in the constructor, so a request costs no drawing. Any id other than
// "mask" gets the picture.
class PictureProvider : public QQuickImageProvider
{
public:
    PictureProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
        picture = QImage(kFrame, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < kFrame.height(); ++y) {
            uchar* line = picture.scanLine(y);
            for (int x = 0; x < kFrame.width(); ++x) {
                // Red rises from left to right and green from top to bottom, each from 0 to 254
                // (1919 * 255 / 1920 rounds down), while blue waves between 28 and 228. Alpha is
                // 255, so the premultiplied format needs no scaling of the colours.
                line[4 * x] = uchar(x * 255 / kFrame.width());
                line[4 * x + 1] = uchar(y * 255 / kFrame.height());
                line[4 * x + 2] = uchar(128 + 100 * std::sin(x / 40.0 + y / 30.0));
                line[4 * x + 3] = 255;
            }
        }
        mask = QImage(kFrame, QImage::Format_RGBA8888_Premultiplied);
        mask.fill(Qt::transparent);
        // Fills the middle half in each direction, columns 480 to 1439 and rows 270 to 809, with
        // opaque white. All four bytes are equal, so writing whole 32-bit words works in either
        // byte order.
        for (int y = kFrame.height() / 4; y < kFrame.height() * 3 / 4; ++y)
            std::fill_n(reinterpret_cast<quint32*>(mask.scanLine(y)) + kFrame.width() / 4, kFrame.width() / 2,
                        0xffffffffu);
    }

    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        const QImage& image = id == QLatin1String("mask") ? mask : picture;
        // The caller may pass no size pointer. The requested size is ignored, so the image is
        // always full size.
        if (size)
            *size = image.size();
        return image;
    }

private:
    QImage picture;
    QImage mask;
};

struct Setup {
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the table's folder outlives the harness.
    std::unique_ptr<StudioTest::RenderHarness> harness;
    // Empty after a successful start; otherwise renderFrames reports it and skips the benchmark.
    QString error;

    Setup()
    {
        const QString cube = dir.filePath("bench.cube");
        QFile file(cube);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray text = "LUT_3D_SIZE 33\n";
            // Red varies fastest, as the cube format requires, giving 33 * 33 * 33 = 35937 rows.
            // The table is no identity: red goes through a square root (step 8 of 32 gives 0.5),
            // green is kept and blue is inverted.
            for (int b = 0; b < 33; ++b)
                for (int g = 0; g < 33; ++g)
                    for (int r = 0; r < 33; ++r)
                        text += QByteArray::number(std::sqrt(r / 32.0), 'f', 5) + ' '
                            + QByteArray::number(g / 32.0, 'f', 5) + ' '
                            + QByteArray::number(1 - b / 32.0, 'f', 5) + '\n';
            file.write(text);
        }
        file.close();
        harness = std::make_unique<StudioTest::RenderHarness>();
        if (!harness->isValid()) {
            error = harness->errorString();
            return;
        }
        // The path is captured by value because cube is local to this constructor and the provider
        // calls the function later. Every id resolves to this one file.
        harness->addImageProvider("lut", new Studio::LutProvider([cube](const QString&) { return cube; }));
        harness->addImageProvider("bench", new PictureProvider);
    }
};

// Made in main, after the application object and gone before it.
Setup* current = nullptr;

// Valid only while main has current set; there is no null check.
Setup& setup()
{
    return *current;
}

const char* const kPlain = R"(
import QtQuick
Item {
    Image { anchors.fill: parent; source: "image://bench/picture"; smooth: true }
}
)";

// The pictures are hidden because they serve only as inputs to the effect. The defaults are the
// neutral case: empty maps, no regions, and everything false, which clears both mask flags and
// maskInput.
const char* const kGrade = R"(
import QtQuick
Item {
    id: root
    property var values: ({})
    property var clipData: ({})
    property var privacy: []
    property bool everything: false
    Image { id: picture; source: "image://bench/picture"; visible: false; smooth: true }
    Image { id: maskImage; source: "image://bench/mask"; visible: false; smooth: true }
    GradeEffect {
        anchors.fill: parent
        source: picture
        values: root.values
        clipData: root.clipData
        privacy: root.privacy
        matte: maskImage
        matteUsed: root.everything
        maskInput: root.everything ? maskImage : null
        pathMaskUsed: root.everything
    }
}
)";

QVariantMap everyStageValues()
{
    return {{"exposure", 0.3},   {"contrast", 1.2},   {"saturation", 0.9}, {"temperature", 0.2},
            {"blur", 4.0},       {"glow", 0.5},       {"vignette", 0.6},   {"invert", 0.1},
            {"mask", 1.0},       {"feather", 0.4},    {"chroma", 0.2},     {"chromaSoftness", 0.2},
            {"chromaSpill", 0.5}, {"liftR", 0.05},    {"gammaG", 0.2},     {"gainB", 0.1},
            {"lutMix", 0.8},     {"maskFeather", 6.0}, {"wipeA", 0.02},    {"wipeB", 0.98},
            {"irisR", 0.95},     {"clockA", 0.97},    {"glitch", 0.3},     {"flash", 0.1}};
}

// The lutId can be any text, since the function given to LutProvider ignores it.
QVariantMap everyStageClip()
{
    return {{"lutId", "bench"},
            {"colorMatch", QVariantList{1.05, 1.0, 0.95, 0.01, 0.0, -0.01}},
            {"curves", QVariantMap{{"master", QVariantList{QVariantList{0, 0.05}, QVariantList{1, 0.95}}},
                                   {"red", QVariantList{QVariantList{0, 0}, QVariantList{0.5, 0.6}, QVariantList{1, 1}}}}},
            {"keyColor", "#00ff00"}};
}

QVariantList everyPrivacyStyle()
{
    const auto region = [](double x, int style, int shape) {
        return QVariantMap{{"x", x}, {"y", 0.3}, {"w", 0.2}, {"h", 0.3}, {"style", style},
                           {"shape", shape}, {"strength", 12}, {"feather", 0.3}, {"color", "#202020"}};
    };
    // One region for each of styles 1, 2 and 3. With a width of 0.2 they span 0.05 to 0.25, 0.4 to
    // 0.6 and 0.75 to 0.95, so none overlaps another.
    return {region(0.05, 1, 0), region(0.4, 2, 1), region(0.75, 3, 0)};
}

void renderFrames(benchmark::State& state, const char* qml, const QVariantMap& properties)
{
    Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    // Loading replaces what the previous benchmark showed, as the harness is shared. A failure
    // skips this benchmark and lets the others run.
    if (!s.harness->loadData(qml, kFrame, properties)) {
        state.SkipWithError(qPrintable(s.harness->warnings().join('\n')));
        return;
    }
    s.harness->render(); // shader compilation and uploads stay out of the figures
    for (auto _ : state)
        benchmark::DoNotOptimize(s.harness->render());
    // A rate counter is divided by the elapsed time: 200 renders in 2 s give 100 fps.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void PictureOnly(benchmark::State& state)
{
    renderFrames(state, kPlain, {});
}

void GradeEveryStageOff(benchmark::State& state)
{
    renderFrames(state, kGrade, {});
}

void GradeEveryStageOn(benchmark::State& state)
{
    // The keys must match the property names on the root item of kGrade.
    renderFrames(state, kGrade, {{"values", everyStageValues()}, {"clipData", everyStageClip()},
                                 {"privacy", everyPrivacyStyle()}, {"everything", true}});
}

} // namespace

// Real time makes the fps rate use wall time, so waiting for the graphics side counts; processor
// time would leave it out.
BENCHMARK(PictureOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GradeEveryStageOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GradeEveryStageOn)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows, so anything left is an error, and the program stops
    // before creating a harness.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        // The inner scope destroys the harness while the application object still exists.
        Setup instance;
        current = &instance;
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
