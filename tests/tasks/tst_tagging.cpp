// Object tagging through the stand-in runtime: the stored records, the queue
// and its chain of completions, results that no longer apply, and tags
// surviving undo and redo of earlier edits.
#include "tasks/taskfixtures.h"

#include "common/sessionfixture.h"
#include "project/projectfixtures.h"
#include "tasks/mediatasks.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using taskfixtures::standInRuntime;
using taskfixtures::Variable;

namespace {

QJsonArray tagsOf(const EditSession& session, const QString& assetId)
{
    return assetById(session.document(), assetId).value("tags").toArray();
}

} // namespace

class TaggingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(media.isValid());
        for (const char* name : {"one.mp4", "two.mp4", "three.mp4"}) {
            QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=1", "-c:v",
                                             "libx264", "-pix_fmt", "yuv420p", media.filePath(name)}));
        }
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "sine=duration=1", media.filePath("tone.wav")}));
    }

    void init()
    {
        log = media.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QTest::currentDataTag() + ".runs");
    }

    void tagsAreStoredWithoutAnUndoStep()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QStringList ids = importAll(*project);
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable record("RUNTIME_STANDIN_RECORD", log);
        const int undo = session.undoStack().size();
        const int revision = session.revision();
        QVERIFY(project->analyzeAssetContent(ids.at(0)));
        QCOMPARE(project->mediaStatusText(), "「" + assetById(session.document(), ids.at(0))["name"].toString()
                                                 + "」に映っている物を調べています");
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), QString("映っている物：人物"));
        QCOMPARE(tagsOf(session, ids.at(0)),
                 QJsonArray({QJsonObject{{"classId", 0}, {"label", "人物"}, {"count", 1}, {"times", QJsonArray{1.5}}}}));
        QCOMPARE(session.undoStack().size(), undo);
        QVERIFY(session.revision() > revision);
        QVERIFY(session.isDirty());

        const QList<QJsonObject> runs = fixtures::jsonLines(log);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().value("isolated").toInt(), 1);
        const QJsonArray argv = runs.first().value("argv").toArray();
        QCOMPARE(argv.at(0).toString(), standInRuntime() + "/tags.py");
        QCOMPARE(argv.at(1).toString(), QString("--request"));
        QVERIFY(argv.at(2).toString().endsWith("-tags.json"));
        QVERIFY(!QFileInfo::exists(argv.at(2).toString()));
        const QJsonObject request = runs.first().value("request").toObject();
        QCOMPARE(QStringList(request.keys()), QStringList({"duration", "ffmpeg", "height", "input", "width"}));
        QCOMPARE(request.value("input").toString(), media.filePath("one.mp4"));
        QCOMPARE(request.value("width").toInt(), 64);

        // A second run replaces the first's records.
        Variable tags("RUNTIME_STANDIN_TAGS", R"({"tags": [{"classId": 16, "count": 2, "times": [0.2, 0.8]}]})");
        QVERIFY(project->analyzeAssetContent(ids.at(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), QString("映っている物：犬"));
        QCOMPARE(tagsOf(session, ids.at(0)).size(), 1);
        QCOMPARE(tagsOf(session, ids.at(0)).at(0)["label"].toString(), QString("犬"));
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stored");
        QTest::newRow("nothing recognised") << R"({"tags": [{"classId": 99}]})" << "物は見つかりませんでした" << true;
        QTest::newRow("no result line") << "none" << "映っている物を調べられませんでした" << false;
        QTest::newRow("the script fails") << "fail" << "処理に失敗しました：the detector broke" << false;
    }
    void outcomes()
    {
        QFETCH(QString, play);
        QFETCH(QString, message);
        QFETCH(bool, stored);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QStringList ids = importAll(*project);
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable tags("RUNTIME_STANDIN_TAGS", play);
        QVERIFY(project->analyzeAssetContent(ids.at(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.message(), message);
        QCOMPARE(assetById(session.document(), ids.at(0)).contains("tags"), stored);
    }

    void refusals()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QStringList ids = importAll(*project);
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        QVERIFY(!project->analyzeAssetContent(ids.at(3)));
        QCOMPARE(session.message(), QString("映っている物を調べられるのは動画の素材です"));
        QVERIFY(!project->analyzeAssetContent("missing"));
        QCOMPARE(session.message(), QString("映っている物を調べられるのは動画の素材です"));
        // A runtime without the model.
        QTemporaryDir folder;
        QDir().mkpath(folder.filePath("bin"));
        QVERIFY(QFile::link("/usr/bin/python3", folder.filePath("bin/python3")));
        QVERIFY(QFile::copy(standInRuntime() + "/tags.py", folder.filePath("tags.py")));
        Variable other("STUDIO_TRACKING_RUNTIME", folder.path());
        QVERIFY(!project->analyzeAssetContent(ids.at(0)));
        QCOMPARE(session.message(), QString("解析エンジンがありません。完全な配布パッケージを使用してください"));
        QVERIFY(!project->mediaBusy());
    }

    void analyzeAllChains()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QStringList ids = importAll(*project);
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable record("RUNTIME_STANDIN_RECORD", log);
        QCOMPARE(project->analyzeAllAssets(), 3);
        QVERIFY(project->mediaBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!tagsOf(session, ids.at(2)).isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(fixtures::jsonLines(log).size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fixtures::jsonLines(log).at(i).value("request").toObject().value("input").toString(),
                     assetById(session.document(), ids.at(i))["path"].toString());
        QVERIFY(project->tasks().tagQueue().isEmpty());
        session.clearMessage();
        QCOMPARE(project->analyzeAllAssets(), 0);
        QCOMPARE(session.message(), QString("調べる動画はありません（すべて調べ済みです）"));
    }

    void queuedWhileBusy()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QStringList ids = importAll(*project);
        QTemporaryDir run;
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable record("RUNTIME_STANDIN_RECORD", log);
        Variable gate("RUNTIME_STANDIN_AWAIT", run.filePath("go"));
        QVERIFY(project->analyzeAssetContent(ids.at(0)));
        QVERIFY(project->analyzeAssetContent(ids.at(1)));
        QCOMPARE(session.message(), QString("ほかの処理が終わったら調べます"));
        // Twice while busy: every untagged video queued twice.
        QCOMPARE(project->analyzeAllAssets(), 3);
        QCOMPARE(project->analyzeAllAssets(), 3);
        QCOMPARE(project->tasks().tagQueue().size(), 7);
        QVERIFY(fixtures::writeAll(run.filePath("go"), "go"));
        QTRY_VERIFY_WITH_TIMEOUT(project->tasks().tagQueue().isEmpty() && !project->mediaBusy(), 60000);
        QCOMPARE(fixtures::jsonLines(log).size(), 8);
    }

    void staleResultsStoreNothing_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another project") << "new";
        QTest::newRow("a relink") << "relink";
    }
    void staleResultsStoreNothing()
    {
        QFETCH(QString, meanwhile);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QStringList ids = importAll(*project);
        QTemporaryDir run;
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        Variable gate("RUNTIME_STANDIN_AWAIT", run.filePath("go"));
        QVERIFY(project->analyzeAssetContent(ids.at(0)));
        QVERIFY(project->analyzeAssetContent(ids.at(1)));
        if (meanwhile == "new") {
            project->newProject();
        } else {
            QVERIFY(project->tasks().replaceAssetFile(ids.at(0), media.filePath("three.mp4")));
        }
        session.clearMessage();
        const QJsonObject document = session.document();
        QVERIFY(fixtures::writeAll(run.filePath("go"), "go"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(session.document(), document);
        QCOMPARE(session.message(), QString());
        QCOMPARE(project->tasks().tagQueue(), QStringList({ids.at(1)}));
    }

    void tagsSurviveUndoAndRedo()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        const QStringList ids = importAll(*project);
        // An earlier edit with its undo step.
        const QString name = session.document().value("name").toString();
        QVERIFY(session.commitEdit([&] {
            session.pushUndo();
            session.editDocument()["name"] = "編集後";
            session.markChanged();
        }));
        Variable runtime("STUDIO_TRACKING_RUNTIME", standInRuntime());
        QVERIFY(project->analyzeAssetContent(ids.at(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        const QJsonArray tags = tagsOf(session, ids.at(0));
        QCOMPARE(tags.size(), 1);
        project->undo();
        QCOMPARE(session.document().value("name").toString(), name);
        QCOMPARE(tagsOf(session, ids.at(0)), tags);
        project->redo();
        QCOMPARE(session.document().value("name").toString(), QString("編集後"));
        QCOMPARE(tagsOf(session, ids.at(0)), tags);
    }

private:
    // The three videos and the tone, imported; their ids in that order.
    QStringList importAll(Project& project)
    {
        QStringList ids;
        for (const char* name : {"one.mp4", "two.mp4", "three.mp4", "tone.wav"}) {
            project.importFiles({media.filePath(name)});
            ids << taskfixtures::assetIdOf(project.editSession(), media.filePath(name));
        }
        return ids;
    }

    QTemporaryDir media;
    QString log;
};

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    TaggingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tagging.moc"
