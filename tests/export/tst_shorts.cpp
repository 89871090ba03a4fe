// Vertical short versions: the short document of a 1920 × 1080 project, the
// plan, the project converted in place, the short export's names in the
// shorts folder, the vertical companion of an MP4 export, and one short
// rendered by the real worker.

#include "exportfixtures.h"

#include "common/sessionfixture.h"
#include "document/params.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Studio;
using namespace exportfixtures;

namespace {

// A video asset record at 30 fps without sound. Callers choose the id and the picture size, which
// decide how a clip is laid out in the vertical canvas.
QJsonObject asset(const QString& id, int width, int height, const QString& path = QStringLiteral("/media/a.mp4"))
{
    return QJsonObject{{"id", id},       {"type", "video"},  {"name", "a.mp4"},  {"path", path},
                       {"width", width}, {"height", height}, {"duration", 600}, {"fps", 30},
                       {"codec", "h264"}, {"hasAudio", false}};
}

// A clip record of the session's defaults with these members on top; "params"
// and "keyframes" members are merged into the defaults.
QJsonObject clip(const Project& project, const QString& type, const QJsonObject& members)
{
    QJsonObject record = project.editSession().newClip(type);
    record["start"] = 0;
    record["duration"] = 60;
    // The given members come after the fixed start and duration, so a caller can override both.
    // Only "params" is merged key by key and keeps the defaults it doesn't name; another member
    // replaces the default one whole.
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it.key() == QLatin1String("params")) {
            QJsonObject params = record.value("params").toObject();
            const QJsonObject given = it.value().toObject();
            for (auto p = given.begin(); p != given.end(); ++p)
                params[p.key()] = p.value();
            record["params"] = params;
        } else {
            record[it.key()] = it.value();
        }
    }
    return record;
}

// The default document at 1920 × 1080, 30 fps, with these clips and assets.
bool adoptClips(Project& project, const QJsonArray& clips, const QJsonArray& assets = {},
           const QJsonArray& markers = QJsonArray(), const QString& name = QStringLiteral("Trip"))
{
    QJsonObject document = documentWith(clips, assets);
    document["width"] = 1920;
    document["height"] = 1080;
    document["fpsNumerator"] = 30;
    document["fpsDenominator"] = 1;
    document["name"] = name;
    if (!markers.isEmpty()) {
        // QJsonObject hands out copies, so the changed markers have to be written back level by
        // level: main into compositions, compositions into the document.
        QJsonObject compositions = document.value("compositions").toObject();
        QJsonObject main = compositions.value("main").toObject();
        main["markers"] = markers;
        compositions["main"] = main;
        document["compositions"] = compositions;
    }
    return exportfixtures::adopt(project, document);
}

// A value inside a record by a path of keys and indexes: "params/x",
// "keyframes/x/0/value".
QJsonValue at(const QJsonObject& record, const QString& path)
{
    QJsonValue value = record;
    for (const QString& part : path.split('/')) {
        bool index = false;
        const int i = part.toInt(&index);
        // A part that parses as a number indexes an array, and other parts are object keys. A
        // missing step yields an undefined value that carries through to the end, which clipLayout
        // relies on to recognise an absent member.
        value = index ? value.toArray().at(i) : value.toObject().value(part);
    }
    return value;
}

// The clips, markers and duration of a short are read from the composition stored under "main".
QJsonObject rootOf(const QJsonObject& document)
{
    return document.value("compositions").toObject().value("main").toObject();
}

// The last element of a sample is its valid flag. The valid samples come first and the invalid
// ones after them.
QJsonArray faceSamples(int valid, int invalid)
{
    QJsonArray samples;
    for (int i = 0; i < valid + invalid; ++i)
        samples.append(QJsonArray{i * 0.01, 0.5, 0.5, 0.1, 0.1, i < valid});
    return samples;
}

// The five invalid samples added by default keep a track with no valid sample from being empty, so
// such a track has to be passed over for its flags and not for its length.
QJsonObject faceTrack(const QString& id, int valid, int invalid = 5)
{
    return QJsonObject{{"id", id}, {"kind", "face"}, {"sourceEnd", 600}, {"samples", faceSamples(valid, invalid)}};
}

} // namespace

