// One clip edit in a composition of 1,000 to 10,000 clips: how long the whole
// change handling takes (edit transaction, validation, both list models) and how
// many model signals it sends. The editor wants it within one frame (16 ms) at
// 10,000 clips, growing no faster than the composition.
#include "media/mediastore.h"
#include "studio/project.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Studio;

namespace {

// Writes the composition back and announces it as one change, as an edit does
// after validation.
void storeAndAnnounce(Studio::Project& project, const QJsonObject& composition)
{
    Studio::EditSession& session = project.editSession();
    session.change([&] {
        session.storeComposition(composition);
        session.markChanged();
    }, Studio::EditSession::Check::Trusted);
}

constexpr int kClips = 2000;

// Model signals of one kind, counted across a run.
struct ModelSignals {
    explicit ModelSignals(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++changed; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++structural; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++structural; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++structural; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++structural; });
    }
    long changed = 0;
    long structural = 0;
};

// One video and one image asset, long enough for every clip.
QJsonArray mediaAssets()
{
    return QJsonArray{QJsonObject{{"id", "video"}, {"type", "video"}, {"duration", 100000}, {"width", 1920}, {"height", 1080}},
                      QJsonObject{{"id", "image"}, {"type", "image"}, {"duration", 100000}, {"width", 1920}, {"height", 1080}}};
}

// A composition of clipCount clips of the usual kinds, spread over three
// tracks, each with the full parameter set a placed clip carries.
std::unique_ptr<Project> makeProject(int clipCount = kClips)
{
    auto project = std::make_unique<Project>(std::make_shared<MediaStore>());
    const char* types[] = {"video", "image", "text", "shape"};
    QJsonObject comp = project->editSession().composition();
    QJsonArray clips;
    for (int i = 0; i < clipCount; ++i) {
        QJsonObject clip = project->editSession().newClip(QString::fromLatin1(types[i % 4]));
        clip["id"] = QStringLiteral("clip-%1").arg(i);
        clip["track"] = i % 3;
        clip["start"] = (i / 3) * 30;
        clip["duration"] = 30;
        // Media clips name an asset of the document, so every edit passes validation.
        if (i % 4 < 2)
            clip["assetId"] = QString::fromLatin1(types[i % 4]);
        clips.append(clip);
    }
    comp["clips"] = clips;
    Studio::EditSession& session = project->editSession();
    session.change([&] { session.editDocument()["assets"] = mediaAssets(); }, Studio::EditSession::Check::Trusted);
    storeAndAnnounce(*project, comp);
    // Opening a project validates it before its first edit.
    session.change([] {}, Studio::EditSession::Check::Validate);
    return project;
}

void BM_OneClipEdit(benchmark::State& state)
{
    const int clipCount = int(state.range(0));
    auto project = makeProject(clipCount);
    ModelSignals layers(*project->layerModelObject());
    ModelSignals clips(*project->clipModelObject());
    const QString target = QStringLiteral("clip-%1").arg(clipCount / 2);
    int round = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("name %1").arg(++round);
        project->editSession().editClip(target, [&](QJsonObject& clip) { clip["name"] = name; }, true);
    }
    const double edits = double(state.iterations());
    state.counters["layerRowsChanged/edit"] = double(layers.changed) / edits;
    state.counters["clipRowsChanged/edit"] = double(clips.changed) / edits;
    state.counters["structural/edit"] = double(layers.structural + clips.structural) / edits;
}
BENCHMARK(BM_OneClipEdit)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A timing edit also looks for the clip's linked partner.
void BM_OneClipMove(benchmark::State& state)
{
    auto project = makeProject();
    ModelSignals layers(*project->layerModelObject());
    const QString target = QStringLiteral("clip-%1").arg(kClips / 2);
    int round = 0;
    for (auto _ : state) {
        const int start = (++round % 2) * 5;
        project->editSession().editClip(target, [&](QJsonObject& clip) { clip["start"] = start; }, true);
    }
    state.counters["layerRowsChanged/edit"] = double(layers.changed) / double(state.iterations());
}
BENCHMARK(BM_OneClipMove)->Unit(benchmark::kMillisecond);

// Removing a clip in the middle shifts every later row: they all change, but
// none is converted again.
void BM_RemoveAndRestoreClip(benchmark::State& state)
{
    auto project = makeProject();
    for (auto _ : state) {
        QJsonObject comp = project->editSession().composition();
        QJsonArray clips = comp.value("clips").toArray();
        const QJsonValue removed = clips.at(kClips / 2);
        clips.removeAt(kClips / 2);
        comp["clips"] = clips;
        storeAndAnnounce(*project, comp);
        clips.insert(kClips / 2, removed);
        comp["clips"] = clips;
        storeAndAnnounce(*project, comp);
    }
}
BENCHMARK(BM_RemoveAndRestoreClip)->Unit(benchmark::kMillisecond);

void BM_SyncModelsUnchanged(benchmark::State& state)
{
    auto project = makeProject();
    for (auto _ : state)
        project->editSession().change([&] { project->editSession().touch(Studio::ProjectChanged); },
                                      Studio::EditSession::Check::Trusted);
}
BENCHMARK(BM_SyncModelsUnchanged)->Unit(benchmark::kMillisecond);

void BM_RenderLayers(benchmark::State& state)
{
    auto project = makeProject();
    for (auto _ : state)
        benchmark::DoNotOptimize(project->readModels().layers(project->editSession().document(), QStringLiteral("main"), 0));
}
BENCHMARK(BM_RenderLayers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
