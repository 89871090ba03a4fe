/*
 * Checks how renderDocument turns a project into one that holds just what an export needs, and
 * which assets and LUTs usedAssets finds. The tests share a project of four compositions, built
 * anew by project() for each use and altered in copies where a case needs it. A full-range export
 * puts the chosen composition itself under "main", while a partial one puts a wrapper there whose
 * single clip points at "export-" plus the name. Nested compositions are followed from there and
 * renamed in the same way. usedAssets walks more narrowly, counting clips that fall in a shown
 * range.
 */
#include "document/params.h"
#include "document/renderdocument.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

QJsonObject track(const char* type = "video")
{
    return QJsonObject{{"name", "t"}, {"type", type}, {"visible", true}, {"muted", false}, {"locked", false}};
}

// start and duration are in frames and sourceIn is in seconds, so at the project's 30 fps a clip
// of 20 frames shows 0.67 s of its source.
QJsonObject media(const QString& id, const QString& asset, int start, int duration, double sourceIn = 0)
{
    return QJsonObject{{"id", id},       {"type", "video"},        {"assetId", asset}, {"start", start},
                       {"duration", duration}, {"sourceIn", sourceIn}, {"track", 0}};
}

QJsonObject nest(const QString& id, const QString& target, int start, int duration, double sourceIn = 0)
{
    return QJsonObject{{"id", id},       {"type", "composition"}, {"compositionId", target}, {"start", start},
                       {"duration", duration}, {"sourceIn", sourceIn}, {"track", 0}};
}

// The id doubles as the name. Three tracks are given here, while the wrapper made for a partial
// export has four, which helps tell the two apart.
QJsonObject composition(const QString& id, const QJsonArray& clips, int duration)
{
    return QJsonObject{{"id", id},
                       {"name", id},
                       {"tracks", QJsonArray{track(), track(), track("audio")}},
                       {"duration", duration},
                       {"clips", clips}};
}

QJsonObject asset(const QString& id, double duration = 20)
{
    return QJsonObject{{"id", id}, {"type", "video"}, {"duration", duration}, {"fps", 30},
                       {"path", "/media/" + id + ".mp4"}};
}

// "main" (100 frames): clips v1 (a1) 0..40 and v2 (a2) 40..100, and a
// composition clip of "inner" 50..80 plus a removal clip using "clean".
// "inner" (60): three clips of "leaf" and one of a3; "leaf" (30): a4 and a
// clip that reaches back to "inner". "unused" (10): a5.
QJsonObject project()
{
    // No clip names "clean" as its own asset, so it can be found only through this removal entry.
    // The interval 0..5 s covers the 0.67 s of source that the clip shows.
    QJsonObject removal = media("v3", "a1", 80, 20);
    removal["removal"] = QJsonObject{{"assetId", "clean"}, {"start", 0}, {"end", 5}, {"fps", 30}};
    // The assets are listed in an order that differs from the order in which clips use them, so a
    // result sorted by first use would be noticed. captionLanguage is there to show that keys not
    // involved in the export are kept.
    return QJsonObject{
        {"schemaVersion", 1},
        {"name", "p"},
        {"width", 640},
        {"height", 360},
        {"fpsNumerator", 30},
        {"fpsDenominator", 1},
        {"background", "#090c12"},
        {"captionLanguage", "ja"},
        {"assets", QJsonArray{asset("a5"), asset("clean"), asset("a1"), asset("a2"), asset("a3"), asset("a4")}},
        {"compositions",
         QJsonObject{
             {"main", composition("main",
                                  {media("v1", "a1", 0, 40), media("v2", "a2", 40, 60), nest("n1", "inner", 50, 30),
                                   removal},
                                  100)},
             {"inner", composition("inner",
                                   {nest("l1", "leaf", 0, 10), nest("l2", "leaf", 10, 10), nest("l3", "leaf", 20, 10),
                                    media("i1", "a3", 40, 20)},
                                   60)},
             {"leaf", composition("leaf", {media("f1", "a4", 0, 30)}, 30)},
             {"unused", composition("unused", {media("u1", "a5", 0, 10)}, 10)},
         }},
    };
}