// Each test builds a document, asks for its short by way of ExportJobs or Project, and compares
// the result with layout values worked out from the change of canvas. Width shrinks by 1080 / 1920
// = 0.5625 and height grows by 1920 / 1080, about 1.778. The project is new for every test and
// data row, while the two temporary folders last for the whole run.
class TestShorts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void clipLayout_data();
    void clipLayout();
    void reframeChoosesTrack_data();
    void reframeChoosesTrack();
    void markersMove();
    void refusals_data();
    void refusals();
    void nestedCompositionBecomesRoot();
    void planTexts_data();
    void planTexts();
    void createShortUndoes();
    void shortExportNames_data();
    void shortExportNames();
    void shortExportNumbersExistingFiles();
    void verticalCompanion();
    void verticalCompanionSkipped();
    void shortRendersVertically();

private:
    // Has to match the folder the application derives from the desktop's video folder, which
    // initTestCase points at the temporary one.
    QString shortsFolder() const { return movies.path() + QStringLiteral("/VornhelmStudio/shorts"); }

    // The folders are declared before the project, so they are destroyed after it and outlive any
    // use the project makes of them.
    QTemporaryDir movies;
    QTemporaryDir dir;
    std::unique_ptr<Project> project;
};

void TestShorts::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(movies.isValid());
    QVERIFY(dir.isValid());
    // The user's video folder, as the desktop names it, lies in the test's
    // own folder.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The environment has to provide the configuration folder. With an empty value the path below
    // would point at the root of the file system.
    QVERIFY(!config.isEmpty());
    QVERIFY(QDir().mkpath(config));
    QVERIFY(fixtures::writeAll(config + "/user-dirs.dirs",
                               QStringLiteral("XDG_VIDEOS_DIR=\"%1\"\n").arg(movies.path()).toUtf8()));
    // Confirms that Qt reads the new entry. Without this the shorts would land in the real video
    // folder, and cleanup would delete a folder there.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), movies.path());
}

void TestShorts::init()
{
    project = fixtures::newProject();
    // The real program serves as the worker by default. Tests that only look at the queue replace
    // it before they add a job.
    project->exportJobs().setWorkerProgram(QStringLiteral(STUDIO_EXECUTABLE));
}

void TestShorts::cleanup()
{
    // The queue has to come to rest while the project still exists. Only then are the project and
    // the shorts folder removed, so no job of one test writes into the next, and file numbering
    // starts afresh.
    QVERIFY(settleQueue(*project));
    project.reset();
    QDir(shortsFolder()).removeRecursively();
}

