#include "media/mediastore.h"
#include "project/cliptime.h"
#include "project/gpuname.h"
#include "project/params.h"
#include "project/project.h"
#include "project/projectfixtures.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Studio;

namespace {

// Records the project's signals in the order they arrive.
class SignalLog : public QObject
{
public:
    explicit SignalLog(Project& project)
    {
        const std::pair<void (Project::*)(), const char*> signalsToWatch[] = {
            {&Project::changed, "changed"},
            {&Project::selectionChanged, "selectionChanged"},
            {&Project::frameChanged, "frameChanged"},
            {&Project::messageChanged, "messageChanged"},
            {&Project::gpuChanged, "gpuChanged"},
        };
        for (const auto& [signal, name] : signalsToWatch) {
            const QString label = QString::fromLatin1(name);
            connect(&project, signal, this, [this, label] { names.append(label); });
        }
    }
    QStringList names;
};

// Everything a refused transaction must give back, in one comparable value.
struct State {
    QJsonObject document;
    QString selectedId;
    QStringList further;
    QString composition;
    int undo = 0;
    int redo = 0;
    int revision = 0;
    bool dirty = false;
    bool operator==(const State& other) const
    {
        return document == other.document && selectedId == other.selectedId && further == other.further
               && composition == other.composition && undo == other.undo && redo == other.redo
               && revision == other.revision && dirty == other.dirty;
    }
};

State capture(const Project& p)
{
    return {p.document, p.selectedId, p.furtherSelectedIds, p.currentComposition, int(p.undoStack.size()),
            int(p.redoStack.size()), p.revision, p.dirty};
}

// Media clips need an asset of the document behind them; placeClips adds it.
QJsonObject clip(const QString& id, int track, int start, int duration)
{
    return QJsonObject{{"id", id},       {"type", "video"},       {"assetId", "media"},
                       {"track", track}, {"start", start},        {"duration", duration}};
}

// Puts clips into the current composition as one undoable, validated edit.
void placeClips(Project& p, const QList<QJsonObject>& clips)
{
    QJsonObject comp = p.composition();
    QJsonArray array = comp.value("clips").toArray();
    for (const QJsonObject& c : clips)
        array.append(c);
    comp["clips"] = array;
    QVERIFY(p.commitEdit([&] {
        p.pushUndo();
        if (assetById(p.document, "media").isEmpty())
            p.document["assets"] = QJsonArray{QJsonObject{{"id", "media"}, {"type", "video"}, {"duration", 600}}};
        p.storeComposition(comp);
        p.markChanged();
    }));
}

void setTrackLocked(Project& p, int track, bool locked)
{
    QJsonObject comp = p.composition();
    QJsonArray tracks = comp.value("tracks").toArray();
    QJsonObject t = tracks.at(track).toObject();
    t["locked"] = locked;
    tracks[track] = t;
    comp["tracks"] = tracks;
    p.storeComposition(comp);
}

QJsonObject clipById(const Project& p, const QString& id)
{
    const QJsonArray clips = p.composition().value("clips").toArray();
    for (const QJsonValue& v : clips) {
        if (v.toObject().value("id").toString() == id)
            return v.toObject();
    }
    return {};
}

} // namespace

class TestProject : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> project;