// Keeps the order of the list, which the asset and clip comparisons depend on.
QStringList ids(const QJsonArray& list)
{
    QStringList result;
    for (const QJsonValue& value : list)
        result.append(value.toObject().value("id").toString());
    return result;
}

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestRenderDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ranges_data();
    void ranges();
    void collection();
    void cycleCollectedOnce();
    void usedAssets_data();
    void usedAssets();
    void lutsOfVisitedClips();
};

// Start and length are read just for rows with a wrapper; the others hold filler values there. An
// empty error means the export must succeed.
void TestRenderDocument::ranges_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("wrapper");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    const QString framesError = QString::fromUtf16(renderRangeFramesError);
    const QString wordError = QString::fromUtf16(renderRangeWordError);
    QTest::newRow("no options: main renamed, no wrapper") << "main" << QStringList() << QVariantMap() << QString()
                                                          << false << 0 << 100;
    QTest::newRow("all") << "main" << QStringList() << QVariantMap{{"range", "all"}} << QString() << false << 0 << 100;
    // A custom range that covers the whole composition is treated like "all" and gets no wrapper.
    // One frame less, as in the next row, brings the wrapper in.
    QTest::newRow("custom whole") << "main" << QStringList() << QVariantMap{{"range", "custom"}, {"start", 0}, {"end", 100}}
                                  << QString() << false << 0 << 100;
    QTest::newRow("custom one short") << "main" << QStringList()
                                      << QVariantMap{{"range", "custom"}, {"start", 0}, {"end", 99}} << QString() << true
                                      << 0 << 99;
    // The end frame is exclusive: 40 to 70 gives 70 - 40 = 30 frames.
    QTest::newRow("custom part") << "main" << QStringList()
                                 << QVariantMap{{"range", "custom"}, {"start", 40}, {"end", 70}} << QString() << true
                                 << 40 << 30;
    QTest::newRow("custom without end") << "main" << QStringList() << QVariantMap{{"range", "custom"}, {"start", 0}}
                                        << framesError << false << 0 << 0;
    // An end of 100 is still allowed for this length of 100, and 101 is refused rather than cut
    // down.
    QTest::newRow("custom end beyond the length")
        << "main" << QStringList() << QVariantMap{{"range", "custom"}, {"start", 0}, {"end", 101}} << framesError
        << false << 0 << 0;
    QTest::newRow("custom negative start") << "main" << QStringList()
                                           << QVariantMap{{"range", "custom"}, {"start", -1}, {"end", 10}}
                                           << framesError << false << 0 << 0;
    QTest::newRow("All in capitals") << "main" << QStringList() << QVariantMap{{"range", "All"}} << wordError << false
                                     << 0 << 0;
    QTest::newRow("unknown word") << "main" << QStringList() << QVariantMap{{"range", "part"}} << wordError << false
                                  << 0 << 0;
    // The range spans the selected clips from first start to last end: v2 covers 40..100 and n1
    // 50..80, which gives start 40 and length 60.
    QTest::newRow("selection") << "main" << QStringList{"v2", "n1"} << QVariantMap{{"range", "selection"}} << QString()
                               << true << 40 << 60;
    QTest::newRow("empty selection") << "main" << QStringList() << QVariantMap{{"range", "selection"}} << framesError
                                     << false << 0 << 0;
    // "i1" exists but belongs to "inner". Only clips of the current composition count, so this
    // ends like an empty selection.
    QTest::newRow("selection of another composition")
        << "main" << QStringList{"i1"} << QVariantMap{{"range", "selection"}} << framesError << false << 0 << 0;
    QTest::newRow("part of a nested composition") << "inner" << QStringList()
                                                  << QVariantMap{{"range", "custom"}, {"start", 10}, {"end", 60}}
                                                  << QString() << true << 10 << 50;
}