void TestShorts::clipLayout_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QVariantMap>("expected"); // path -> value; an invalid value means absent

    const QVariantMap whole{{"width", 1080}, {"height", 1920}};
    const QJsonObject wide{{"assetId", "wide"}};
    const QJsonObject tall{{"assetId", "tall"}};
    auto with = [](QJsonObject base, const QJsonObject& more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            base[it.key()] = it.value();
        return base;
    };

    // Fitted to the width, a 1920 × 1080 picture is 1080 × 607.5 in the tall canvas. Filling the
    // height takes 1920 / 607.5, about 3.16, which equals 1.778 / 0.5625. The offsets of such a
    // covering clip stay as they were.
    QTest::newRow("full-frame video covers") << with(wide, {{"params", QJsonObject{{"x", 100}, {"y", 50}}}})
                                             << "video" << whole
                                             << QVariantMap{{"params/scale", 1920.0 / 1080 / 0.5625},
                                                            {"params/x", 100}, {"params/y", 50}};
    // A clip that doesn't fill the frame isn't enlarged. Its offsets follow the canvas instead: x
    // 100 becomes 56.25 and y 50 becomes about 88.9. Keyframes of x scale in the same way, from
    // 200 to 112.5, while scale keyframes stay at 0.4.
    QTest::newRow("half-scale video keeps its size")
        << with(wide, {{"params", QJsonObject{{"scale", 0.5}, {"x", 100}, {"y", 50}}},
                       {"keyframes", QJsonObject{{"x", QJsonArray{QJsonObject{{"frame", 0}, {"value", 200}}}},
                                                 {"scale", QJsonArray{QJsonObject{{"frame", 0}, {"value", 0.4}}}}}}})
        << "video" << whole
        << QVariantMap{{"params/scale", 0.5},           {"params/x", 56.25},
                       {"params/y", 50 * 1920.0 / 1080}, {"keyframes/x/0/value", 112.5},
                       {"keyframes/scale/0/value", 0.4}};
    // In the wide canvas the tall picture is 1080 high and 607.5 wide. Shrunk by 0.5625 it is
    // about 341.7 wide, which is 0.3164 of the new width of 1080, or 0.5625 squared.
    QTest::newRow("tall video in the wide canvas")
        << with(tall, {{"params", QJsonObject{{"x", 100}}}}) << "video" << whole
        << QVariantMap{{"params/scale", 0.5625 * 0.5625}, {"params/x", 56.25}};
    // The font shrinks far less than the width does: 96 becomes 91.8, where the width ratio alone
    // would give 54. A positive y gets the height ratio and a further factor of 0.62, so 300
    // becomes about 330.7 and not 533.3.
    QTest::newRow("title below the centre")
        << QJsonObject{{"params", QJsonObject{{"fontSize", 96}, {"y", 300}, {"x", 100}}}} << "text" << whole
        << QVariantMap{{"params/fontSize", 91.8}, {"params/y", 300 * 1920.0 / 1080 * 0.62}, {"params/x", 56.25}};
    // A negative y gets the height ratio alone, -300 to about -533.3. The positive keyframe on
    // this title isn't reduced by 0.62 either.
    QTest::newRow("title above the centre")
        << QJsonObject{{"params", QJsonObject{{"fontSize", 96}, {"y", -300}}},
                       {"keyframes", QJsonObject{{"y", QJsonArray{QJsonObject{{"frame", 0}, {"value", 300}}}}}}}
        << "text" << whole
        << QVariantMap{{"params/y", -300 * 1920.0 / 1080}, {"keyframes/y/0/value", 300 * 1920.0 / 1080}};
    // Both sides use the width ratio: 800 becomes 450, and 360 becomes 202.5, rounded to 203. The
    // position still scales by axis, so y 100 becomes about 177.8.
    QTest::newRow("shape keeps its proportions")
        << QJsonObject{{"shapeWidth", 800}, {"shapeHeight", 360}, {"params", QJsonObject{{"x", 100}, {"y", 100}}}}
        << "shape" << whole
        << QVariantMap{{"shapeWidth", 450}, {"shapeHeight", 203}, {"params/x", 56.25},
                       {"params/y", 100 * 1920.0 / 1080}};
    // The clip covers frames 40 to 100 and the range starts at 60, so 20 frames are cut and 40
    // remain from frame 0. At speed 2 the source moves on by 40 frames, 4 / 3 seconds at 30 fps,
    // while the animation offset counts 20 timeline frames. The opening transition goes with the
    // cut head, and the closing one stays because the tail is whole.
    QTest::newRow("clip cut at its head at speed 2")
        << with(wide, {{"start", 40},
                       {"duration", 60},
                       {"speed", 2},
                       {"transitionIn", QJsonObject{{"type", "dissolve"}, {"frames", 10}}},
                       {"transitionOut", QJsonObject{{"type", "dissolve"}, {"frames", 10}}}})
        << "video"
        << QVariantMap{{"width", 1080}, {"height", 1920}, {"range", "custom"}, {"start", 60}, {"end", 200}}
        << QVariantMap{{"start", 0},          {"duration", 40},          {"animationOffset", 20},
                       {"sourceIn", 4 / 3.0}, {"transitionIn", QVariant()}, {"transitionOut/frames", 10}};
}