private Q_SLOTS:
    void initTestCase() { fixtures::setIdentity(); }
    void init() { project = fixtures::newProject(); }
    void cleanup() { project.reset(); }

    void constructionDefaults()
    {
        Project& p = *project;
        QCOMPARE(p.document, defaultDocument());
        QCOMPARE(p.currentComposition, QString("main"));
        QCOMPARE(p.gpuName, QString("GPU を確認中"));
        QVERIFY(!p.canUndo());
        QVERIFY(!p.recoveryId.isEmpty());
        QVERIFY(p.autosaveTimer.isActive());
        QVERIFY(!p.playbackTimer.isActive());
        QCOMPARE(p.playbackTimer.interval(), 10);
        QCOMPARE(p.exportPollTimer.interval(), 200);
        QVERIFY(!p.exportPollTimer.isActive());
        QCOMPARE(p.preferences.shortcutLabels.size(), size_t(53));
        QCOMPARE(p.preferences.shortcutLabels.at("Space"), QString("再生・停止／画面移動"));
        QCOMPARE(p.preferences.shortcutLabels.at("Ctrl+9"), QString("操作キー Ctrl+9"));
        QCOMPARE(p.preferences.shortcutLabels.begin()->first, QString(","));
    }

    void refusedTransactionRestoresEverything_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("schema") << "schemaVersion" << QJsonValue(2) << "未対応のプロジェクト形式です";
        QTest::newRow("odd width") << "width" << QJsonValue(1919) << "解像度またはフレームレートが不正です";
        QTest::newRow("rate") << "fpsNumerator" << QJsonValue(121) << "解像度またはフレームレートが不正です";
        QTest::newRow("background") << "background" << QJsonValue("not a colour") << "背景色が不正です";
        QTest::newRow("no main") << "compositions" << QJsonValue(QJsonObject{}) << "メインシーケンスがありません";
    }
    void refusedTransactionRestoresEverything()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        Project& p = *project;

        placeClips(p, {clip("a", 0, 0, 30), clip("b", 1, 0, 30)});
        p.undo();
        p.redo();
        p.undo();  // one entry on each stack now
        p.redo();
        p.select("a");
        p.furtherSelectedIds = {"b"};
        p.frame = 12;
        const State before = capture(p);
        QVERIFY(before.undo > 0);

        SignalLog log(p);
        const bool kept = p.commitEdit([&] {
            p.pushUndo();
            p.document[key] = value;
            p.selectedId = "b";
            p.furtherSelectedIds.clear();
            p.frame = 20;
            p.markChanged();
        });
        QVERIFY(!kept);
        QVERIFY(capture(p) == before);
        QCOMPARE(p.clipIndexRevision, -1);
        QCOMPARE(p.message, message);
        QCOMPARE(p.frame, 20);  // the playhead is not part of the transaction
        const QStringList expected{"changed",          "selectionChanged", "frameChanged",
                                   "changed",          "selectionChanged", "frameChanged", "messageChanged"};
        QCOMPARE(log.names, expected);
    }

    void undoStackIsCappedAndRedoClearedByNewEdit()
    {
        Project& p = *project;
        for (int i = 0; i < 101; ++i) {
            p.pushUndo();
            p.document["name"] = QString::number(i);
            p.markChanged();
        }
        QCOMPARE(p.undoStack.size(), 100);
        QCOMPARE(p.undoStack.first().document.value("name").toString(), QString("0"));

        for (int i = 0; i < 100; ++i)
            p.undo();
        QVERIFY(!p.canUndo());
        QCOMPARE(p.document.value("name").toString(), QString("0"));  // the original state is gone
        QCOMPARE(p.redoStack.size(), 100);

        p.redo();
        QCOMPARE(p.document.value("name").toString(), QString("1"));
        p.pushUndo();
        QVERIFY(p.redoStack.isEmpty());
    }

    void restoreFallsBackToMainAndClampsPlayhead()
    {
        Project& p = *project;
        placeClips(p, {clip("long", 0, 0, 300)});
        const QJsonObject withLongMain = p.document;
        p.frame = 250;

        // A state whose current composition no longer exists opens "main".
        p.restoreSnapshot(Project::Snapshot{withLongMain, "long", "gone"});
        QCOMPARE(p.currentComposition, QString("main"));
        QCOMPARE(p.selectedId, QString("long"));
        QCOMPARE(p.frame, 250);

        // The playhead is clamped to the last frame of the restored composition.
        p.restoreSnapshot(Project::Snapshot{defaultDocument(), {}, "main"});
        QCOMPARE(p.frame, 0);

        // undo and redo go through the same restore.
        p.frame = 250;
        p.undo();
        QCOMPARE(p.frame, 0);
        QCOMPARE(p.redoStack.size(), 1);
    }

    void linkedPartnerFollowsTimingEdits_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QJsonObject>("partnerAfter");
        const QJsonObject partner{{"start", 100}, {"duration", 50}, {"sourceIn", 2.0}, {"speed", 1.0},
                                  {"animationOffset", 0}};
        auto with = [&](std::initializer_list<std::pair<const char*, QJsonValue>> values) {
            QJsonObject o = partner;
            for (const auto& [k, v] : values)
                o[QString::fromLatin1(k)] = v;
            return o;
        };
        QTest::newRow("trim start") << QJsonObject{{"start", 110}, {"duration", 40}} << true
                                    << with({{"start", 110}, {"duration", 40}});
        QTest::newRow("sourceIn at speed 2") << QJsonObject{{"sourceIn", 5.0}} << true
                                             << with({{"sourceIn", 2.5}});
        QTest::newRow("speed") << QJsonObject{{"speed", 4.0}} << true << with({{"speed", 2.0}});
        QTest::newRow("offset carried") << QJsonObject{{"start", 101}, {"animationOffset", 3}} << true
                                        << with({{"start", 101}, {"animationOffset", 3}});
        QTest::newRow("offset alone") << QJsonObject{{"animationOffset", 3}} << true << partner;
        QTest::newRow("linking off") << QJsonObject{{"start", 110}} << false << partner;
    }
    void linkedPartnerFollowsTimingEdits()
    {
        QFETCH(QJsonObject, change);
        QFETCH(bool, linked);
        QFETCH(QJsonObject, partnerAfter);
        Project& p = *project;
        QJsonObject video = clip("v", 0, 100, 50);
        video["linkId"] = "L";
        video["sourceIn"] = 4.0;
        video["speed"] = 2.0;
        video["animationOffset"] = 0;
        QJsonObject audio = clip("a", 3, 100, 50);
        audio["type"] = "audio";
        audio["linkId"] = "L";
        audio["sourceIn"] = 2.0;
        audio["speed"] = 1.0;
        audio["animationOffset"] = 0;
        placeClips(p, {video, audio});
        p.linkedEditing = linked;

        const int undoBefore = p.undoStack.size();
        p.editClip("v", [&](QJsonObject& c) {
            for (auto it = change.begin(); it != change.end(); ++it)
                c[it.key()] = it.value();
        }, true);
        QCOMPARE(p.undoStack.size(), undoBefore + 1);
        const QJsonObject after = clipById(p, "a");
        for (auto it = partnerAfter.begin(); it != partnerAfter.end(); ++it)
            QCOMPARE(after.value(it.key()).toDouble(), it.value().toDouble());
    }

    void editClipRefusals_data()
    {
        QTest::addColumn<int>("lockedTrack");
        QTest::addColumn<QString>("message");
        QTest::newRow("own track") << 0 << "トラックがロックされています";
        QTest::newRow("partner track") << 3 << "連動するクリップのトラックがロックされています";
    }
    void editClipRefusals()
    {
        QFETCH(int, lockedTrack);
        QFETCH(QString, message);
        Project& p = *project;
        QJsonObject video = clip("v", 0, 0, 50);
        video["linkId"] = "L";
        QJsonObject audio = clip("a", 3, 0, 50);
        audio["type"] = "audio";
        audio["linkId"] = "L";
        placeClips(p, {video, audio});
        setTrackLocked(p, lockedTrack, true);
        const State before = capture(p);
        QSignalSpy messages(&p, &Project::messageChanged);
        QSignalSpy changes(&p, &Project::changed);
        p.editClip("v", [](QJsonObject& c) { c["start"] = 10; }, true);
        QVERIFY(capture(p) == before);
        QCOMPARE(p.message, message);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(changes.count(), 0);
    }

    void editClipWithoutEffect_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("start");
        QTest::newRow("unknown id") << "missing" << 10;
        QTest::newRow("same value") << "v" << 0;
    }
    void editClipWithoutEffect()
    {
        QFETCH(QString, id);
        QFETCH(int, start);
        Project& p = *project;
        placeClips(p, {clip("v", 0, 0, 50)});
        const State before = capture(p);
        SignalLog log(p);
        p.editClip(id, [&](QJsonObject& c) { c["start"] = start; }, true);
        QVERIFY(capture(p) == before);
        QVERIFY(log.names.isEmpty());
    }

    void editClipWithoutUndoSkipsEntry()
    {
        Project& p = *project;
        placeClips(p, {clip("v", 0, 0, 50)});
        const int undoBefore = p.undoStack.size();
        p.editClip("v", [](QJsonObject& c) { c["duration"] = 80; }, false);
        QCOMPARE(p.undoStack.size(), undoBefore);
        QCOMPARE(p.composition().value("duration").toInt(), 80);
    }

    void markChangedEmitsInOrder()
    {
        Project& p = *project;
        SignalLog log(p);
        const int revision = p.revision;
        p.markChanged();
        QCOMPARE(log.names, (QStringList{"changed", "selectionChanged", "frameChanged"}));
        QCOMPARE(p.revision, revision + 1);
        QVERIFY(p.dirty);
        QCOMPARE(p.clipIndexRevision, -1);
    }

    void notifyEmitsForRepeatedText()
    {
        Project& p = *project;
        QSignalSpy spy(&p, &Project::messageChanged);
        p.notify("同じ");
        p.notify("同じ");
        p.clearMessage();
        QCOMPARE(spy.count(), 3);
        QVERIFY(p.message.isEmpty());
    }

    void configureDropFrameRule_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("kept");
        QTest::newRow("29.97") << 30000 << 1001 << true;
        QTest::newRow("59.94") << 60000 << 1001 << true;
        QTest::newRow("29.97 scaled") << 60000 << 2002 << true;
        QTest::newRow("25") << 25 << 1 << false;
        QTest::newRow("30") << 30 << 1 << false;
        QTest::newRow("23.976") << 24000 << 1001 << false;
    }
    void configureDropFrameRule()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, kept);
        Project& p = *project;
        p.document["dropFrameTimecode"] = true;
        p.configure(1280, 720, num, den);
        QCOMPARE(p.document.value("width").toInt(), 1280);
        QCOMPARE(p.document.value("fpsNumerator").toInt(), num);
        QCOMPARE(p.document.value("dropFrameTimecode").toBool(), kept);
        QCOMPARE(p.undoStack.size(), 1);
    }

    void configureRefusal()
    {
        Project& p = *project;
        const State before = capture(p);
        p.configure(1921, 1080, 30, 1);
        QVERIFY(capture(p) == before);
        QCOMPARE(p.message, QString("解像度またはフレームレートが不正です"));
        p.configure(1920, 1080, 30, 0);
        QVERIFY(capture(p) == before);
    }

    void newProjectIsUndoable()
    {
        Project& p = *project;
        placeClips(p, {clip("v", 0, 0, 50)});
        p.filePath = "/tmp/somewhere.vstudio";
        const QString oldRecovery = p.recoveryId;
        const int generation = p.documentGeneration;
        p.newProject();
        QCOMPARE(p.document, defaultDocument());
        QVERIFY(!p.dirty);
        QVERIFY(p.filePath.isEmpty());
        QCOMPARE(p.documentGeneration, generation + 1);
        QVERIFY(p.recoveryId != oldRecovery);
        p.undo();
        QVERIFY(!clipById(p, "v").isEmpty());
        QVERIFY(p.filePath.isEmpty());
    }

    void openCompositionAndSelect()
    {
        Project& p = *project;
        p.select("x");
        p.furtherSelectedIds = {"y"};
        SignalLog log(p);
        p.openComposition("nothing");
        QVERIFY(log.names.isEmpty());
        const int revision = p.revision;
        p.openComposition("main");
        QCOMPARE(log.names, (QStringList{"changed", "selectionChanged", "frameChanged"}));
        QVERIFY(p.selectedId.isEmpty());
        QVERIFY(p.furtherSelectedIds.isEmpty());
        QCOMPARE(p.revision, revision);
        QVERIFY(!p.dirty);
    }

    void readers_data()
    {
        QTest::addColumn<QJsonObject>("root");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("missing") << QJsonObject{} << 30.0 << 1920 << 1080;
        QTest::newRow("denominator 0") << QJsonObject{{"fpsNumerator", 24}, {"fpsDenominator", 0}} << 24.0 << 1920 << 1080;
        QTest::newRow("29.97") << QJsonObject{{"fpsNumerator", 30000}, {"fpsDenominator", 1001}, {"width", 640}, {"height", 360}}
                               << 30000.0 / 1001.0 << 640 << 360;
    }
    void readers()
    {
        QFETCH(QJsonObject, root);
        QFETCH(double, fps);
        QFETCH(int, width);
        QFETCH(int, height);
        Project& p = *project;
        p.document = root;
        QCOMPARE(p.fps(), fps);
        QCOMPARE(p.canvasWidth(), width);
        QCOMPARE(p.canvasHeight(), height);
        QCOMPARE(p.duration(), 360);
    }

    void gpuName()
    {
        Project& p = *project;
        QSignalSpy spy(&p, &Project::gpuChanged);
        p.setGpuName({});
        p.setGpuName("llvmpipe");
        p.setGpuName("llvmpipe");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(p.gpuName, QString("llvmpipe"));

        using platform::GraphicsAdapter;
        QCOMPARE(pickGpuName({}), QString("GPU を確認中"));
        QCOMPARE(pickGpuName({{"soft", 0, true}}), QString("GPU を確認中"));
        QCOMPARE(pickGpuName({{"a", 4, false}, {"b", 4, false}}), QString("b"));
        QCOMPARE(pickGpuName({{"a", 8, false}, {"b", 4, false}, {"c", 16, true}}), QString("a"));
        QCOMPARE(pickGpuName({{"zero", 0, false}}), QString("zero"));
    }

    void newClipDuration_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("duration");
        QTest::newRow("30") << 30 << 1 << 150;
        QTest::newRow("29.97") << 30000 << 1001 << 150;
        QTest::newRow("23.976") << 24000 << 1001 << 120;
        QTest::newRow("0.5 half rounds away") << 1 << 10 << 1;  // 0.1 fps * 5 = 0.5
    }
    void newClipDuration()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, duration);
        Project& p = *project;
        p.document["fpsNumerator"] = num;
        p.document["fpsDenominator"] = den;
        p.frame = 42;
        const State before = capture(p);
        const QJsonObject a = p.newClip("text");
        const QJsonObject b = p.newClip("text");
        QVERIFY(capture(p) == before);
        QCOMPARE(a.value("duration").toInt(), duration);
        QCOMPARE(a.value("start").toInt(), 42);
        QVERIFY(a.value("id") != b.value("id"));
        QCOMPARE(a.value("id").toString().size(), 36);
        QCOMPARE(a.value("id").toString(), a.value("id").toString().toLower());
        QCOMPARE(a.size(), 18);
        QCOMPARE(a.value("params").toObject(), defaultParams());
        QCOMPARE(a.value("text").toString(), QString("新しいテロップ"));
    }

    void compositionDuration_data()
    {
        QTest::addColumn<QJsonArray>("clips");
        QTest::addColumn<int>("duration");
        QTest::newRow("empty") << QJsonArray{} << 1;
        QTest::newRow("end") << QJsonArray{clip("a", 0, 10, 20), clip("b", 0, 5, 5)} << 30;
        QTest::newRow("capped") << QJsonArray{clip("a", 0, 10368000, 5)} << 10368000;
        QTest::newRow("huge values do not wrap") << QJsonArray{clip("a", 0, 2147483647, 2147483647)} << 10368000;
        QTest::newRow("missing fields") << QJsonArray{QJsonObject{}} << 1;
        QTest::newRow("fractional start reads as 0")
            << QJsonArray{QJsonObject{{"start", 10.5}, {"duration", 20}}} << 20;
        QTest::newRow("text duration reads as 0") << QJsonArray{QJsonObject{{"start", 7}, {"duration", "9"}}} << 7;
    }
    void compositionDuration()
    {
        QFETCH(QJsonArray, clips);
        QFETCH(int, duration);
        QCOMPARE(Studio::compositionDuration(QJsonObject{{"clips", clips}}), duration);
    }

    void trackLookups_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("video on video") << 0 << "video" << true;
        QTest::newRow("audio on video") << 0 << "audio" << false;
        QTest::newRow("audio on audio") << 3 << "audio" << true;
        QTest::newRow("text on audio") << 3 << "text" << false;
        QTest::newRow("composition anywhere") << 3 << "composition" << true;
        QTest::newRow("negative") << -1 << "video" << false;
        QTest::newRow("past end") << 4 << "composition" << false;
    }
    void trackLookups()
    {
        QFETCH(int, index);
        QFETCH(QString, type);
        QFETCH(bool, accepts);
        const QJsonObject main = defaultDocument().value("compositions").toObject().value("main").toObject();
        QCOMPARE(trackAccepts(main, index, type), accepts);
        QVERIFY(!trackLocked(main, index));
    }

    void assetAudio()
    {
        const QJsonObject doc{{"assets", QJsonArray{QJsonObject{{"id", "a"}, {"hasAudio", true}},
                                                    QJsonObject{{"id", "b"}}}}};
        QVERIFY(assetHasAudio(doc, "a"));
        QVERIFY(!assetHasAudio(doc, "b"));
        QVERIFY(!assetHasAudio(doc, "c"));
    }

    void resetMediaRegistersAssetsAndMattes()
    {
        auto store = std::make_shared<MediaStore>();
        Project p(store);
        store->setPath("stale", "/tmp/stale");
        p.document["assets"] = QJsonArray{QJsonObject{{"id", "a"}, {"path", "/media/a.mp4"}}};
        p.document["mattes"] = QJsonArray{QJsonObject{{"id", "m"}, {"path", "/media/m.mp4"}}};
        p.resetMedia();
        QCOMPARE(store->path("a"), QString("/media/a.mp4"));
        QCOMPARE(store->path("matte:m"), QString("/media/m.mp4"));
        QVERIFY(store->path("stale").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
