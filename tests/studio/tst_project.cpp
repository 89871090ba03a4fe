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

#include <functional>
#include <memory>

using namespace Studio;

namespace {

// Records the project's signals, and the changes its two list models receive,
// in the order they arrive.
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

struct State {
    QJsonObject document;
    QString selectedId;
    QStringList selectedIds;
    QString composition;
    int undo = 0;
    int redo = 0;
    int revision = 0;
    bool dirty = false;
    bool operator==(const State& other) const
    {
        return document == other.document && selectedId == other.selectedId && selectedIds == other.selectedIds
               && composition == other.composition && undo == other.undo && redo == other.redo
               && revision == other.revision && dirty == other.dirty;
    }
};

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
    QVERIFY(fixtures::addClips(p, {fixtures::textClip(p, "一", 0, 30), fixtures::textClip(p, "二", 40, 30)}));
    const QJsonArray clips = s.composition().value("clips").toArray();
    s.change([&] {
        s.setSelection(clips.at(0).toObject().value("id").toString(), {clips.at(1).toObject().value("id").toString()});
    }, EditSession::Check::Trusted);
    s.setFrame(12);
}

// One way into the transaction that the validator refuses: by commitEdit, by
// editClip of one clip, or by a direct change of the canvas.
using Refusal = std::function<void(Project&)>;

} // namespace
Q_DECLARE_METATYPE(Refusal)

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
        QCOMPARE(p.editSession().document(), defaultDocument());
        QCOMPARE(p.currentCompositionId(), QString("main"));
        QCOMPARE(p.gpuNameText(), QString("GPU を確認中"));
        QVERIFY(!p.canUndo());
        QVERIFY(!p.projectFiles().recoveryId().isEmpty());
        QVERIFY(p.projectFiles().autosaveTimer().isActive());
        QCOMPARE(p.projectFiles().autosaveTimer().interval(), 30000);
        QVERIFY(!p.transport().tickTimer().isActive());
        QCOMPARE(p.transport().tickTimer().interval(), 10);
        QCOMPARE(p.exportJobs().statusTimer().interval(), 200);
        QVERIFY(!p.exportJobs().statusTimer().isActive());
        const auto& labels = p.workspacePreferences().labels();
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
            if (f.error.isEmpty())
                continue;
            const QJsonObject document = f.document;
            QTest::newRow(("commitEdit: " + f.name).constData()) << Refusal([document](Project& p) {
                EditSession& s = p.editSession();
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
        const QStringList messages{"パラメーターの範囲外: opacity", "クリップの時間またはトラックが不正です",
                                   "クリップの色が不正です"};
        for (qsizetype i = 0; i < patches.size(); ++i) {
            const QJsonObject patch = patches.at(i).second;
            QTest::newRow(("editClip: " + patches.at(i).first).constData()) << Refusal([patch](Project& p) {
                EditSession& s = p.editSession();
                s.editClip(s.selectedId(), [&](QJsonObject& clip) {
                    for (auto it = patch.begin(); it != patch.end(); ++it)
                        clip[it.key()] = it.value();
                }, true);
            }) << messages.at(i);
        }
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

        SignalLog log(p);
        refuse(p);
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
        p.editSession().editClip(id, [](QJsonObject& clip) { clip["text"] = "三"; }, true);
        QCOMPARE(log.names, (QStringList{"changed", "selectionChanged", "frameChanged"}));
        QCOMPARE(log.modelChanges, (QStringList{"data", "data"}));  // one layer row, one clip row
        QCOMPARE(fixtures::clipById(p.editSession(), id).value("text").toString(), QString("三"));
    }

    void newProjectIsUndoable()
    {
        Project& p = *project;
        QVERIFY(fixtures::addClips(p, {fixtures::textClip(p, "一", 0, 30)}));
        const QString oldRecovery = p.projectFiles().recoveryId();
        const int generation = p.editSession().documentGeneration();
        SignalLog log(p);
        p.newProject();
        QCOMPARE(log.names, (QStringList{"changed", "selectionChanged", "frameChanged"}));
        QCOMPARE(p.editSession().document(), defaultDocument());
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
        p.setGpuName({});
        p.setGpuName("llvmpipe");
        p.setGpuName("llvmpipe");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(p.gpuNameText(), QString("llvmpipe"));

        using platform::GraphicsAdapter;
        QCOMPARE(pickGpuName({}), QString("GPU を確認中"));
        QCOMPARE(pickGpuName({{"soft", 0, true}}), QString("GPU を確認中"));
        QCOMPARE(pickGpuName({{"a", 4, false}, {"b", 4, false}}), QString("b"));
        QCOMPARE(pickGpuName({{"a", 8, false}, {"b", 4, false}, {"c", 16, true}}), QString("a"));
        QCOMPARE(pickGpuName({{"zero", 0, false}}), QString("zero"));
    }

    void newProjectRegistersAssetsAndMattesAnew()
    {
        auto store = std::make_shared<MediaStore>();
        Project p(store);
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
        QCOMPARE(store->path("matte:m"), QString("/media/m.mp4"));
        QVERIFY(store->path("stale").isEmpty());
    }
};

QTEST_MAIN(TestProject)
#include "tst_project.moc"