void TestShorts::clipLayout()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, type);
    QFETCH(QVariantMap, options);
    QFETCH(QVariantMap, expected);
    QJsonObject record = clip(*project, type, members);
    record["id"] = "c1";
    // Both assets are present in every row, and the record's assetId picks one. Text and shape
    // rows use neither.
    QVERIFY(adoptClips(*project, {record}, {asset("wide", 1920, 1080), asset("tall", 1080, 1920)}));

    QString error;
    const QJsonObject document = project->exportJobs().shortDocument(options, &error);
    QVERIFY2(!document.isEmpty(), qPrintable(error));
    QCOMPARE(document.value("width").toInt(), 1080);
    QCOMPARE(document.value("height").toInt(), 1920);
    QCOMPARE(document.value("name").toString(), QStringLiteral("Trip（ショート）"));
    const QJsonObject result = rootOf(document).value("clips").toArray().at(0).toObject();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue value = at(result, it.key());
        if (!it.value().isValid()) {
            QVERIFY2(value.isUndefined(), qPrintable(it.key()));
            continue;
        }
        // The tolerance absorbs the rounding of the ratios. A missing member reads as 0 here and
        // so fails against any nonzero expectation.
        QVERIFY2(std::abs(value.toDouble() - it.value().toDouble()) < 1e-3,
                 qPrintable(it.key() + ": " + QString::number(value.toDouble())));
    }
}

void TestShorts::reframeChoosesTrack_data()
{
    QTest::addColumn<QList<int>>("validSamples");
    QTest::addColumn<QString>("reframe");
    QTest::addColumn<QString>("expected"); // the followed track, empty for none

    // The better track comes second, so simply taking the first one would fail this row.
    QTest::newRow("most valid samples") << QList<int>{120, 300} << "faces" << "t1";
    QTest::newRow("the first on a tie") << QList<int>{300, 300} << "faces" << "t0";
    QTest::newRow("no valid samples") << QList<int>{0} << "faces" << "";
    // Same tracks as in the first row, which shows that the option and not the lack of faces turns
    // following off.
    QTest::newRow("centre crop") << QList<int>{120, 300} << "center" << "";
}

void TestShorts::reframeChoosesTrack()
{
    QFETCH(QList<int>, validSamples);
    QFETCH(QString, reframe);
    QFETCH(QString, expected);
    QJsonArray tracks;
    for (int i = 0; i < validSamples.size(); ++i)
        tracks.append(faceTrack(QStringLiteral("t%1").arg(i), validSamples.at(i)));
    QJsonObject record = clip(*project, "video", {{"assetId", "wide"}, {"motionTracks", tracks}});
    record["id"] = "c1";
    QVERIFY(adoptClips(*project, {record}, {asset("wide", 1920, 1080)}));

    const QVariantMap options{{"reframe", reframe}};
    QString error;
    const QJsonObject document = project->exportJobs().shortDocument(options, &error);
    QVERIFY2(!document.isEmpty(), qPrintable(error));
    const QJsonObject result = rootOf(document).value("clips").toArray().at(0).toObject();
    if (expected.isEmpty()) {
        // No track to follow means no "reframe" member at all, not one with an empty id.
        QVERIFY(!result.contains("reframe"));
    } else {
        QCOMPARE(result.value("reframe").toObject(), (QJsonObject{{"trackId", expected}, {"smoothing", 12}}));
    }
    // The plan is worked out from the same options and has to agree with the document: one video,
    // counted as following a face only where a track was chosen.
    const QVariantMap plan = project->shortPlan(options);
    QCOMPARE(plan.value("videos").toInt(), 1);
    QCOMPARE(plan.value("followingFaces").toInt(), expected.isEmpty() ? 0 : 1);
}

