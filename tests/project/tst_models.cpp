/*
 * Tests how a project's document becomes the lists that views read: the clips, the nested layers
 * to draw, the assets and compositions, and the list model that passes changes on row by row.
 * Small builders make the JSON for tracks, clips and compositions, documentWith() wraps them, and
 * use() puts the result into the project's session. The tests then read back through Project,
 * ReadModels or the list models and compare ids, values or the signals sent. A new Project is made
 * before each test function and data row, so tests do not share one.
 */
#include "common/sessionfixture.h"
#include "media/mediastore.h"
#include "document/captiontext.h"
#include "document/lookups.h"
#include "studio/project.h"
#include "project/projectfixtures.h"
#include "project/variantlistmodel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Studio;

namespace {

// The one role the model answers to. It must match the role VariantListModel defines, which
// modelReadsOneRoleOnly() checks under the name "modelData".
constexpr int kRowRole = Qt::UserRole + 1;

// Rows holding nothing but an id, so two rows are equal exactly when their names are.
QVariantList rowsOf(const QStringList& names)
{
    QVariantList rows;
    for (const QString& name : names)
        rows.append(QVariantMap{{"id", name}});
    return rows;
}

QJsonObject track(const QString& type = "video", bool visible = true)
{
    QJsonObject t{{"name", type}, {"type", type}};
    // The key is written only for a hidden track; visible ones leave it out and so also test that
    // a missing "visible" counts as true.
    if (!visible)
        t["visible"] = false;
    return t;
}

QJsonObject clip(const QString& id, const QString& type, int track, const QJsonObject& extra = {})
{
    QJsonObject c{{"id", id}, {"type", type}, {"track", track}, {"start", 0}, {"duration", 30}};
    // Extra members go in last and may replace the defaults above, not just add to them.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

QJsonObject composition(const QString& id, const QJsonArray& tracks, const QJsonArray& clips)
{
    // The id doubles as the name, which readLists() relies on when it expects "main" for both.
    return QJsonObject{{"id", id}, {"name", id}, {"duration", 30}, {"tracks", tracks}, {"clips", clips}};
}

// A document around the given compositions; "main" must be among them.
QJsonObject documentWith(const QJsonObject& compositions, const QJsonObject& root = {})
{
    QJsonObject doc{{"schemaVersion", 1}, {"name", "t"},         {"width", 1280},
                    {"height", 720},      {"fpsNumerator", 30}, {"fpsDenominator", 1},
                    {"background", "#000000"}, {"assets", QJsonArray{}}, {"compositions", compositions}};
    // Root keys replace the defaults, so a test can supply its own assets or width. A key can't be
    // left out this way; layerEntries() removes it afterwards.
    for (auto it = root.begin(); it != root.end(); ++it)
        doc.insert(it.key(), it.value());
    return doc;
}

QStringList idsOf(const QVariantList& layers)
{
    // A layer without an id adds an empty string, so the result stays as long as the input and a
    // missing id shows up in the comparison.
    QStringList ids;
    for (const QVariant& layer : layers)
        ids.append(layer.toMap().value("id").toString());
    return ids;
}

// Counts the layers of the whole tree: one for the layer itself plus those below it. A layer with
// an empty or missing childLayers ends the recursion.
int countLayers(const QVariantList& layers)
{
    int count = 0;
    for (const QVariant& layer : layers)
        count += 1 + countLayers(layer.toMap().value("childLayers").toList());
    return count;
}

} // namespace

class TestModels : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> project;

    // Replaces the document and announces it, as a load would.
    void use(const QJsonObject& document)
    {
        // The document and the open composition are replaced within one change, so the id "main"
        // is set together with the document that holds it.
        EditSession& s = project->editSession();
        s.change([&] {
            s.setDocument(document);
            s.setCurrentComposition("main");
            s.markChanged();
        }, EditSession::Check::Trusted);
    }

