/*
 * Checks how a Studio project starts, edits, refuses edits, undoes and reports to its observers,
 * along with the time and GPU name calculations it offers. Each test gets its own project, built
 * before it and destroyed after it. The edit tests first prepare the document, then attach a
 * signal log, and only then make the edit, so that the log holds nothing from the setup. A refused
 * edit is judged by comparing a snapshot of the session before and after. Tests with many cases
 * are driven by tables, whose rows carry either plain values or a function that makes the edit.
 */
#include "common/sessionfixture.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/validatefixtures.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"
#include "studio/gpuname.h"
#include "studio/project.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace Studio;

namespace {

// Records the project's signals, and the changes its two list models receive,
// in the order they arrive.
class SignalLog : public QObject
{
public:
    // Starts recording at construction, so a test creates it after its setup. The log is also the
    // context object of the connections, so they end when it is destroyed. Lambdas receive the
    // signals, which is why the class needs no Q_OBJECT.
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
            // The lambda keeps its own QString copy, because a structured binding cannot be
            // captured in C++17.
            const QString label = QString::fromLatin1(name);
            connect(&project, signal, this, [this, label] { names.append(label); });
        }
        // Both models append to the same list, so an entry tells the kind of change and its place
        // in the order, but not which model it came from.
        for (QAbstractItemModel* model : {project.layerModelObject(), project.clipModelObject()}) {
            connect(model, &QAbstractItemModel::dataChanged, this, [this] { modelChanges.append("data"); });
            connect(model, &QAbstractItemModel::rowsInserted, this, [this] { modelChanges.append("insert"); });
            connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { modelChanges.append("remove"); });
            connect(model, &QAbstractItemModel::modelReset, this, [this] { modelChanges.append("reset"); });
        }
    }
    QStringList names;
    QStringList modelChanges;
};

// A snapshot held by value, so later edits to the session do not alter it. The playhead is not
// part of it and has to be compared separately.
struct State {
    QJsonObject document;
    QString selectedId;
    QStringList selectedIds;
    QString composition;
    int undo = 0;
    int redo = 0;
    int revision = 0;
    bool dirty = false;
    // A member added to State must be added here as well, or a difference in it would go
    // unnoticed.
    bool operator==(const State& other) const
    {
        return document == other.document && selectedId == other.selectedId && selectedIds == other.selectedIds
               && composition == other.composition && undo == other.undo && redo == other.redo
               && revision == other.revision && dirty == other.dirty;
    }
};

// The values follow the order in which State declares its members. The stack sizes are cast
// because braces do not allow narrowing to int. Only the depth of the undo and redo stacks is
// kept, not their contents.
State capture(const Project& p)
{
    const EditSession& s = p.editSession();
    return {s.document(),      s.selectedId(), s.selectedIds(), s.currentComposition(), int(s.undoStack().size()),
            int(s.redoStack().size()), s.revision(), s.isDirty()};
}

// A document with two text clips on the caption track, selected.
void prepare(Project& p)
{
    EditSession& s = p.editSession();
    // A QVERIFY that fails here leaves only this helper; the calling test still goes on, with the
    // failure recorded.
    QVERIFY(fixtures::addClips(p, {fixtures::textClip(p, "一", 0, 30), fixtures::textClip(p, "二", 40, 30)}));
    // The clip ids are read back from the composition, since the selection below needs them.
    const QJsonArray clips = s.composition().value("clips").toArray();
    s.change([&] {
        s.setSelection(clips.at(0).toObject().value("id").toString(), {clips.at(1).toObject().value("id").toString()});
    }, EditSession::Check::Trusted);
    // A frame other than 0 and other than the 40 used by the refused edits, so both a reset
    // playhead and a moved one would show.
    s.setFrame(12);
}

// One way into the transaction that the validator refuses: by commitEdit, by
// editClip of one clip, or by a direct change of the canvas.
using Refusal = std::function<void(Project&)>;

} // namespace
// Lets a test table carry a Refusal in a column. The macro specialises a template of the global
// namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(Refusal)

class TestProject : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> project;