void TestShorts::markersMove()
{
    QJsonObject record = clip(*project, "shape", {{"duration", 300}});
    record["id"] = "c1";
    // The frames sit on and around the range 60 to 200. The start is included, so 60 moves to 0
    // with its label, and 100 moves to 40. The marker at 30 lies before the range, and the one at
    // 200 falls on the end, which is excluded.
    const QJsonArray markers{QJsonObject{{"frame", 30}, {"kind", "marker"}},
                             QJsonObject{{"frame", 60}, {"kind", "marker"}, {"label", "start"}},
                             QJsonObject{{"frame", 100}, {"kind", "beat"}},
                             QJsonObject{{"frame", 200}, {"kind", "marker"}}};
    QVERIFY(adoptClips(*project, {record}, {}, markers));
    QString error;
    const QJsonObject document = project->exportJobs().shortDocument(
        {{"range", "custom"}, {"start", 60}, {"end", 200}}, &error);
    QVERIFY2(!document.isEmpty(), qPrintable(error));
    QCOMPARE(rootOf(document).value("markers").toArray(),
             (QJsonArray{QJsonObject{{"frame", 0}, {"kind", "marker"}, {"label", "start"}},
                         QJsonObject{{"frame", 40}, {"kind", "beat"}}}));
    QCOMPARE(rootOf(document).value("duration").toInt(), 140);
}

void TestShorts::refusals_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<bool>("parented");
    QTest::addColumn<QString>("message");
    QTest::newRow("odd width") << QVariantMap{{"width", 1081}} << false << "縦型の解像度が不正です";
    // 4098 is even, so the refusal comes from the upper limit and not from the rule against odd
    // sizes.
    QTest::newRow("too tall") << QVariantMap{{"height", 4098}} << false << "縦型の解像度が不正です";
    QTest::newRow("parent binding") << QVariantMap{} << true
                                    << "親子付けを含むシーケンスの自動リフレームは未対応です。通常の書き出し後、その動画から縦型版を作成してください。";
    QTest::newRow("empty selection") << QVariantMap{{"range", "selection"}} << false
                                     << "範囲にするクリップを選択してください";
    QTest::newRow("empty range") << QVariantMap{{"range", "custom"}, {"start", 50}, {"end", 50}} << false
                                 << "ショートにする範囲がありません";
    QTest::newRow("reversed range") << QVariantMap{{"range", "custom"}, {"start", 50}, {"end", 10}} << false
                                    << "ショートにする範囲がありません";
}

// The document, the plan, the creation and the export all have to refuse the same options. Where a
// reason is compared it is the same text, and a refusal leaves both the project and the queue as
// they were.
void TestShorts::refusals()
{
    QFETCH(QVariantMap, options);
    QFETCH(bool, parented);
    QFETCH(QString, message);
    QJsonObject parent = clip(*project, "shape", {{"id", "p"}});
    // Both clips fill frames 0 to 60, so the child gets a track of its own.
    QJsonObject child = clip(*project, "shape", {{"id", "c"}, {"track", 1}});
    if (parented)
        child["parentBinding"] =
            QJsonObject{{"clipId", "p"}, {"reference", QJsonObject{{"x", 0}, {"y", 0}, {"scale", 1}, {"rotation", 0}}}};
    QVERIFY(adoptClips(*project, {parent, child}));
    // Clears the selection explicitly, because the "selection" row depends on nothing being
    // selected.
    project->select(QString());

    QString error;
    QVERIFY(project->exportJobs().shortDocument(options, &error).isEmpty());
    QCOMPARE(error, message);
    QCOMPARE(project->shortPlan(options), (QVariantMap{{"ok", false}, {"message", message}}));
    // Taken just before createShort, so the comparison below shows that a refused creation changes
    // nothing in the document.
    const QJsonObject before = project->editSession().document();
    QVERIFY(!project->createShort(options));
    QCOMPARE(project->editSession().message(), message);
    QCOMPARE(project->editSession().document(), before);
    QVERIFY(!project->queueShortExport(options, "x"));
    QVERIFY(project->exportQueue().isEmpty());
}

