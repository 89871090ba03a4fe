// Missing media, relinking an asset to another file without losing its uses,
// the source monitor's file, and a source range placed on a free track.
#include "tasks/taskfixtures.h"

#include "common/sessionfixture.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

// The tests reach the relinking code in two ways: by importing generated files, or by writing
// assets straight into the document when they need a path without a file or details that no import
// would give.
class RelinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The lengths are chosen around the 15 seconds of source that relinkNeedsTheUsedRange puts to
    // use: 14.9 falls three frames short, 14.98 less than one. The 20-second files are long enough
    // for the clips here, so a refusal of one of them is about type or sound.
    void initTestCase()
    {
        QVERIFY(media.isValid());
        const auto video = [&](const QString& name, const QString& seconds, bool sound) {
            QStringList arguments{"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=" + seconds};
            // The tone is as long as the picture, and -shortest ends the file with the shorter
            // stream, so encoder padding does not stretch it.
            if (sound)
                arguments << "-f" << "lavfi" << "-i" << "sine=duration=" + seconds << "-c:a" << "aac" << "-shortest";
            arguments << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << media.filePath(name);
            return taskfixtures::makeMedia(arguments);
        };
        QVERIFY(video("long.mp4", "20", true));
        QVERIFY(video("short.mp4", "14.9", true));
        QVERIFY(video("enough.mp4", "14.98", true));
        QVERIFY(video("silent.mp4", "20", false));
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "sine=duration=20", media.filePath("tone.wav")}));
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=32x16", "-frames:v", "1",
                                         media.filePath("a.png")}));
        QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "color=c=blue:s=8x8", "-frames:v", "1",
                                         media.filePath("b.png")}));
    }

    void missingAssetsInOrder()
    {
        auto project = fixtures::newProject();
        QJsonObject document = project->editSession().document();
        // Written by hand because three of these four could not come from an import. They cover
        // the ways to be missing: no such file, a folder where a file should be, and no path at
        // all.
        document["assets"] = QJsonArray{
            QJsonObject{{"id", "here"}, {"type", "video"}, {"name", "ある"}, {"path", media.filePath("long.mp4")}},
            QJsonObject{{"id", "gone"}, {"type", "video"}, {"name", "ない"}, {"path", media.filePath("gone.mp4")}},
            QJsonObject{{"id", "folder"}, {"type", "image"}, {"name", "フォルダ"}, {"path", media.path()}},
            QJsonObject{{"id", "pathless"}, {"type", "audio"}, {"name", "場所なし"}},
        };
        fixtures::setDocument(project->editSession(), document);
        const QVariantList missing = project->missingAssets();
        // The asset that exists is left out and the other three keep the document's order. A
        // folder does exist on disk, so a bare test for existence would wrongly pass it.
        QCOMPARE(missing.size(), 3);
        QCOMPARE(missing.at(0).toMap().value("id").toString(), QString("gone"));
        QCOMPARE(missing.at(0).toMap().value("name").toString(), QString("ない"));
        QCOMPARE(missing.at(1).toMap().value("id").toString(), QString("folder"));
        QCOMPARE(missing.at(2).toMap().value("id").toString(), QString("pathless"));
        QCOMPARE(project->assetSourceUrl("here"), QUrl::fromLocalFile(media.filePath("long.mp4")));
        // An asset without a path and an unknown id both give an empty URL, so a caller can test
        // for one thing.
        QCOMPARE(project->assetSourceUrl("pathless"), QUrl());
        QCOMPARE(project->assetSourceUrl("nobody"), QUrl());
    }

    void relinkNeedsTheUsedRange_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("14.9 s is short") << "short.mp4" << false;
        QTest::newRow("14.98 s is within a frame") << "enough.mp4" << true;
        QTest::newRow("as a file: URL") << "url:enough.mp4" << true;
    }
    // A new file must cover the source range that the asset's clips use, with a tolerance of less
    // than a frame. A refusal changes nothing, and an accepted file keeps the asset's id.
    void relinkNeedsTheUsedRange()
    {
        QFETCH(QString, file);
        QFETCH(bool, accepted);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({media.filePath("long.mp4")});
        const QString id = taskfixtures::assetIdOf(session, media.filePath("long.mp4"));
        // The clip reads from 10 s on, and 75 frames at 30 a second with speed 2 use 2.5 × 2 = 5
        // s, so the source is needed up to 15 s. Its place on the timeline, frame 30, plays no
        // part in that.
        QVERIFY(fixtures::addClips(*project, {taskfixtures::clipOf(session, "video", id,
                                                                   {{"start", 30}, {"duration", 75}, {"track", 0},
                                                                    {"sourceIn", 10}, {"speed", 2}})}));
        const QJsonObject before = session.document();
        // The "url:" prefix belongs to this table alone. It is cut off, and the rest is passed as
        // a file: URL, which must end up stored as a plain path.
        const QString target = file.startsWith("url:") ? QUrl::fromLocalFile(media.filePath(file.mid(4))).toString()
                                                       : media.filePath(file);
        QSignalSpy workflow(project.get(), &Project::workflowChanged);
        QCOMPARE(project->replaceAssetFile(id, target), accepted);
        if (!accepted) {
            QCOMPARE(project->messageText(), QString("選択した素材は使用中の区間より短いため再指定できません"));
            QCOMPARE(session.document(), before);
            return;
        }
        QCOMPARE(project->messageText(), QString("素材を再指定しました"));
        QVERIFY(workflow.size() >= 1);
        const QJsonObject asset = assetById(session.document(), id);
        // Without a colon indexOf gives -1, so mid starts at 0 and keeps the whole name; with the
        // prefix it starts right after the colon.
        QCOMPARE(asset.value("path").toString(), media.filePath(file.mid(file.indexOf(':') + 1)));
        QCOMPARE(project->mediaStore()->path(id), media.filePath("enough.mp4"));
        // The clip still names the same asset id. That is how relinking keeps the uses: the asset
        // changes and its clips are left alone.
        QCOMPARE(project->clips().first().toMap().value("assetId").toString(), id);
        project->undo();
        QCOMPARE(assetById(session.document(), id).value("path").toString(), media.filePath("long.mp4"));
        // Undo has to reach the media store as well as the document, or the preview would go on
        // showing the new file.
        QCOMPARE(project->mediaStore()->path(id), media.filePath("long.mp4"));
    }

    // Relinking sorts the fields into three groups. The name and transcript stay, facts about the
    // file such as the width are read anew, and whatever was derived from the old picture, meaning
    // the proxy fields and tags, is dropped.
    void relinkKeepsNameAndTranscript()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        QJsonObject document = session.document();
        const QJsonArray transcript{QJsonObject{{"s", 0.5}, {"e", 1.5}, {"t", "こんにちは"}}};
        // The width of 1920 is wrong for the new file on purpose, so the 64 checked below can come
        // only from probing it. hasAudio is true, which obliges the new file to have sound, and
        // long.mp4 has it.
        document["assets"] = QJsonArray{QJsonObject{
            {"id", "v"}, {"type", "video"}, {"name", "元の名前"}, {"path", media.filePath("gone.mp4")},
            {"duration", 20}, {"hasAudio", true}, {"proxyPath", "/work/proxies/x.mkv"}, {"proxySourceSize", 10},
            {"proxySourceTime", 20}, {"tags", QJsonArray{QJsonObject{{"label", "person"}}}},
            {"transcript", transcript}, {"width", 1920}}};
        fixtures::setDocument(session, document);
        QVERIFY(project->replaceAssetFile("v", media.filePath("long.mp4")));
        const QJsonObject asset = assetById(session.document(), "v");
        QCOMPARE(asset.value("name").toString(), QString("元の名前"));
        QCOMPARE(asset.value("transcript").toArray(), transcript);
        QCOMPARE(asset.value("width").toInt(), 64);
        QCOMPARE(asset.value("duration").toDouble(), 20.0);
        for (const char* key : {"proxyPath", "proxySourceSize", "proxySourceTime", "tags"})
            QVERIFY2(!asset.contains(key), key);
        QVERIFY(project->missingAssets().isEmpty());
    }

    void relinkRefusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("hasAudio");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("video to sound") << "video" << false << "tone.wav" << "元の素材と同じ種類のファイルを選択してください";
        QTest::newRow("video to a still") << "video" << false << "a.png" << "元の素材と同じ種類のファイルを選択してください";
        QTest::newRow("sound lost") << "video" << true << "silent.mp4" << "音声を含む素材を選択してください";
        QTest::newRow("sound not needed") << "video" << false << "silent.mp4" << "素材を再指定しました";
        QTest::newRow("a still to any still") << "image" << false << "b.png" << "素材を再指定しました";
    }
    // The kind of file must match, and sound is demanded just when the asset had it. The table
    // mixes refusals with accepted files so that neither rule can grow too strict unnoticed.
    void relinkRefusals()
    {
        QFETCH(QString, type);
        QFETCH(bool, hasAudio);
        QFETCH(QString, file);
        QFETCH(QString, message);
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        QJsonObject document = session.document();
        // The old path does not exist, so type and sound have to be judged from what the document
        // says about the asset.
        document["assets"] = QJsonArray{QJsonObject{{"id", "x"}, {"type", type}, {"name", "x"},
                                                    {"path", media.filePath("gone")}, {"hasAudio", hasAudio},
                                                    {"duration", type == "image" ? 0 : 20}}};
        fixtures::setDocument(session, document);
        // A still shown far longer than any video: images relink whatever their use.
        QVERIFY(fixtures::addClips(*project, {taskfixtures::clipOf(session, type, "x",
                                                                   {{"start", 0}, {"duration", type == "image" ? 3000 : 300}, {"track", 0}})}));
        // The success message doubles as the mark of an accepted row, so its wording here must
        // match the table exactly.
        const bool done = message == "素材を再指定しました";
        QCOMPARE(project->replaceAssetFile("x", media.filePath(file)), done);
        QCOMPARE(project->messageText(), message);
        QCOMPARE(assetById(session.document(), "x").value("path").toString(),
                 done ? media.filePath(file) : media.filePath("gone"));
    }

    void relinkToNothing()
    {
        auto project = fixtures::newProject();
        project->importFiles({media.filePath("long.mp4")});
        const QString id = taskfixtures::assetIdOf(project->editSession(), media.filePath("long.mp4"));
        QVERIFY(!project->replaceAssetFile(id, media.filePath("nothing.mp4")));
        QVERIFY(!project->messageText().isEmpty()); // the probe's reason
        // An unknown id is refused without a word. Planting a message first makes that visible: it
        // must still be there afterwards.
        project->editSession().notify("before");
        QVERIFY(!project->replaceAssetFile("nobody", media.filePath("long.mp4")));
        QCOMPARE(project->messageText(), QString("before"));
    }

    void imageRangePastTheLongestComposition()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        project->importFiles({media.filePath("a.png")});
        const QString id = taskfixtures::assetIdOf(session, media.filePath("a.png"));
        const QJsonObject before = session.document();
        const auto undo = session.undoStack().size();
        // A still has no end of its own to limit the range, so the limit must come from elsewhere:
        // 1e7 seconds at 30 frames a second would be 300 million frames. The refusal leaves
        // neither a change nor an empty undo step.
        QVERIFY(!project->addAssetRange(id, 0, 1e7));
        QCOMPARE(project->messageText(), QString("素材の開始・終了位置を確認してください"));
        QCOMPARE(session.document(), before);
        QCOMPARE(session.undoStack().size(), undo);
        // The same asset with a sensible range is accepted, 2 s giving 60 frames, so the refusal
        // above was about the length and not about images.
        QVERIFY(project->addAssetRange(id, 0, 2));
        QCOMPARE(project->clips().first().toMap().value("duration").toInt(), 60);
    }

private:
    // Holds the generated files for as long as the test object lives; no test here writes to them,
    // so the order of the tests does not matter.
    QTemporaryDir media;
};

// The test object is created after the application and is destroyed before it, which also clears
// its temporary folder.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    RelinkTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_relink.moc"