private Q_SLOTS:
    void initTestCase() { fixtures::setIdentity(); }
    // Qt Test calls init and cleanup around each data row too, so one row's edits cannot reach the
    // next.
    void init() { project = fixtures::newProject(); }
    void cleanup() { project.reset(); }

    void constructionDefaults()
    {
        Project& p = *project;
        QCOMPARE(p.editSession().document(), defaultDocument());
        QCOMPARE(p.currentCompositionId(), QString("main"));
        QCOMPARE(p.gpuNameText(), QString("GPU を確認中"));
        QVERIFY(!p.canUndo());
        QVERIFY(!p.projectFiles().recoveryId().isEmpty());
        // Of the three timers checked here, only autosave runs from the start; the other two have
        // their interval set but stay idle. The intervals are in milliseconds, so autosave comes
        // every 30 seconds.
        QVERIFY(p.projectFiles().autosaveTimer().isActive());
        QCOMPARE(p.projectFiles().autosaveTimer().interval(), 30000);
        QVERIFY(!p.transport().tickTimer().isActive());
        QCOMPARE(p.transport().tickTimer().interval(), 10);
        QCOMPARE(p.exportJobs().statusTimer().interval(), 200);
        QVERIFY(!p.exportJobs().statusTimer().isActive());
        const auto& labels = p.workspacePreferences().labels();
        // The exact count means that adding or removing a labelled key needs a change here too.
        QCOMPARE(labels.size(), size_t(53));
        QCOMPARE(labels.at("Space"), QString("再生・停止／画面移動"));
        QCOMPARE(labels.at("Ctrl+9"), QString("操作キー Ctrl+9"));
        QCOMPARE(labels.begin()->first, QString(","));
    }

    // Observers never see a refused edit: no change signal, no model change, one
    // message, and the state as it was.
    void refusedEditIsNeverSeen_data()
    {
        QTest::addColumn<Refusal>("refuse");
        QTest::addColumn<QString>("message");
        for (const validatefixtures::Fixture& f :
             validatefixtures::rootFixtures() + validatefixtures::compositionFixtures()) {
            // Fixtures without an error are valid documents, which commitEdit would have no reason
            // to refuse.
            if (f.error.isEmpty())
                continue;
            // The row's function runs long after this loop has ended, so it captures a copy of the
            // document and not a reference to the fixture.
            const QJsonObject document = f.document;
            QTest::newRow(("commitEdit: " + f.name).constData()) << Refusal([document](Project& p) {
                EditSession& s = p.editSession();
                // The edit changes the undo stack, document, selection, playhead and change mark
                // before it is refused, so the rollback has to restore each of them.
                QVERIFY(!s.commitEdit([&] {
                    s.pushUndo();
                    s.setDocument(document);
                    s.setSelection({});
                    s.setPlayhead(40);
                    s.markChanged();
                }));
            }) << f.error;
        }
        const QList<std::pair<QByteArray, QJsonObject>> patches{
            {"opacity", QJsonObject{{"params", QJsonObject{{"opacity", 1.5}}}}},
            {"track", QJsonObject{{"track", 7}}},
            {"colour", QJsonObject{{"color", "#12"}}},
        };
        // Paired with patches by index: both lists need the same length and order.
        const QStringList messages{"パラメーターの範囲外: opacity", "クリップの時間またはトラックが不正です",
                                   "クリップの色が不正です"};
        for (qsizetype i = 0; i < patches.size(); ++i) {
            const QJsonObject patch = patches.at(i).second;
            QTest::newRow(("editClip: " + patches.at(i).first).constData()) << Refusal([patch](Project& p) {
                EditSession& s = p.editSession();
                s.editClip(s.selectedId(), [&](QJsonObject& clip) {
                    // Each key of the patch replaces the clip's whole value. In the opacity row,
                    // params is left holding nothing but the opacity of 1.5.
                    for (auto it = patch.begin(); it != patch.end(); ++it)
                        clip[it.key()] = it.value();
                }, true);
            }) << messages.at(i);
        }
        // The two configure rows each spoil one argument: the width is 1921 here, and the last
        // argument is 0 in the next row. Both expect the same message.
        QTest::newRow("configure: odd width") << Refusal([](Project& p) { p.configure(1921, 1080, 30, 1); })
                                              << "解像度またはフレームレートが不正です";
        QTest::newRow("configure: no rate") << Refusal([](Project& p) { p.configure(1920, 1080, 30, 0); })
                                            << "解像度またはフレームレートが不正です";
    }
    void refusedEditIsNeverSeen()
    {
        QFETCH(Refusal, refuse);
        QFETCH(QString, message);
        Project& p = *project;
        prepare(p);
        const State before = capture(p);
        const int frame = p.playheadFrame();

        // Created after prepare, whose own edits would otherwise be in the log.
        SignalLog log(p);
        refuse(p);
        // The whole list is compared, so a second message or a stray change signal fails the test
        // as well.
        QCOMPARE(log.names, QStringList{"messageChanged"});
        QVERIFY(log.modelChanges.isEmpty());
        QCOMPARE(p.messageText(), message);
        QVERIFY(capture(p) == before);
        QCOMPARE(p.playheadFrame(), frame);
    }

    void keptEditEmitsEachSignalOnce()
    {
        Project& p = *project;
        prepare(p);
        SignalLog log(p);
        const QString id = p.selectedIdText();
        // Only the text changes, yet the selection and frame signals are expected too, once each
        // and in this order. No message may come with a kept edit.
        p.editSession().editClip(id, [](QJsonObject& clip) { clip["text"] = "三"; }, true);
        QCOMPARE(log.names, (QStringList{"changed", "selectionChanged", "frameChanged"}));
        QCOMPARE(log.modelChanges, (QStringList{"data", "data"}));  // one layer row, one clip row
        QCOMPARE(fixtures::clipById(p.editSession(), id).value("text").toString(), QString("三"));
    }

    void newProjectIsUndoable()
    {
        Project& p = *project;
        QVERIFY(fixtures::addClips(p, {fixtures::textClip(p, "一", 0, 30)}));
        // Both values are taken before the call, because a new project must get another recovery
        // id and raise the generation by exactly one.
        const QString oldRecovery = p.projectFiles().recoveryId();
        const int generation = p.editSession().documentGeneration();
        SignalLog log(p);
        p.newProject();
        QCOMPARE(log.names, (QStringList{"changed", "selectionChanged", "frameChanged"}));
        QCOMPARE(p.editSession().document(), defaultDocument());
        // The new document counts as unchanged even though the step back to the old one can still
        // be undone.
        QVERIFY(!p.isDirty());
        QVERIFY(p.filePathText().isEmpty());
        QCOMPARE(p.editSession().documentGeneration(), generation + 1);
        QVERIFY(p.projectFiles().recoveryId() != oldRecovery);
        p.undo();
        QCOMPARE(p.clips().size(), 1);
        QVERIFY(p.filePathText().isEmpty());
    }

    void gpuName()
    {
        Project& p = *project;
        QSignalSpy spy(&p, &Project::gpuChanged);
        // Three calls, one signal: neither the empty name nor the repeated one counts as a change.
        p.setGpuName({});
        p.setGpuName("llvmpipe");
        p.setGpuName("llvmpipe");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(p.gpuNameText(), QString("llvmpipe"));

        using platform::GraphicsAdapter;
        // With no adapters, or only ones whose third member is true, the placeholder text is
        // returned. Otherwise the largest number wins: 8 beats 4, and the 16 is passed over
        // because of its flag. On a tie the later entry wins, and a lone 0 is still accepted.
        QCOMPARE(pickGpuName({}), QString("GPU を確認中"));
        QCOMPARE(pickGpuName({{"soft", 0, true}}), QString("GPU を確認中"));
        QCOMPARE(pickGpuName({{"a", 4, false}, {"b", 4, false}}), QString("b"));
        QCOMPARE(pickGpuName({{"a", 8, false}, {"b", 4, false}, {"c", 16, true}}), QString("a"));
        QCOMPARE(pickGpuName({{"zero", 0, false}}), QString("zero"));
    }

    void newProjectRegistersAssetsAndMattesAnew()
    {
        // The test needs to look into the media store, so it builds its own project around a
        // shared one and leaves the fixture's project alone.
        auto store = std::make_shared<MediaStore>();
        Project p(store);
        // No asset in the document has this id, so the entry must be gone once the store is filled
        // from the document again.
        store->setPath("stale", "/tmp/stale");
        fixtures::setDocumentKey(p.editSession(), "assets",
                                 QJsonArray{QJsonObject{{"id", "a"}, {"path", "/media/a.mp4"}}});
        fixtures::setDocumentKey(p.editSession(), "mattes",
                                 QJsonArray{QJsonObject{{"id", "m"}, {"path", "/media/m.mp4"}}});
        // undo of a new project registers the document it brings back
        p.newProject();
        QVERIFY(store->path("a").isEmpty());
        p.undo();
        QCOMPARE(store->path("a"), QString("/media/a.mp4"));
        // Mattes share the store with assets under a prefixed key, so matte "m" is found as
        // "matte:m".
        QCOMPARE(store->path("matte:m"), QString("/media/m.mp4"));
        QVERIFY(store->path("stale").isEmpty());
    }

    // A render layer's times at a frame: its range, its clip-local time and a
    // nested composition's own frame, at the document's 30 frames a second.
    void layerTime_data()
    {
        QTest::addColumn<QJsonObject>("layer");
        QTest::addColumn<double>("frame");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<double>("localFrame");
        QTest::addColumn<double>("localSeconds");
        QTest::addColumn<double>("childFrame");

        // At frame 12 the layer is 2 frames in. The offset of 5 makes the local frame 7, but
        // leaves the child frame alone: 2 + 1 second × 30 = 32. The range runs from 10 up to but
        // not including 30.
        const QJsonObject offset{{"type", "composition"}, {"start", 10}, {"duration", 20},
                                 {"animationOffset", 5}, {"sourceIn", 1}};
        QTest::newRow("inside, keys shifted by the offset") << offset << 12.0 << true << 7.0 << 7.0 / 30 << 32.0;
        QTest::newRow("last frame") << offset << 29.0 << true << 24.0 << 24.0 / 30 << 49.0;
        QTest::newRow("end is outside") << offset << 30.0 << false << 25.0 << 25.0 / 30 << 50.0;
        // The source starts at 0.51 × 30 = frame 15.3. At frame 8 the local frame is -2 and the
        // child frame 13.3, while the local seconds stop at 0.
        const QJsonObject plain{{"type", "composition"}, {"start", 10}, {"duration", 20}, {"sourceIn", 0.51}};
        QTest::newRow("before the start, local seconds hold at 0") << plain << 8.0 << false << -2.0 << 0.0 << 13.3;
        QTest::newRow("between source frames, not snapped") << plain << 10.0 << true << 0.0 << 0.0 << 15.3;
        // Unsnapped, this would be 20 - 0.00000003, which is further from 20 than the tolerance of
        // 1e-9 used in the check.
        const QJsonObject hair{{"type", "composition"}, {"start", 0}, {"duration", 5}, {"sourceIn", 2.0 / 3 - 1e-9}};
        QTest::newRow("a hair below a whole source frame snaps to it") << hair << 0.0 << true << 0.0 << 0.0 << 20.0;
        QTest::newRow("no timing is never shown") << QJsonObject{{"type", "shape"}} << 0.0 << false << 0.0 << 0.0
                                                  << 0.0;
    }
    void layerTime()
    {
        QFETCH(QJsonObject, layer);
        QFETCH(double, frame);
        QFETCH(bool, shown);
        QFETCH(double, localFrame);
        QFETCH(double, localSeconds);
        QFETCH(double, childFrame);

        const QVariantMap time = project->layerTime(layer.toVariantMap(), frame);
        QCOMPARE(time.value("shown").toBool(), shown);
        QCOMPARE(time.value("localFrame").toDouble(), localFrame);
        QCOMPARE(time.value("localSeconds").toDouble(), localSeconds);
        QVERIFY2(std::abs(time.value("childFrame").toDouble() - childFrame) < 1e-9,
                 qPrintable(QString::number(time.value("childFrame").toDouble(), 'g', 17)));
        // The tolerance above would let a value just beside a whole frame pass. This asks for an
        // exactly whole number where one is expected, and for a fraction elsewhere.
        const bool snapped = time.value("childFrame").toDouble() == std::floor(time.value("childFrame").toDouble());
        QCOMPARE(snapped, childFrame == std::floor(childFrame));
    }

    // The seconds of a time curve being edited, at clip frames around its points.
    void timeRemapSeconds_data()
    {
        QTest::addColumn<QVariantList>("points");
        QTest::addColumn<double>("frame");
        QTest::addColumn<double>("seconds");

        // Frame 5 is halfway from 1.0 to 3.0 and gives 2.0; frame 20 is halfway from 3.0 down to
        // 2.0 and gives 2.5. Outside the points the nearest end value holds, and an empty curve
        // gives 0.
        const QVariantList curve{QVariantMap{{"frame", 0}, {"seconds", 1.0}},
                                 QVariantMap{{"frame", 10}, {"seconds", 3.0}},
                                 QVariantMap{{"frame", 30}, {"seconds", 2.0}}};
        QTest::newRow("before the first point holds it") << curve << -5.0 << 1.0;
        QTest::newRow("on a point") << curve << 10.0 << 3.0;
        QTest::newRow("between points, linear") << curve << 5.0 << 2.0;
        QTest::newRow("falling piece") << curve << 20.0 << 2.5;
        QTest::newRow("after the last point holds it") << curve << 45.0 << 2.0;
        QTest::newRow("no points") << QVariantList{} << 5.0 << 0.0;
    }
    void timeRemapSeconds()
    {
        QFETCH(QVariantList, points);
        QFETCH(double, frame);
        QFETCH(double, seconds);
        QCOMPARE(project->timeRemapSeconds(points, frame), seconds);
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestProject)
#include "tst_project.moc"