void TestShorts::nestedCompositionBecomesRoot()
{
    QJsonObject inner = clip(*project, "shape", {{"id", "s"}, {"duration", 90}});
    QJsonObject document = defaultDocument();
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    // Starting from a copy of main gives the nested composition every member a composition needs.
    // Only its id, name and clips are replaced.
    QJsonObject nested = main;
    nested["id"] = "n1";
    nested["name"] = "nested";
    nested["clips"] = QJsonArray{inner};
    compositions["n1"] = nested;
    main["clips"] = QJsonArray{clip(*project, "composition", {{"id", "k"}, {"compositionId", "n1"}})};
    compositions["main"] = main;
    document["compositions"] = compositions;
    QString error;
    QVERIFY2(project->projectFiles().adoptDocument(document, QString(), &error), qPrintable(error));
    // The short is made from the composition that is open, so this call decides which one becomes
    // the root.
    project->openComposition("n1");

    const QJsonObject result = project->exportJobs().shortDocument({}, &error);
    QVERIFY2(!result.isEmpty(), qPrintable(error));
    const QJsonObject all = result.value("compositions").toObject();
    // The open composition takes over the key and id "main", and the former root survives as
    // "export-main". The clip in the former root that pointed at "n1" has to point at "main" now,
    // or its reference would lead nowhere.
    QCOMPARE(all.keys(), (QStringList{"export-main", "main"}));
    QCOMPARE(all.value("main").toObject().value("id").toString(), QString("main"));
    QCOMPARE(rootOf(result).value("clips").toArray().at(0).toObject().value("id").toString(), QString("s"));
    QCOMPARE(all.value("export-main").toObject().value("clips").toArray().at(0).toObject().value("compositionId"),
             QJsonValue("main"));
}

void TestShorts::planTexts_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("message");
    // 5400 frames at 30 fps are exactly 180 seconds, which still counts as within three minutes.
    // The next row, at 200 seconds, gets the added warning.
    QTest::newRow("three minutes") << 5400 << "180.0秒・1080×1920";
    QTest::newRow("over three minutes")
        << 6000 << "200.0秒・1080×1920（3分を超えています。ショート動画として投稿できない場合があります）";
}

void TestShorts::planTexts()
{
    QFETCH(int, frames);
    QFETCH(QString, message);
    QVERIFY(adoptClips(*project, {clip(*project, "shape", {{"id", "s"}, {"duration", frames}})}));
    const QVariantMap plan = project->shortPlan({});
    // Being too long is only a warning, so the plan stays usable in both rows.
    QCOMPARE(plan.value("ok").toBool(), true);
    QCOMPARE(plan.value("message").toString(), message);
    QCOMPARE(plan.value("seconds").toDouble(), frames / 30.0);
    QCOMPARE(plan.value("videos").toInt(), 0);
}

void TestShorts::createShortUndoes()
{
    QVERIFY(adoptClips(*project, {clip(*project, "shape", {{"id", "s"}})}));
    const QString file = dir.filePath("landscape.vstudio");
    // Saving gives the project a file path, and the selection and playhead below get values other
    // than their reset ones. Otherwise the checks after createShort would pass without anything
    // having been cleared.
    QVERIFY(project->save(file));
    project->select("s");
    project->setFrame(30);
    const QJsonObject landscape = project->editSession().document();

    QVERIFY(project->createShort({}));
    QCOMPARE(project->canvasWidth(), 1080);
    QCOMPARE(project->canvasHeight(), 1920);
    // The short has no file of its own yet. Were the landscape path kept, a plain save would write
    // the short over the original project.
    QCOMPARE(project->filePathText(), QString());
    QCOMPARE(project->selectedIdText(), QString());
    QCOMPARE(project->playheadFrame(), 0);
    QCOMPARE(project->currentCompositionId(), QString("main"));
    QCOMPARE(project->editSession().message(),
             QStringLiteral("ショート版を作成しました。「名前を付けて保存」で保存してください（元に戻すと元の動画に戻ります）"));

    // A single undo brings back the whole landscape document. The file path isn't part of that
    // step and stays empty.
    project->undo();
    QCOMPARE(project->editSession().document(), landscape);
    QCOMPARE(project->canvasWidth(), 1920);
    QCOMPARE(project->filePathText(), QString());
}