void TestRenderDocument::ranges()
{
    QFETCH(QString, current);
    QFETCH(QStringList, selected);
    QFETCH(QVariantMap, options);
    QFETCH(QString, error);
    QFETCH(bool, wrapper);
    QFETCH(int, start);
    QFETCH(int, length);

    QString message = QStringLiteral("untouched");
    const QJsonObject result = renderDocument(project(), current, selected, options, &message);
    // A failed export returns an empty object and sets the message, so nothing further can be
    // checked.
    if (!error.isEmpty()) {
        QVERIFY(result.isEmpty());
        QCOMPARE(message, error);
        return;
    }
    QVERIFY2(!result.isEmpty(), qPrintable(message));
    const QJsonObject compositions = result.value("compositions").toObject();
    const QJsonObject main = compositions.value("main").toObject();
    QCOMPARE(main.value("id").toString(), QStringLiteral("main"));
    // Without a wrapper the chosen composition itself sits under "main", so its clips must be the
    // original ones in the original order and no "export-" copy of it may exist.
    if (!wrapper) {
        const QJsonObject original = project().value("compositions").toObject().value(current).toObject();
        QCOMPARE(ids(main.value("clips").toArray()), ids(original.value("clips").toArray()));
        QVERIFY(!compositions.contains("export-" + current));
        return;
    }
    QCOMPARE(main.value("duration").toInt(), length);
    QCOMPARE(main.value("name").toString(), QStringLiteral("メインシーケンス"));
    QCOMPARE(main.value("tracks").toArray().size(), 4);
    const QJsonArray clips = main.value("clips").toArray();
    QCOMPARE(clips.size(), 1);
    const QJsonObject clip = clips.at(0).toObject();
    // The full key set is compared, so a key added to or dropped from the wrapper clip fails here
    // even if its value is harmless.
    QCOMPARE(sortedKeys(clip), (QStringList{"compositionId", "duration", "id", "name", "params", "sourceIn", "speed",
                                            "start", "track", "type"}));
    QCOMPARE(clip.value("type").toString(), QStringLiteral("composition"));
    QCOMPARE(clip.value("name").toString(), QStringLiteral("書き出し範囲"));
    QCOMPARE(clip.value("compositionId").toString(), "export-" + current);
    QCOMPARE(clip.value("start").toInt(), 0);
    QCOMPARE(clip.value("duration").toInt(), length);
    // The range is cut by offsetting into the nested composition: starting at frame 40 gives 40 /
    // 30 = 1.33 s. Speed 1 and default parameters keep the picture unchanged.
    QCOMPARE(clip.value("sourceIn").toDouble(), start / 30.0);
    QCOMPARE(clip.value("speed").toDouble(), 1.0);
    QCOMPARE(clip.value("track").toInt(), 0);
    QCOMPARE(clip.value("params").toObject(), defaultParams());
    QVERIFY(compositions.contains("export-" + current));
    // The project's own "main" travels only when the exported one reaches it.
    QCOMPARE(compositions.contains("export-main"), current == QLatin1String("main"));
}

void TestRenderDocument::collection()
{
    const QJsonObject result = renderDocument(project(), "main", {}, {}, nullptr);
    QVERIFY(!result.isEmpty());
    const QJsonObject compositions = result.value("compositions").toObject();
    // "leaf" is used three times and collected once; "unused" is not reached.
    QCOMPARE(sortedKeys(compositions), (QStringList{"export-inner", "export-leaf", "main"}));
    // The id inside the object has to follow the renamed key, and so do the references in clips
    // checked below, or a nested clip would point at a composition that is gone.
    QCOMPARE(compositions["export-inner"]["id"].toString(), QStringLiteral("export-inner"));
    const QJsonArray innerClips = compositions["export-inner"]["clips"].toArray();
    QCOMPARE(innerClips.at(1).toObject().value("compositionId").toString(), QStringLiteral("export-leaf"));
    QCOMPARE(compositions["main"]["clips"][2]["compositionId"].toString(), QStringLiteral("export-inner"));
    // The removal-only asset stays, a5 of the uncollected composition goes, and
    // the order is the project's.
    QCOMPARE(ids(result.value("assets").toArray()), (QStringList{"clean", "a1", "a2", "a3", "a4"}));
    // Every other top-level key travels unchanged.
    QCOMPARE(result.value("captionLanguage").toString(), QStringLiteral("ja"));
    QCOMPARE(result.value("width").toInt(), 640);
}

