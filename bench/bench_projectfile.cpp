// Save and load of a 10,000-clip project: validation, the integrity digest, the
// project lock and history check, and the atomic write or the read and adoption.
//
//   build/bench/bench_projectfile

#include "benchmain.h"
#include "common/sessionfixture.h"
#include "media/mediastore.h"
#include "document/lookups.h"
#include "project/projectjson.h"
#include "studio/project.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Studio;

namespace {

// Clip i starts at frame (i / 3) * 30, so this count also sets the length of the timeline: the
// last clip, 9999, starts at 99990 and ends at 100020.
constexpr int kClips = 10000;
constexpr int kAssets = 100;

// Borrowed, not owned: main's callback sets it, and it is null until then. The directory behind it
// must outlive every benchmark, since fill() and the path helpers dereference it unchecked.
QTemporaryDir* folder = nullptr;

// The save, floor and load benchmarks share this one file, and each save replaces it.
// BM_SaveAfterEdit uses a path of its own.
QString projectPath()
{
    return folder->filePath(QStringLiteral("large.vstudio"));
}

// Video clips over 100 assets on two tracks, titles on the caption track.
void fill(Project& project)
{
    QJsonArray assets;
    for (int a = 0; a < kAssets; ++a) {
        // Only document entries are made here; fill() creates none of the media files that the
        // paths name.
        assets.append(QJsonObject{{"id", newId()},
                                  {"name", QStringLiteral("shot%1.mp4").arg(a)},
                                  {"path", folder->filePath(QStringLiteral("media/shot%1.mp4").arg(a))},
                                  {"type", "video"},
                                  {"duration", 60},
                                  {"hasAudio", true}});
    }
    fixtures::setDocumentKey(project.editSession(), "assets", assets);
    // Qt's JSON classes are values, so the clips go into a local copy that has no effect until it
    // is stored back below.
    QJsonObject comp = project.editSession().composition();
    QJsonArray clips;
    for (int i = 0; i < kClips; ++i) {
        // Every fourth clip (3, 7, 11 and so on) is a title, which gives 2,500 titles and 7,500
        // video clips.
        const bool title = i % 4 == 3;
        QJsonObject clip = project.editSession().newClip(title ? QStringLiteral("text") : QStringLiteral("video"));
        // Integer division puts three neighbouring clips at one start: clips 0 to 2 at frame 0,
        // clips 3 to 5 at frame 30.
        clip["start"] = (i / 3) * 30;
        clip["duration"] = 30;
        clip["track"] = title ? 2 : i % 2;
        // The four katakana take three bytes each in UTF-8, so writing and digesting also cover
        // text outside ASCII.
        clip["name"] = QStringLiteral("クリップ %1").arg(i);
        // Clip 205 uses asset 5. Because 100 is a multiple of 4, titles always fall on the same
        // remainders, so assets 3, 7, 11 and so on stay in the document without a clip and 75 are
        // in use.
        if (!title)
            clip["assetId"] = assets.at(i % kAssets).toObject().value("id");
        clips.append(clip);
    }
    comp["clips"] = clips;
    fixtures::storeComposition(project.editSession(), comp);
    fixtures::markChanged(project.editSession());
}

void BM_SaveProject(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    // The first save names the path and stays outside the timed loop; the timed calls pass no path
    // and write an unchanged document.
    if (!project.save(projectPath())) {
        state.SkipWithError(project.messageText().toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        if (!project.save()) {
            state.SkipWithError(project.messageText().toUtf8().constData());
            break;
        }
    }
    const qint64 bytes = QFileInfo(projectPath()).size();
    state.counters["file MiB"] = double(bytes) / 1048576.0;
    state.SetBytesProcessed(state.iterations() * bytes);
}
// Wall time is used because waiting for the disk does not show up in CPU time.
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a save cannot go below: the same bytes through a save file (written,
// synced and renamed into place) and one OpenSSL SHA-256 of them.
void BM_SaveFloor(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    if (!project.save(projectPath())) {
        state.SkipWithError(project.messageText().toUtf8().constData());
        return;
    }
    // The bytes are read into memory once, so the loop below touches neither the project nor the
    // source file.
    QFile saved(projectPath());
    saved.open(QIODevice::ReadOnly);
    const QByteArray bytes = saved.readAll();
    const QString path = folder->filePath(QStringLiteral("floor.vstudio"));
    for (auto _ : state) {
        QSaveFile output(path);
        // The tests short-circuit: commit() runs only after a complete write, and without a commit
        // the target file keeps its old content.
        if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit()) {
            state.SkipWithError("write failed");
            break;
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A save after an edit: the history also keeps a copy of the replaced version.
void BM_SaveAfterEdit(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    const QString path = folder->filePath(QStringLiteral("edited.vstudio"));
    if (!project.save(path)) {
        state.SkipWithError(project.messageText().toUtf8().constData());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // The edit is kept out of the measured time, so only the save counts.
        state.PauseTiming();
        QJsonObject comp = project.editSession().composition();
        QJsonArray clips = comp.value("clips").toArray();
        QJsonObject clip = clips.at(0).toObject();
        // A new number each round makes every saved document differ from the one before it.
        clip["name"] = QString::number(++round);
        // Each level is a copy, so the change has to be put back step by step: clip into clips,
        // clips into the composition, composition into the session.
        clips[0] = clip;
        comp["clips"] = clips;
        fixtures::storeComposition(project.editSession(), comp);
        fixtures::markChanged(project.editSession());
        state.ResumeTiming();
        if (!project.save()) {
            state.SkipWithError(project.messageText().toUtf8().constData());
            break;
        }
    }
    // The last file's size stands for all six saves; the names "1" to "6" have equal length, so
    // the edit itself does not alter it.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SaveAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_LoadProject(benchmark::State& state)
{
    // When a filter leaves out the save benchmarks the file is not there yet, so it is made here,
    // untimed. The maker is destroyed before the measured project opens the path.
    if (!QFileInfo::exists(projectPath())) {
        Project maker(std::make_shared<MediaStore>());
        fill(maker);
        maker.save(projectPath());
    }
    // One project serves all iterations, so from the second pass on a load replaces a document
    // that is already open.
    Project project(std::make_shared<MediaStore>());
    for (auto _ : state) {
        if (!project.load(projectPath())) {
            state.SkipWithError(project.messageText().toUtf8().constData());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(projectPath()).size());
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts: the validator and the digest over the compact form.
void BM_ValidateDocument(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    for (auto _ : state)
        benchmark::DoNotOptimize(Project::validate(project.editSession().document(), nullptr));
}
// This and the benchmarks below work in memory and leave out UseRealTime, so CPU time decides how
// many iterations run.
BENCHMARK(BM_ValidateDocument)->Unit(benchmark::kMillisecond);

void BM_DocumentDigest(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    for (auto _ : state)
        benchmark::DoNotOptimize(documentDigest(project.editSession().document()));
}
BENCHMARK(BM_DocumentDigest)->Unit(benchmark::kMillisecond);

// The file's text and its digest from one walk, as a save makes them.
void BM_ProjectFileText(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    for (auto _ : state)
        benchmark::DoNotOptimize(projectFileText(project.editSession().document()));
}
BENCHMARK(BM_ProjectFileText)->Unit(benchmark::kMillisecond);

// Qt's own indented writer without a digest, for comparison with projectFileText. Wrapping the
// object in a QJsonDocument is part of the measured time.
void BM_IndentedJson(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(project.editSession().document()).toJson(QJsonDocument::Indented));
}
BENCHMARK(BM_IndentedJson)->Unit(benchmark::kMillisecond);

void BM_ParseJson(benchmark::State& state)
{
    Project project(std::make_shared<MediaStore>());
    fill(project);
    // The text is prepared before the loop, so only Qt's parser is timed, without file reading,
    // validation or adoption.
    const QByteArray bytes = QJsonDocument(project.editSession().document()).toJson(QJsonDocument::Indented);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The callback stores just the address of the work directory, and has to run before the first
    // benchmark asks for a path.
    return runProjectBenchmarks(argc, argv, [](QTemporaryDir& work) { folder = &work; });
}