void TestShorts::shortExportNames_data()
{
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("file");
    // A name of spaces alone counts as none, and the file is named after the project with "_short"
    // added. A given name is used without that suffix, as the next row shows.
    QTest::newRow("blank name") << "Trip" << "   " << "Trip_short.mp4";
    QTest::newRow("given name trimmed") << "Trip" << "  beach  " << "beach.mp4";
    QTest::newRow("forbidden characters") << "Trip" << "a\\b/c:d*e?f\"g<h>i|j\tk" << "a_b_c_d_e_f_g_h_i_j_k.mp4";
    QTest::newRow("project name with a slash") << "旅行 1/2" << "" << "旅行 1_2_short.mp4";
    // With the slashes replaced the dots are just part of a file name, and the output can't climb
    // out of the shorts folder.
    QTest::newRow("project name leaving the folder") << "../../x" << "" << ".._.._x_short.mp4";
    // The limit applies to the name before the extension, so the whole file name has 84
    // characters.
    QTest::newRow("cut to 80 characters") << "Trip" << QString(100, 'n') << QString(80, 'n') + ".mp4";
}

void TestShorts::shortExportNames()
{
    QFETCH(QString, projectName);
    QFETCH(QString, given);
    QFETCH(QString, file);
    QVERIFY(adoptClips(*project, {clip(*project, "shape", {{"id", "s"}})}, {}, {}, projectName));
    // Only the queue entry matters here. A worker that can't start keeps the test from rendering
    // anything.
    project->exportJobs().setWorkerProgram(QStringLiteral("/nonexistent/worker"));
    QVERIFY(project->queueShortExport({}, given));
    const QVariantMap job = queueEntry(*project, 0);
    QCOMPARE(job.value("output").toString(), shortsFolder() + "/" + file);
    QCOMPARE(job.value("label").toString(), file + QStringLiteral("（縦型）"));
    QCOMPARE(project->editSession().message(), QStringLiteral("縦型の書き出しを追加しました: ") + file);
    // Cleanup removes the folder after each row, so queueing the export must have created it.
    QVERIFY(QFileInfo(shortsFolder()).isDir());
}

void TestShorts::shortExportNumbersExistingFiles()
{
    QVERIFY(adoptClips(*project, {clip(*project, "shape", {{"id", "s"}})}));
    project->exportJobs().setWorkerProgram(QStringLiteral("/nonexistent/worker"));
    QVERIFY(QDir().mkpath(shortsFolder()));
    // The content is irrelevant. That the file exists is enough to take the name, and numbering
    // goes on with 2.
    QVERIFY(fixtures::writeAll(shortsFolder() + "/Trip_short.mp4", "x"));
    QVERIFY(project->queueShortExport({}, " "));
    QCOMPARE(queueEntry(*project, 0).value("output").toString(), shortsFolder() + "/Trip_short_2.mp4");
    // No worker ever writes the first job's output, so the file is put there by hand to make the
    // second name taken on disk as well.
    QVERIFY(fixtures::writeAll(shortsFolder() + "/Trip_short_2.mp4", "x"));
    QVERIFY(project->queueShortExport({}, ""));
    QCOMPARE(queueEntry(*project, 1).value("output").toString(), shortsFolder() + "/Trip_short_3.mp4");
}