void TestRenderDocument::cycleCollectedOnce()
{
    // A composition that reaches itself through a chain fails the validator,
    // but the walk still ends: collected once, refused with the validator's text.
    QJsonObject document = project();
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject leaf = compositions.value("leaf").toObject();
    // "leaf" now nests "inner", which already nests "leaf", closing the loop. The two clips fill
    // frames 0..20 and 20..30, so its length of 30 still fits.
    leaf["clips"] = QJsonArray{media("f1", "a4", 0, 20), nest("back", "inner", 20, 10)};
    compositions["leaf"] = leaf;
    document["compositions"] = compositions;
    QString error;
    QVERIFY(renderDocument(document, "main", {}, {}, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("合成の循環参照、または8階層を超える入れ子です"));
}

void TestRenderDocument::usedAssets_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QStringList>("used");

    const QJsonObject base = project();
    // a3 is missing because n1 shows just the first 30 frames of "inner" and its clip i1 starts at
    // 40. a5 belongs to a composition that nothing reaches. collection() keeps a3, as
    // renderDocument does not narrow by shown range.
    QTest::newRow("walk over the shown ranges") << base << QStringList{"a1", "a2", "a4", "clean"};

    // The removal's interval 0..5 s lies after the clip's source 0..0.67 s.
    QJsonObject late = base;
    QJsonObject compositions = late.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    QJsonArray clips = main.value("clips").toArray();
    QJsonObject removal = clips.at(3).toObject();
    // Clip 3 is v3, which shows source 0..0.67 s. An interval that begins at 2 s does not touch
    // it, so "clean" drops out while a1 stays in use.
    removal["removal"] = QJsonObject{{"assetId", "clean"}, {"start", 2}, {"end", 5}, {"fps", 30}};
    clips[3] = removal;
    main["clips"] = clips;
    compositions["main"] = main;
    late["compositions"] = compositions;
    QTest::newRow("removal outside the shown source") << late << QStringList{"a1", "a2", "a4"};

    // A chain nine compositions deep: only the first eight levels count.
    QJsonObject deep = base;
    QJsonObject levels{{"main", composition("main", {nest("d0", "c1", 0, 10), media("m", "a1", 10, 10)}, 20)}};
    // c1 to c7 use a4, c8 uses a2 and c9 uses a3. Finding a2 but not a3 puts the limit exactly at
    // eight levels below "main".
    for (int level = 1; level <= 9; ++level) {
        const QString id = QStringLiteral("c%1").arg(level);
        QJsonArray chain{media("x" + id, level == 8 ? "a2" : level == 9 ? "a3" : "a4", 0, 10)};
        // The last level nests nothing, so the chain ends without pointing at a missing c10.
        if (level < 9)
            chain.append(nest("n" + id, QStringLiteral("c%1").arg(level + 1), 0, 10));
        levels[id] = composition(id, chain, 10);
    }
    deep["compositions"] = levels;
    QTest::newRow("nine levels deep") << deep << QStringList{"a1", "a2", "a4"};
}

void TestRenderDocument::usedAssets()
{
    QFETCH(QJsonObject, document);
    QFETCH(QStringList, used);
    // The qualifier is needed because the test slot of the same name hides the function. Both
    // lists are sorted because the result comes from a set, which has no fixed order.
    QStringList found = Studio::usedAssets(document).values();
    found.sort();
    used.sort();
    QCOMPARE(found, used);
}

void TestRenderDocument::lutsOfVisitedClips()
{
    QJsonObject document = project();
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    QJsonArray clips = main.value("clips").toArray();
    QJsonObject graded = clips.at(0).toObject();
    graded["lutId"] = "shown";
    clips[0] = graded;
    // The clip starts at frame 100, exactly where "main" ends, so no frame of it is shown. The
    // composition's duration is left at 100 on purpose; raising it would bring the clip into view.
    QJsonObject beyond = media("late", "a5", 100, 10);
    beyond["lutId"] = "beyond";
    clips.append(beyond);
    main["clips"] = clips;
    compositions["main"] = main;
    document["compositions"] = compositions;

    // The second argument is optional and collects LUT ids on the same walk that finds the assets,
    // so the same range rule applies to both.
    QSet<QString> luts;
    Studio::usedAssets(document, &luts);
    QCOMPARE(luts, QSet<QString>{"shown"});
}

QTEST_APPLESS_MAIN(TestRenderDocument)
#include "tst_renderdocument.moc"
