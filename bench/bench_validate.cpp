// Whole-document validation, which runs after every edit: documents of 1,000 and
// 10,000 clips, each clip as the editor makes it (full parameter table, colours,
// text) with keyframes and an expression; and a 2,000-clip document validated
// again after one of its clips changed, as every edit does.

#include "document/params.h"
#include "studio/project.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

namespace {

// Builds synthetic editing documents and times Studio::Project::validate on them. makeDocument
// derives the assets, tracks and clips from loop indexes, so equal clip counts give equal content.
// Both benchmarks validate once before their timed loop and stop with the error text when the
// document is refused, so a rejected document can't pass for a fast run. One then validates the
// same document over and over; the other renames a single clip between validations while the clock
// is paused.
QJsonObject makeDocument(int clipCount)
{
    QJsonObject document = Studio::defaultDocument();
    QJsonArray assets;
    for (int i = 0; i < 100; ++i)
        assets.append(QJsonObject{{"id", QStringLiteral("asset-%1").arg(i)}, {"type", "video"}, {"duration", 600.0},
                                  {"fps", 30.0}, {"path", QStringLiteral("/media/clip%1.mp4").arg(i)}});
    document["assets"] = assets;

    // Clip i takes entry i % 8, and its track is also i % 8, so the clips of one track share one
    // expression.
    const QStringList sources{
        "value + sin(time * 2 * pi) * 100", "value * smoothstep(0, 1, time)", "value + time * 90",
        "clamp(value + frame / 10, 0, 1)",  "lerp(value, 0, 0.5)",            "value + round(timeline) * 2",
        "max(value, 0.5) ^ 2",              "value - (frame % 30) / 30",
    };
    QJsonArray tracks;
    for (int t = 0; t < 8; ++t)
        tracks.append(QJsonObject{{"name", QStringLiteral("映像 %1").arg(t + 1)}, {"type", "video"},
                                  {"visible", true}, {"muted", false}, {"locked", false}});
    QJsonArray clips;
    for (int i = 0; i < clipCount; ++i) {
        const bool video = i % 2 == 0;
        // Eight clips share each start, one per track: clip 19 starts at 19 / 8 * 100 = 200 on
        // track 3 and ends at 300, where clip 27 begins. Clips on a track therefore touch but
        // don't overlap.
        QJsonObject clip{
            {"id", QStringLiteral("clip-%1").arg(i)},
            {"type", video ? "video" : "text"},
            {"name", QStringLiteral("クリップ %1").arg(i)},
            {"start", (i / 8) * 100},
            {"duration", 100},
            {"track", i % 8},
            {"sourceIn", 1.5},
            {"speed", 1},
            {"animationOffset", 0},
            {"params", Studio::defaultParams()},
            {"color", "#ffffff"},
            {"outlineColor", "#181823"},
            {"keyColor", "#00ff00"},
            {"font", "Yu Gothic UI"},
            {"bold", true},
            {"text", "新しいテロップ"},
            {"textAlign", 1},
            {"keyframes",
             QJsonObject{{"x", QJsonArray{QJsonObject{{"frame", 0}, {"value", 0}, {"easing", "easeInOut"}},
                                          QJsonObject{{"frame", 50}, {"value", 200}, {"easing", "linear"}},
                                          QJsonObject{{"frame", 99}, {"value", -100}, {"easing", "hold"}}}},
                         {"opacity", QJsonArray{QJsonObject{{"frame", 0}, {"value", 0}},
                                                QJsonObject{{"frame", 20}, {"value", 1}}}}}},
            {"expressions", QJsonObject{{"rotation", sources.at(i % sources.size())}}},
        };
        // Video clips have even indexes, so only the even-numbered assets are referred to; text
        // clips carry no assetId.
        if (video)
            clip["assetId"] = QStringLiteral("asset-%1").arg(i % 100);
        clips.append(clip);
    }
    QJsonObject main = document.value("compositions").toObject().value("main").toObject();
    main["tracks"] = tracks;
    main["clips"] = clips;
    // Covers the last clip whatever the count: with 1000 clips the last one ends at 12500 and the
    // duration is 12600.
    main["duration"] = (clipCount / 8 + 1) * 100;
    document["compositions"] = QJsonObject{{"main", main}};
    return document;
}

void validateDocument(benchmark::State& state)
{
    const QJsonObject document = makeDocument(int(state.range(0)));
    QString error;
    if (!Studio::Project::validate(document, &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        const bool ok = Studio::Project::validate(document, &error);
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(ok);
    }
    // An item is one clip, so the rates of the two document sizes can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(validateDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The document of the last validation with one clip in the middle renamed: the
// other clips still share their data with it, as after an edit.
void validateAfterOneClipEdit(benchmark::State& state)
{
    const int clipCount = int(state.range(0));
    QJsonObject document = makeDocument(clipCount);
    QString error;
    if (!Studio::Project::validate(document, &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // Only the validation is to be timed, not the unpacking and repacking of the document.
        state.PauseTiming();
        // Qt's JSON values are taken out as copies, so the change has to be put back level by
        // level: clip, clips, main, compositions, document. Leaving out one step would validate
        // the old name.
        QJsonObject compositions = document.value("compositions").toObject();
        QJsonObject main = compositions.value("main").toObject();
        QJsonArray clips = main.value("clips").toArray();
        QJsonObject clip = clips.at(clipCount / 2).toObject();
        // The counter gives each round a new name; a fixed one would leave the clip equal to the
        // last round's from the second round on.
        clip["name"] = QStringLiteral("名前 %1").arg(++round);
        clips[clipCount / 2] = clip;
        main["clips"] = clips;
        compositions["main"] = main;
        document["compositions"] = compositions;
        state.ResumeTiming();
        const bool ok = Studio::Project::validate(document, &error);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(validateAfterOneClipEdit)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