void TestShorts::verticalCompanion()
{
    QVERIFY(adoptClips(*project, {clip(*project, "shape", {{"id", "s"}})}));
    fixtures::setDocumentKey(project->editSession(), "motionBlur",
                             QJsonObject{{"enabled", true}, {"samples", 4}, {"shutterAngle", 90}});
    project->exportJobs().setWorkerProgram(QStringLiteral("/nonexistent/worker"));
    // Two dots in the name show that only the last extension is split off: "film.final" stays
    // whole and the suffix goes before ".mp4".
    const QString file = dir.filePath("film.final.mp4");
    QVERIFY(project->queueExport({{"file", QUrl::fromLocalFile(file).toString()}, {"vertical", true},
                                  {"width", 1280}, {"height", 720}}));
    QCOMPARE(project->exportQueue().size(), 2);
    QCOMPARE(queueEntry(*project, 1).value("output").toString(), dir.filePath("film.final_縦型.mp4"));
    QCOMPARE(queueEntry(*project, 1).value("label").toString(), QStringLiteral("film.final_縦型.mp4（縦型）"));
    const QJsonObject main = project->exportJobs().job(0);
    const QJsonObject vertical = project->exportJobs().job(1);
    QCOMPARE(main.value("outputWidth").toInt(), 1280);
    // The 1280 × 720 asked for belongs to the main job alone. The vertical job carries no output
    // size, and its snapshot holds the 1080 × 1920 canvas.
    QVERIFY(!vertical.contains("outputWidth") && !vertical.contains("outputHeight"));
    const QJsonObject snapshot = vertical.value("snapshot").toObject();
    QCOMPARE(snapshot.value("width").toInt(), 1080);
    QCOMPARE(snapshot.value("height").toInt(), 1920);
    QCOMPARE(snapshot.value("motionBlur"), main.value("snapshot").toObject().value("motionBlur"));
    // Needed besides the comparison above, which would also hold if both snapshots had lost the
    // setting.
    QCOMPARE(snapshot.value("motionBlur").toObject().value("samples").toInt(), 4);
}

void TestShorts::verticalCompanionSkipped()
{
    QVERIFY(adoptClips(*project, {clip(*project, "shape", {{"id", "s"}})}));
    // A worker that starts and waits, so no start failure speaks over the queue.
    project->exportJobs().setWorkerProgram(QStringLiteral("/usr/bin/python3"), {"-c", "import time; time.sleep(5)"});

    // Sound alone has no vertical version.
    QVERIFY(project->queueExport({{"file", dir.filePath("sound.wav")}, {"format", "wav"}, {"vertical", true}}));
    // Asking for a vertical version of a sound file is no error. The request succeeds and adds the
    // one job.
    QCOMPARE(project->exportQueue().size(), 1);

    // An existing vertical output leaves the main job alone, with its reason.
    QVERIFY(fixtures::writeAll(dir.filePath("taken_縦型.mp4"), "x"));
    QVERIFY(project->queueExport({{"file", dir.filePath("taken.mp4")}, {"vertical", true}}));
    // The sound job and the new main job make two. The vertical one is left out, yet queueExport
    // still reports success and the reason appears only in the message.
    QCOMPARE(project->exportQueue().size(), 2);
    QCOMPARE(queueEntry(*project, 1).value("output").toString(), dir.filePath("taken.mp4"));
    QCOMPARE(project->editSession().message(),
             QStringLiteral("縦型版の書き出し先に同名のファイルがあるため、縦型版は追加していません"));
}

void TestShorts::shortRendersVertically()
{
    // Fifteen frames are half a second at 30 fps, which keeps the real render short.
    QVERIFY(adoptClips(*project, {clip(*project, "shape", {{"id", "s"}, {"duration", 15}, {"color", "#ff0000"}})}));
    QVERIFY(project->queueShortExport({}, "render"));
    const QString output = shortsFolder() + "/render.mp4";
    QElapsedTimer timer;
    timer.start();
    QString state;
    // Waits for a final state, for two minutes at most. The wait has to run the event loop,
    // because the queue learns of the worker's progress there; a plain sleep would block it. After
    // a timeout the state is neither of the two, so the check below fails and shows the job's
    // message.
    while (timer.elapsed() < 120000) {
        state = queueEntry(*project, 0).value("state").toString();
        if (state == QLatin1String("done") || state == QLatin1String("failed"))
            break;
        QTest::qWait(50);
    }
    QVERIFY2(state == QLatin1String("done"), qPrintable(queueEntry(*project, 0).value("message").toString()));
    // Reads the size from the finished file itself, limited to the video stream, so the whole path
    // from the queue through the worker to the encoder is covered.
    QCOMPARE(ffprobe({"-show_entries", "stream=codec_type,width,height", "-select_streams", "v", "-of", "csv=p=0",
                      output}),
             QStringLiteral("video,1080,1920"));
}

// Unlike the accumulator's test this one needs an application object, since worker processes and
// waiting depend on an event loop.
QTEST_MAIN(TestShorts)
#include "tst_shorts.moc"