    // Builds the layers directly from the session's document, past the list models. The depth is
    // the level at which building starts: 0 for the top, higher to begin close to the nesting
    // limit.
    QVariantList layersOf(const QString& composition, int depth) const
    {
        return project->readModels().layers(project->editSession().document(), composition, depth);
    }

private Q_SLOTS:
    void initTestCase() { fixtures::setIdentity(); }
    // Qt Test calls init() before each test function and again for each data row, and cleanup()
    // after it, so a row can't pass on rows left by the one before.
    void init() { project = fixtures::newProject(); }
    void cleanup() { project.reset(); }

    void setRowsMakesTheLeastChange_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // Row numbers in the order the signals arrive, one signal for each row.
        QTest::addColumn<QList<int>>("changedRows");
        QTest::addColumn<QList<int>>("removed");  // first, last; empty for none
        QTest::addColumn<QList<int>>("inserted"); // first, last; empty for none
        const QStringList five{"a", "b", "c", "d", "e"};
        QTest::newRow("same rows") << five << five << QList<int>{} << QList<int>{} << QList<int>{};
        // Rows are compared by position: of the four rows both lists have, only row 1 differs, and
        // the surplus row 4 goes from the end.
        QTest::newRow("shrink, second differs") << five << QStringList{"a", "X", "c", "d"} << QList<int>{1}
                                                << QList<int>{4, 4} << QList<int>{};
        QTest::newRow("grow at end") << QStringList{"a", "b"} << QStringList{"a", "b", "c", "d"} << QList<int>{}
                                     << QList<int>{} << QList<int>{2, 3};
        QTest::newRow("grow, middle differs") << QStringList{"a", "b"} << QStringList{"a", "X", "c"}
                                              << QList<int>{1} << QList<int>{} << QList<int>{2, 2};
        // With equal lengths, even a complete replacement is three row changes and no removal or
        // insertion.
        QTest::newRow("all differ") << QStringList{"a", "b", "c"} << QStringList{"x", "y", "z"}
                                    << QList<int>{0, 1, 2} << QList<int>{} << QList<int>{};
        QTest::newRow("from empty") << QStringList{} << QStringList{"a", "b", "c"} << QList<int>{} << QList<int>{}
                                    << QList<int>{0, 2};
        QTest::newRow("to empty") << QStringList{"a", "b", "c"} << QStringList{} << QList<int>{}
                                  << QList<int>{0, 2} << QList<int>{};
    }
    void setRowsMakesTheLeastChange()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QList<int>, changedRows);
        QFETCH(QList<int>, removed);
        QFETCH(QList<int>, inserted);

        VariantListModel model;
        // The tester is attached before the first rows arrive, so it checks the signals of the
        // initial fill as well as those of the change.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(before));

        // The spies start after the first fill and so record the second setRows() alone.
        QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layoutSpy(&model, &QAbstractItemModel::layoutChanged);
        model.setRows(rowsOf(after));

        QList<int> seen;
        for (const QList<QVariant>& args : std::as_const(changedSpy)) {
            const QModelIndex top = args.at(0).value<QModelIndex>();
            // The top left and bottom right index must be the same: adjacent changed rows are
            // reported one by one, not as a span. "all differ" therefore gives three signals, for
            // rows 0, 1 and 2.
            QCOMPARE(args.at(1).value<QModelIndex>(), top);
            QCOMPARE(args.at(2).value<QList<int>>(), QList<int>{kRowRole});
            seen.append(top.row());
        }
        QCOMPARE(seen, changedRows);

        // Turns the recorded signal into {first, last}, or an empty list when there was none.
        // Argument 0 is the parent, so the row numbers are arguments 1 and 2.
        auto range = [](const QSignalSpy& spy) {
            if (spy.isEmpty())
                return QList<int>{};
            // QCOMPARE leaves its function with a plain return on failure, which a lambda
            // returning a list can't do, hence the inner one. Its failure is recorded but does not
            // stop the outer lambda.
            [&] { QCOMPARE(spy.size(), 1); }();
            return QList<int>{spy.at(0).at(1).toInt(), spy.at(0).at(2).toInt()};
        };
        QCOMPARE(range(removedSpy), removed);
        QCOMPARE(range(insertedSpy), inserted);
        // A reset or layout change would also end with the right rows, but would make views
        // rebuild more than the rows that differ.
        QCOMPARE(resetSpy.size(), 0);
        QCOMPARE(layoutSpy.size(), 0);
        QCOMPARE(model.rows(), rowsOf(after));
    }

    void modelReadsOneRoleOnly()
    {
        VariantListModel model;
        model.setRows(rowsOf({"a", "b"}));
        QCOMPARE(model.rowCount(), 2);
        // The model is a flat list, so a row has no children.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QCOMPARE(model.data(model.index(1, 0), kRowRole).toMap().value("id").toString(), QString("b"));
        // A role the model doesn't know and an index outside it both give an invalid QVariant, not
        // an empty map.
        QVERIFY(!model.data(model.index(1, 0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(QModelIndex(), kRowRole).isValid());
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{kRowRole, "modelData"}}));
    }

    void layersFilterAndOrder()
    {
        // A clip's track number is an index into this array: 0 and 1 are drawn, 2 is hidden and 3
        // carries sound.
        const QJsonArray tracks{track(), track(), track("video", false), track("audio")};
        // The clips are out of track order on purpose. Five must drop out: the ones on the hidden
        // and the audio track, the controller, and the two whose track, 4 or -1, lies outside 0 to
        // 3.
        const QJsonArray clips{
            clip("t1a", "video", 1),       clip("t0a", "image", 0),       clip("hidden", "video", 2),
            clip("sound", "audio", 3),     clip("ctrl", "controller", 1), clip("t1b", "text", 1),
            clip("beyond", "video", 4),    clip("negative", "video", -1), clip("t0b", "shape", 0),
        };
        use(documentWith({{"main", composition("main", tracks, clips)}}));

        // Sorted by track, lower tracks first, and within a track in document order: t0b is last
        // in the document but comes before t1a.
        const QStringList drawn{"t0a", "t0b", "t1a", "t1b"};
        // The direct build, the project's list and the layer model must agree.
        QCOMPARE(idsOf(layersOf("main", 0)), drawn);
        QCOMPARE(idsOf(project->renderLayers()), drawn);
        QCOMPARE(idsOf(project->readModels().layerModel().rows()), drawn);

        // Every clip stays in the clip lists, in document order.
        const QStringList all{"t1a", "t0a", "hidden", "sound", "ctrl", "t1b", "beyond", "negative", "t0b"};
        QCOMPARE(idsOf(project->clips()), all);
        QCOMPARE(idsOf(project->readModels().clipModel().rows()), all);
        // Unlike the layers, the track list keeps the hidden and the audio track.
        QCOMPARE(project->tracks().size(), 4);
    }

    void layerEntries_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<QJsonObject>("root"); // document keys besides the defaults
        QTest::addColumn<QVariantMap>("expected"); // keys the layer must hold with these values
        QTest::addColumn<QStringList>("absent");

        const QJsonArray assets{
            QJsonObject{{"id", "sized"}, {"type", "video"}, {"width", 640}, {"height", 360}},
            QJsonObject{{"id", "bare"}, {"type", "image"}},
        };
        // The French entry is a number, for the case of a translation that is present but not
        // text.
        const QJsonObject translated{{"text", "こんにちは"},
                                     {"translations", QJsonObject{{"en", "Hello"}, {"fr", 3}}}};

        QTest::newRow("asset size") << clip("c", "video", 0, {{"assetId", "sized"}}) << QJsonObject{{"assets", assets}}
                                    << QVariantMap{{"assetWidth", 640}, {"assetHeight", 360}} << QStringList{};
        // An asset with no size, like an unknown one below, takes the canvas size, 1280 by 720
        // from documentWith().
        QTest::newRow("asset without size") << clip("c", "image", 0, {{"assetId", "bare"}})
                                            << QJsonObject{{"assets", assets}}
                                            << QVariantMap{{"assetWidth", 1280}, {"assetHeight", 720}}
                                            << QStringList{};
        QTest::newRow("unknown asset") << clip("c", "video", 0, {{"assetId", "gone"}}) << QJsonObject{}
                                       << QVariantMap{{"assetWidth", 1280}, {"assetHeight", 720}} << QStringList{};
        // The null marks width for removal from the document. The width then falls back to 1920,
        // while the height is still the document's own 720.
        QTest::newRow("canvas defaults") << clip("c", "shape", 0) << QJsonObject{{"width", QJsonValue()}}
                                         << QVariantMap{{"assetWidth", 1920}, {"assetHeight", 720}}
                                         << QStringList{};
        QTest::newRow("caption language") << clip("c", "text", 0, translated)
                                          << QJsonObject{{"captionLanguage", "en"}}
                                          << QVariantMap{{"text", "Hello"}} << QStringList{};
        QTest::newRow("other language") << clip("c", "text", 0, translated)
                                        << QJsonObject{{"captionLanguage", "de"}}
                                        << QVariantMap{{"text", "こんにちは"}} << QStringList{};
        QTest::newRow("no language") << clip("c", "text", 0, translated) << QJsonObject{}
                                     << QVariantMap{{"text", "こんにちは"}} << QStringList{};
        // An entry that exists wins even when it isn't text: the result is empty and does not fall
        // back to the clip's own text.
        QTest::newRow("translation not text") << clip("c", "text", 0, translated)
                                              << QJsonObject{{"captionLanguage", "fr"}}
                                              << QVariantMap{{"text", ""}} << QStringList{};
        QTest::newRow("text clip without text") << clip("c", "text", 0) << QJsonObject{}
                                                << QVariantMap{{"text", ""}} << QStringList{};
        // A shape keeps its own text although an English translation matches the language.
        QTest::newRow("only text clips translate")
            << clip("c", "shape", 0, translated) << QJsonObject{{"captionLanguage", "en"}}
            << QVariantMap{{"text", "こんにちは"}} << QStringList{};
        QTest::newRow("motion tracks left out")
            << clip("c", "video", 0, {{"motionTracks", QJsonArray{QJsonObject{{"id", "m"}}}}}) << QJsonObject{}
            << QVariantMap{{"childLayers", QVariantList{}}} << QStringList{"motionTracks"};
        const QJsonArray mattes{QJsonObject{{"id", "m1"}, {"start", 1.5}, {"end", 4.0}},
                                QJsonObject{{"id", "m2"}}};
        QTest::newRow("matte") << clip("c", "video", 0, {{"matteId", "m1"}}) << QJsonObject{{"mattes", mattes}}
                               << QVariantMap{{"matteStart", 1.5}, {"matteEnd", 4.0}} << QStringList{};
        // A known matte always brings both keys, as 0 when it has no times; an unknown one, in the
        // row below, brings neither.
        QTest::newRow("matte without times") << clip("c", "video", 0, {{"matteId", "m2"}})
                                             << QJsonObject{{"mattes", mattes}}
                                             << QVariantMap{{"matteStart", 0.0}, {"matteEnd", 0.0}}
                                             << QStringList{};
        QTest::newRow("unknown matte") << clip("c", "video", 0, {{"matteId", "m9"}})
                                       << QJsonObject{{"mattes", mattes}} << QVariantMap{}
                                       << QStringList{"matteStart", "matteEnd"};
    }
    void layerEntries()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(QJsonObject, root);
        QFETCH(QVariantMap, expected);
        QFETCH(QStringList, absent);

        QJsonObject doc = documentWith({{"main", composition("main", {track()}, {clip})}}, root);
        // Null stands for a key the document must lack. The loop walks root and removes from doc,
        // so its iterator stays valid.
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (it.value().isNull())
                doc.remove(it.key());
        }
        use(doc);
        const QVariantList layers = layersOf("main", 0);
        QCOMPARE(layers.size(), 1);
        const QVariantMap layer = layers.first().toMap();
        // The expected sizes are ints while the JSON values may come back as another number type;
        // QVariant compares numbers by value.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(layer.value(it.key()), it.value());
        for (const QString& key : absent)
            QVERIFY2(!layer.contains(key), qPrintable(key));
        // Every other key of the clip comes through unchanged.
        const QVariantMap original = clip.toVariantMap();
        // These two keys are left out because the build may replace the text with a translation
        // and drops the motion tracks.
        for (auto it = original.begin(); it != original.end(); ++it) {
            if (it.key() != "text" && it.key() != "motionTracks")
                QCOMPARE(layer.value(it.key()), it.value());
        }
        // A clip that nests nothing still has the key, holding an empty list. A missing key would
        // give an invalid QVariant and fail here.
        QCOMPARE(layer.value("childLayers"), QVariant(QVariantList{}));
    }

    void nestingStopsAtDepthEight()
    {
        // A composition that contains itself.
        const QJsonArray clips{clip("self", "composition", 0, {{"compositionId", "main"}})};
        use(documentWith({{"main", composition("main", {track()}, clips)}}));

        QVariantList level = layersOf("main", 0);
        int lists = 0;
        // Follows the single child down level by level. Without a depth limit the layers of a
        // composition inside itself would never end.
        while (!level.isEmpty()) {
            ++lists;
            QCOMPARE(level.size(), 1);
            level = level.first().toMap().value("childLayers").toList();
        }
        // Depths 0 to 8 each give a list, which makes nine. Starting at 8 gives one layer with no
        // children, and starting at 9 gives nothing.
        QCOMPARE(lists, 9);
        QCOMPARE(layersOf("main", 8).size(), 1);
        QVERIFY(layersOf("main", 8).first().toMap().value("childLayers").toList().isEmpty());
        QVERIFY(layersOf("main", 9).isEmpty());
    }

    void multicamShowsItsAngle()
    {
        // Four tracks stand for four angles; the last has no clips. The clips of angle 2 are split
        // around a1, so their order is tested too.
        const QJsonArray angleTracks{track(), track(), track(), track()};
        const QJsonArray angleClips{clip("a0", "video", 0), clip("a2", "video", 2), clip("a1", "video", 1),
                                    clip("a2b", "image", 2)};
        // The same composition is used in three ways: with an angle, without multicam, and with a
        // multicam object that names no angle.
        const QJsonArray mainClips{
            clip("multi", "composition", 0, {{"compositionId", "cams"}, {"multicam", QJsonObject{{"angle", 2}}}}),
            clip("nested", "composition", 0, {{"compositionId", "cams"}}),
            clip("first", "composition", 0, {{"compositionId", "cams"}, {"multicam", QJsonObject{}}}),
        };
        use(documentWith({{"main", composition("main", {track()}, mainClips)},
                          {"cams", composition("cams", angleTracks, angleClips)}}));

        const QVariantList layers = layersOf("main", 0);
        QCOMPARE(layers.size(), 3);
        // Angle 2 shows both clips of track 2. Without multicam the tracks are stacked in order,
        // and a missing angle counts as 0, so the last case shows a0 alone.
        QCOMPARE(idsOf(layers.at(0).toMap().value("childLayers").toList()), (QStringList{"a2", "a2b"}));
        QCOMPARE(idsOf(layers.at(1).toMap().value("childLayers").toList()), (QStringList{"a0", "a1", "a2", "a2b"}));
        QCOMPARE(idsOf(layers.at(2).toMap().value("childLayers").toList()), (QStringList{"a0"}));
    }

    void fanOutStaysWithinTheBudget()
    {
        // 100 clips of "b" in main, 100 clips of "c" in b, 100 clips in c: a
        // million layers unbounded.
        auto nesting = [](const QString& child) {
            // Ids are made from the child's name and a number, b0 to b99 in "main" for instance,
            // and each clip opens the same child composition.
            QJsonArray clips;
            for (int i = 0; i < 100; ++i)
                clips.append(clip(child + QString::number(i), "composition", 0, {{"compositionId", child}}));
            return clips;
        };
        QJsonArray leaves;
        for (int i = 0; i < 100; ++i)
            leaves.append(clip("leaf" + QString::number(i), "video", 0));
        use(documentWith({{"main", composition("main", {track()}, nesting("b"))},
                          {"b", composition("b", {track()}, nesting("c"))},
                          {"c", composition("c", {track()}, leaves)}}));

        const QVariantList layers = layersOf("main", 0);
        // The budget counts layers over the whole tree: 100 at the top and 99 times 100 below them
        // make exactly 10000.
        QCOMPARE(countLayers(layers), 10000);
        // Shallow layers come first: every top-level layer is there, the
        // first 99 keep their children, and no grandchild is left.
        QCOMPARE(layers.size(), 100);
        QCOMPARE(layers.at(98).toMap().value("childLayers").toList().size(), 100);
        // The last top-level layer stays but finds the budget spent, so its children are dropped.
        // A depth-first build would instead fill the first branches and lose later top-level
        // layers.
        QVERIFY(layers.at(99).toMap().value("childLayers").toList().isEmpty());
        QVERIFY(layers.at(0).toMap().value("childLayers").toList().at(0).toMap().value("childLayers").toList().isEmpty());
        // Nested layers sit inside their parent's row and add no rows of their own.
        QCOMPARE(project->readModels().layerModel().rowCount(), 100);
    }

    // The models reuse rows of unchanged clips; whatever changed, they must
    // hold what a project seeing the document for the first time would build.
    void reusedRowsMatchAFreshBuild_data()
    {
        QTest::addColumn<QString>("change");
        // The row name doubles as the value the test branches on, so a new name here needs a
        // branch of its own below. Without one the document stays the same and the row proves
        // nothing.
        for (const char* change : {"rename clip", "resize used asset", "touch unused asset", "caption language",
                                   "matte times", "canvas width", "remove middle clip", "insert first clip",
                                   "hide track", "nested clip", "multicam angle", "becomes audio", "other track",
                                   "text translation"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void reusedRowsMatchAFreshBuild()
    {
        QFETCH(QString, change);
        // Both video clips use a1 and no clip uses a2, which separates a change that must reach
        // the layers from one that need not.
        const QJsonArray assets{QJsonObject{{"id", "a1"}, {"width", 640}, {"height", 360}},
                                QJsonObject{{"id", "a2"}, {"width", 320}, {"height", 240}}};
        const QJsonArray mattes{QJsonObject{{"id", "m1"}, {"start", 1.0}, {"end", 2.0}}};
        // Most of these layers depend on something outside their clip: v1 and v2 on an asset, v1
        // on a matte too, t1 on the caption language, and the last two composition clips on
        // "inner". Comparing clips alone would miss such changes.
        const QJsonArray mainClips{
            clip("v1", "video", 0, {{"assetId", "a1"}, {"matteId", "m1"}}),
            clip("t1", "text", 1, {{"text", "字幕"}, {"translations", QJsonObject{{"en", "Caption"}}}}),
            clip("nest", "composition", 1, {{"compositionId", "inner"}}),
            clip("cam", "composition", 0, {{"compositionId", "inner"}, {"multicam", QJsonObject{{"angle", 1}}}}),
            clip("v2", "video", 0, {{"assetId", "a1"}}),
        };
        const QJsonArray innerClips{clip("i0", "image", 0), clip("i1", "shape", 1)};
        use(documentWith({{"main", composition("main", {track(), track()}, mainClips)},
                          {"inner", composition("inner", {track(), track()}, innerClips)}},
                         {{"assets", assets}, {"mattes", mattes}, {"captionLanguage", "en"}}));
        project->renderLayers(); // as QML reads it after each change

        // The JSON values are copies, so an edit to one does not reach the document. Each level is
        // taken out here, changed below and put back from the inside out.
        QJsonObject doc = project->editSession().document();
        QJsonObject comps = doc.value("compositions").toObject();
        QJsonObject main = comps.value("main").toObject();
        QJsonArray clips = main.value("clips").toArray();
        auto setClip = [&](int index, const char* key, const QJsonValue& value) {
            QJsonObject c = clips.at(index).toObject();
            c[key] = value;
            clips[index] = c;
        };
        if (change == "rename clip") {
            // Index 4 is v2, the last clip in the document but the third layer, after v1 and cam
            // on track 0.
            setClip(4, "name", "renamed");
        } else if (change == "resize used asset") {
            QJsonArray changed = assets;
            changed[0] = QJsonObject{{"id", "a1"}, {"width", 1000}, {"height", 360}};
            doc["assets"] = changed;
        } else if (change == "touch unused asset") {
            QJsonArray changed = assets;
            // The unused asset loses its size and gains a name; no layer may change for it.
            changed[1] = QJsonObject{{"id", "a2"}, {"name", "b"}};
            doc["assets"] = changed;
        } else if (change == "caption language") {
            // With no language set, t1 goes from "Caption" back to its own text.
            doc.remove("captionLanguage");
        } else if (change == "matte times") {
            doc["mattes"] = QJsonArray{QJsonObject{{"id", "m1"}, {"start", 1.5}, {"end", 2.0}}};
        } else if (change == "canvas width") {
            // Reaches the layers that take their size from the canvas for want of an asset size.
            doc["width"] = 1920;
        } else if (change == "remove middle clip") {
            // Removes nest, so the clip after it moves up a row and a row reused by position would
            // be the wrong one.
            clips.removeAt(2);
        } else if (change == "insert first clip") {
            // Lands at different rows in the two models: first among the clips, but fourth among
            // the layers, after v1, cam and v2 on track 0.
            clips.insert(0, clip("new", "shape", 1));
        } else if (change == "hide track") {
            // Track 1 takes t1 and nest out of the layers, while both stay in the clip list.
            main["tracks"] = QJsonArray{track(), track("video", false)};
        } else if (change == "nested clip") {
            QJsonObject inner = comps.value("inner").toObject();
            // Only i0 changes. The nest layer shows it, but cam shows angle 1 and so holds i1
            // alone. The clips of "main" themselves are untouched.
            inner["clips"] = QJsonArray{clip("i0", "image", 0, {{"name", "x"}}), clip("i1", "shape", 1)};
            comps["inner"] = inner;
        } else if (change == "multicam angle") {
            // The child of cam changes from i1 to i0 while "inner" stays the same.
            setClip(3, "multicam", QJsonObject{{"angle", 0}});
        } else if (change == "becomes audio") {
            // As sound, v1 leaves the layers but remains in the clip list.
            setClip(0, "type", "audio");
        } else if (change == "other track") {
            // Moves v1 behind cam and v2 in the layers. It still comes before t1, being earlier in
            // the document.
            setClip(0, "track", 1);
        } else if (change == "text translation") {
            setClip(1, "translations", QJsonObject{{"en", "Other"}});
        }
        // Written back from the inside out. Replacing "main" in comps keeps the edit the nested
        // clip case made to "inner".
        main["clips"] = clips;
        comps["main"] = main;
        doc["compositions"] = comps;
        use(doc);

        // The reference comes from a new session and a new ReadModels, which have no earlier rows
        // to reuse.
        EditSession freshSession;
        fixtures::setDocument(freshSession, doc);
        const QVariantList expected = ReadModels().layers(doc, "main", 0);
        QCOMPARE(project->readModels().layerModel().rows(), expected);
        QCOMPARE(project->renderLayers(), expected);
        QCOMPARE(project->readModels().clipModel().rows(), ReadModels::clips(freshSession));

        // A refresh without a change touches nothing.
        QSignalSpy layerChanged(&project->readModels().layerModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy clipChanged(&project->readModels().clipModel(), &QAbstractItemModel::dataChanged);
        // Announces a project change without making one, so the models refresh from an unchanged
        // document and must find their rows equal.
        project->editSession().change([&] { project->editSession().touch(ProjectChanged); },
                                      EditSession::Check::Trusted);
        QCOMPARE(layerChanged.size() + clipChanged.size(), 0);
    }

    void captionTextPicksTheLanguage_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        // The Japanese entry is a boolean, so the language is found but holds no text.
        const QJsonObject clipWith{{"text", "own"}, {"translations", QJsonObject{{"en", "en text"}, {"ja", true}}}};
        QTest::newRow("match") << clipWith << "en" << "en text";
        // Language codes are compared with case, so "EN" misses "en" and the clip's own text is
        // used.
        QTest::newRow("match is exact") << clipWith << "EN" << "own";
        QTest::newRow("entry not text") << clipWith << "ja" << "";
        QTest::newRow("no translations") << QJsonObject{{"text", "own"}} << "en" << "own";
        QTest::newRow("nothing") << QJsonObject{} << "en" << "";
    }
    void captionTextPicksTheLanguage()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(captionText(clip, language), text);
    }

    void readLists()
    {
        // The ids are in reverse alphabetical order, to show that assets keep the document's
        // order.
        QJsonObject root{{"assets", QJsonArray{QJsonObject{{"id", "z"}}, QJsonObject{{"id", "a"}}}}};
        const QString made = newId();
        QJsonObject unnamed = composition(made, {track()}, {});
        // A composition without a name must still be listed, with an empty name and not without
        // the key.
        unnamed.remove("name");
        use(documentWith({{"main", composition("main", {track()}, {clip("c1", "video", 0)})}, {made, unnamed}},
                         root));

        QCOMPARE(idsOf(project->assets()), (QStringList{"z", "a"}));
        // Compositions come from a JSON object, whose keys are kept sorted, so their order follows
        // the ids and not the order of insertion.
        const QVariantList compositions = project->compositions();
        QCOMPARE(compositions.size(), 2);
        // Ids made by newId start with a hexadecimal digit and sort before "main".
        QCOMPARE(compositions.at(0).toMap(), (QVariantMap{{"id", made}, {"name", ""}}));
        QCOMPARE(compositions.at(1).toMap(), (QVariantMap{{"id", "main"}, {"name", "main"}}));

        // With nothing selected the map is empty; selecting c1 fills it with that clip.
        QVERIFY(project->selectedMap().isEmpty());
        project->select("c1");
        QCOMPARE(project->selectedMap().value("id").toString(), QString("c1"));
    }

    void oneClipEditTouchesOneRow()
    {
        QJsonArray clips;
        // Even clips go to track 0 and odd ones to track 1, so a clip has different rows in the
        // two models.
        for (int i = 0; i < 20; ++i)
            clips.append(clip("c" + QString::number(i), "shape", i % 2));
        use(documentWith({{"main", composition("main", {track(), track()}, clips)}}));
        QCOMPARE(project->readModels().layerModel().rowCount(), 20);

        // Both testers stay attached to the end of the test and so also check the signals of the
        // composition switch.
        QAbstractItemModelTester layerTester(project->layerModelObject(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester clipTester(project->clipModelObject(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy layerChanged(&project->readModels().layerModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy clipChanged(&project->readModels().clipModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy layerInserted(&project->readModels().layerModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy layerRemoved(&project->readModels().layerModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy layerReset(&project->readModels().layerModel(), &QAbstractItemModel::modelReset);

        // c5 is the third clip of track 1, drawn after the ten of track 0.
        project->editSession().editClip("c5", [](QJsonObject& c) { c["name"] = "renamed"; }, true);
        // A single signal for the one renamed clip: the other 19 rows must compare equal and stay
        // silent.
        QCOMPARE(layerChanged.size(), 1);
        QCOMPARE(layerChanged.at(0).at(0).value<QModelIndex>().row(), 12);
        QCOMPARE(clipChanged.size(), 1);
        // The clip list keeps document order, so c5 is simply row 5.
        QCOMPARE(clipChanged.at(0).at(0).value<QModelIndex>().row(), 5);
        QCOMPARE(layerInserted.size() + layerRemoved.size() + layerReset.size(), 0);

        // Switching to a composition refreshes both models without a reset.
        QJsonObject doc = project->editSession().document();
        QJsonObject comps = doc.value("compositions").toObject();
        // Added to the current document, so "main" and its renamed clip are still there when the
        // other composition opens.
        comps.insert("other", composition("other", {track()}, {clip("o1", "video", 0)}));
        doc["compositions"] = comps;
        fixtures::setDocument(project->editSession(), doc);
        project->openComposition("other");
        // Twenty rows shrink to one in both models. The reset spy has run since before the rename,
        // so its count of 0 covers the edit and the switch.
        QCOMPARE(project->readModels().layerModel().rowCount(), 1);
        QCOMPARE(project->readModels().clipModel().rowCount(), 1);
        QCOMPARE(layerReset.size(), 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below, after the class.
QTEST_MAIN(TestModels)
#include "tst_models.moc"
