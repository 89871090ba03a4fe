// Proxies made by the real ffmpeg: their size, key frames and sound, the
// result applied only to the source it was made from, undo, and the choice
// between an asset's file and its proxy.
#include "tasks/taskfixtures.h"

#include "document/cliptime.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"
#include "tasks/mediatasks.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using taskfixtures::SearchPath;
using taskfixtures::Variable;

namespace {

// Reads the asset from the session's current document on each call, so a call after an edit, undo
// or load sees the new state, while an object kept from an earlier call does not change.
QJsonObject assetOf(Project& project, const QString& id)
{
    return assetById(project.editSession().document(), id);
}

// Takes the first asset, so it suits projects that imported one file. With no assets, value(0)
// gives an invalid variant and the result is an empty string rather than a crash.
QString onlyAssetId(Project& project)
{
    return project.assets().value(0).toMap().value("id").toString();
}

// "width,height" of the first video stream.
QString videoSize(const QString& file)
{
    return taskfixtures::ffprobe({"-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                                  "csv=p=0", file});
}

} // namespace

// The source videos are made once in initTestCase and shared by the tests below. A test that needs
// to alter a source must first copy it into a temporary folder of its own, as
// changedSourcesAreNotApplied does, or later tests would see a different file.
class ProxiesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the other slots, and a failure here keeps them from running. The
    // lambda returns whether ffmpeg made the file, so a broken encoder shows up here and not as a
    // puzzling proxy result.
    void initTestCase()
    {
        QVERIFY(media.isValid());
        const auto video = [&](const QString& name, const QString& size, bool sound, const QString& codec) {
            // One second at 30 frames a second gives 30 frames, the number proxySizes later counts
            // in the proxy.
            QStringList arguments{"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30:duration=1"};
            // Sound is a second lavfi input, so it has to be added before the output options that
            // follow. Without it the file has no audio stream at all, which the silent rows of
            // proxySizes depend on.
            if (sound)
                arguments << "-f" << "lavfi" << "-i" << "sine=frequency=300:duration=1" << "-c:a" << "aac";
            // A key frame interval of 30 lets a whole one-second source get by with a single key
            // frame. The proxy's key frames are then the work of the proxy job and not carried
            // over from the source.
            arguments << "-c:v" << codec << "-pix_fmt" << "yuv420p" << "-g" << "30" << media.filePath(name);
            return taskfixtures::makeMedia(arguments);
        };
        QVERIFY(video("hd.mp4", "1920x1080", true, "libx264"));
        QVERIFY(video("small.mp4", "640x360", false, "libx264"));
        // The odd width needs ffv1 in Matroska, because libx264 refuses an odd width with yuv420p.
        QVERIFY(video("odd.mkv", "641x360", false, "ffv1"));
        QVERIFY(video("portrait.mp4", "1080x1920", false, "libx264"));
        QVERIFY(video("other.mp4", "320x180", true, "libx264"));
    }

    // A proxy is at most 960 wide, narrower sources keep their width, and both sides come out
    // even. Portrait 1080×1920 becomes 960 wide and 1920 × 960 / 1080 = 1706.7 high, for which the
    // nearest even number is 1706. For 641×360 the width drops to 640, and the height of 359.4
    // goes to 360.
    void proxySizes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("sound");
        QTest::newRow("1920×1080") << "hd.mp4" << "960,540" << true;
        QTest::newRow("640×360 kept") << "small.mp4" << "640,360" << false;
        QTest::newRow("641 wide") << "odd.mkv" << "640,360" << false;
        QTest::newRow("portrait: the width only") << "portrait.mp4" << "960,1706" << false;
    }
    void proxySizes()
    {
        QFETCH(QString, file);
        QFETCH(QString, size);
        QFETCH(bool, sound);
        auto project = fixtures::newProject();
        project->importFiles({media.filePath(file)});
        const QString id = onlyAssetId(*project);
        // The switch starts off, so finding it on after the job proves that the finished proxy
        // turned it on.
        QVERIFY(!project->proxiesEnabled());
        QVERIFY(project->createProxy(id));
        QVERIFY(project->mediaBusy());
        QCOMPARE(project->mediaStatusText(), QString("プロキシを作成しています（最大960px）"));
        // The macro keeps the event loop running while it waits. The end of the ffmpeg process is
        // delivered through that loop, so a plain sleep here would leave the project busy.
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->messageText(), QString("プロキシを作成し、軽量プレビューに切り替えました"));

        const QJsonObject asset = assetOf(*project, id);
        const QString proxy = asset.value("proxyPath").toString();
        QVERIFY(proxy.startsWith(workflowFolder() + "/proxies/") && proxy.endsWith(".mkv"));
        QVERIFY(!QFileInfo::exists(proxy + ".log"));
        const QFileInfo source(media.filePath(file));
        // Size and modification time, in milliseconds, tie the proxy to the exact source it was
        // made from. effectivePath shows that a mismatch in either one brings the source back.
        QCOMPARE(asset.value("proxySourceSize").toInteger(), source.size());
        QCOMPARE(asset.value("proxySourceTime").toInteger(), source.lastModified().toMSecsSinceEpoch());
        QCOMPARE(asset.value("path").toString(), source.absoluteFilePath()); // the source stays the asset's file
        QVERIFY(project->proxiesEnabled());
        // The media store, which serves the frames, has moved to the proxy although the asset's
        // own path still names the source.
        QCOMPARE(project->mediaStore()->path(id), proxy);

        QCOMPARE(videoSize(proxy), size);
        QCOMPARE(taskfixtures::ffprobe({"-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of",
                                        "csv=p=0", proxy}),
                 QString("mpeg4"));
        // For a silent source ffprobe lists no audio stream, so the expected text is empty. A
        // proxy with an added silent track would fail here.
        QCOMPARE(taskfixtures::ffprobe({"-select_streams", "a", "-show_entries", "stream=codec_name", "-of",
                                        "csv=p=0", proxy}),
                 sound ? QString("pcm_s16le") : QString());
        // ffprobe prints one line per frame, 1 for a key frame and 0 otherwise. Thirty lines of 1
        // mean that a seek can decode its frame without starting from an earlier one.
        const QStringList keys = taskfixtures::ffprobe({"-select_streams", "v:0", "-show_entries", "frame=key_frame",
                                                        "-of", "csv=p=0", proxy})
                                     .split('\n');
        QCOMPARE(keys.size(), 30);
        QCOMPARE(keys, QStringList(30, "1"));
    }

    void undoRemovesTheFieldsNotTheSwitch()
    {
        auto project = fixtures::newProject();
        project->importFiles({media.filePath("small.mp4")});
        const QString id = onlyAssetId(*project);
        // Counted after the import, so the difference of one below belongs to the proxy alone: its
        // three fields arrive as a single undo step.
        const int undoSteps = int(project->editSession().undoStack().size());
        QVERIFY(project->createProxy(id));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(int(project->editSession().undoStack().size()), undoSteps + 1);
        const QString proxy = assetOf(*project, id).value("proxyPath").toString();
        QCOMPARE(project->mediaStore()->path(id), proxy);

        project->undo();
        for (const char* key : {"proxyPath", "proxySourceSize", "proxySourceTime"})
            QVERIFY2(!assetOf(*project, id).contains(key), key);
        // The switch is not part of what undo restores. The store goes back to the source because
        // the asset has no proxyPath left, not because proxies were turned off.
        QVERIFY(project->proxiesEnabled());
        QCOMPARE(project->mediaStore()->path(id), media.filePath("small.mp4"));
        QVERIFY(QFileInfo::exists(proxy)); // the file stays where it is
        project->redo();
        // Redo brings back just the fields, so this works only because undo left the file on disk
        // and the source is unchanged.
        QCOMPARE(project->mediaStore()->path(id), proxy);
    }

    // A second run writes to a new name instead of over the first file. The first proxy has to
    // survive, since an earlier state of the document still names it.
    void twoRunsTheNewerIsUsed()
    {
        auto project = fixtures::newProject();
        project->importFiles({media.filePath("small.mp4")});
        const QString id = onlyAssetId(*project);
        QVERIFY(project->createProxy(id));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        const QString first = assetOf(*project, id).value("proxyPath").toString();
        QVERIFY(project->createProxy(id));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        const QString second = assetOf(*project, id).value("proxyPath").toString();
        QVERIFY(first != second);
        QVERIFY(QFileInfo::exists(first) && QFileInfo::exists(second));
        QCOMPARE(project->mediaStore()->path(id), second);
    }

    void changedSourcesAreNotApplied_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("relinked") << "relink";
        QTest::newRow("grown by a byte") << "size";
        QTest::newRow("touched by 1 ms") << "time";
        QTest::newRow("another project loaded") << "load";
    }
    // The job is held at a gate while the source or project changes under it, then let go.
    // Whatever it produces must then not reach the document. The source is a private copy because
    // two of the rows modify the file.
    void changedSourcesAreNotApplied()
    {
        QFETCH(QString, change);
        QTemporaryDir run;
        const QString source = run.filePath("source.mp4");
        QVERIFY(QFile::copy(media.filePath("small.mp4"), source));
        auto project = fixtures::newProject();
        project->importFiles({source});
        const QString id = onlyAssetId(*project);
        const QString file = run.filePath("other.vstudio");
        // Saved before the job starts, so the "load" row has a project to load that holds the same
        // asset without a proxy.
        QVERIFY(project->save(file));

        SearchPath path(taskfixtures::standInBin());
        Variable real("FFMPEG_STANDIN_REAL", "1");
        Variable gate("FFMPEG_STANDIN_AWAIT", run.filePath("go"));
        QVERIFY(project->createProxy(id));
        QVERIFY(project->mediaBusy());
        if (change == "relink") {
            QVERIFY(project->replaceAssetFile(id, media.filePath("other.mp4")));
        } else if (change == "size") {
            QFile grow(source);
            QVERIFY(grow.open(QIODevice::Append));
            // One byte at the end leaves the video playable, so the change can be noticed by
            // comparing the file's details but not by a failure to decode.
            grow.write("x", 1);
        } else if (change == "time") {
            QFile touch(source);
            QVERIFY(touch.open(QIODevice::ReadWrite));
            const QDateTime modified = QFileInfo(source).lastModified();
            // The size stays the same, so the time is the one thing that can give this change
            // away. A comparison in whole seconds would usually miss a single millisecond.
            QVERIFY(touch.setFileTime(modified.addMSecs(1), QFileDevice::FileModificationTime));
        } else {
            QVERIFY(project->load(file));
        }
        // Written after the change, so the job cannot finish first. Moving this up would turn the
        // test into a race.
        QVERIFY(fixtures::writeAll(run.filePath("go"), "1"));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        // Loading a project cancels the running job, hence the "stopped" status. In the other rows
        // the job runs to its end and the result is then turned down with a message.
        if (change == "load") {
            QCOMPARE(project->mediaStatusText(), QString("処理を中止しました"));
        } else {
            QCOMPARE(project->mediaStatusText(), QString("素材の処理が完了しました"));
            QCOMPARE(project->messageText(), QString("プロジェクトが変わったため生成結果は適用していません"));
        }
        // The id is looked up again because the "load" row has replaced the document.
        QVERIFY(!assetOf(*project, onlyAssetId(*project)).contains("proxyPath"));
        QVERIFY(!project->proxiesEnabled());
    }

    void refusals()
    {
        auto project = fixtures::newProject();
        project->importFiles({media.filePath("other.mp4")});
        const QString id = onlyAssetId(*project);
        QVERIFY(!project->createProxy("nobody"));
        QCOMPARE(project->messageText(), QString("プロキシを作る動画が見つかりません"));

        QTemporaryDir gate;
        SearchPath path(taskfixtures::standInBin());
        // The gate file is not written in this test, so the first job is still running when the
        // second request comes and ends through the cancel.
        Variable wait("FFMPEG_STANDIN_AWAIT", gate.filePath("go"));
        QVERIFY(project->createProxy(id));
        QVERIFY(!project->createProxy(id));
        QCOMPARE(project->messageText(), QString("素材の処理が終わるまでお待ちください"));
        // The refused request speaks through the message alone; the status still describes the job
        // in progress.
        QCOMPARE(project->mediaStatusText(), QString("プロキシを作成しています（最大960px）"));
        project->cancelMediaTask();
        QVERIFY(!project->mediaBusy());
    }

    void effectivePath_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("proxy");
        QTest::newRow("on and valid") << true << "" << true;
        QTest::newRow("off") << false << "" << false;
        QTest::newRow("proxy file gone") << true << "noproxy" << false;
        QTest::newRow("source gone") << true << "nosource" << false;
        QTest::newRow("other size") << true << "size" << false;
        QTest::newRow("other time") << true << "time" << false;
        QTest::newRow("size missing") << true << "nosize" << false;
        QTest::newRow("no proxyPath") << true << "nopath" << false;
    }
    // The proxy is chosen when the switch is on, both files exist and the recorded size and time
    // equal the source's. If one condition fails the answer is the source path, even in the
    // "source gone" row where nothing is there to open.
    void effectivePath()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, change);
        QFETCH(bool, proxy);
        QTemporaryDir files;
        const QString source = files.filePath("a.mp4");
        const QString proxyFile = files.filePath("a.mkv");
        // Plain text will do, since the choice rests on file details and not on the content. The
        // source is 6 bytes long, so the "size" row records 7.
        QVERIFY(fixtures::writeAll(source, "source"));
        QVERIFY(fixtures::writeAll(proxyFile, "proxy"));
        const QFileInfo info(source);
        QJsonObject asset{{"id", "a"}, {"type", "video"}, {"path", source}, {"proxyPath", proxyFile},
                          {"proxySourceSize", info.size()},
                          {"proxySourceTime", info.lastModified().toMSecsSinceEpoch()}};
        if (change == "noproxy")
            QFile::remove(proxyFile);
        else if (change == "nosource")
            QFile::remove(source);
        else if (change == "size")
            asset["proxySourceSize"] = info.size() + 1;
        else if (change == "time")
            asset["proxySourceTime"] = info.lastModified().toMSecsSinceEpoch() - 1;
        else if (change == "nosize")
            asset.remove("proxySourceSize");
        else if (change == "nopath")
            asset.remove("proxyPath");
        auto project = fixtures::newProject();
        project->setProxyEnabled(enabled);
        QCOMPARE(project->tasks().effectiveMediaPath(asset), proxy ? proxyFile : source);
    }

    void aSourceOverwrittenPlaysAgain()
    {
        QTemporaryDir run;
        const QString source = run.filePath("source.mp4");
        QVERIFY(QFile::copy(media.filePath("small.mp4"), source));
        auto project = fixtures::newProject();
        project->importFiles({source});
        const QString id = onlyAssetId(*project);
        QVERIFY(project->createProxy(id));
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 60000);
        QCOMPARE(project->mediaStore()->path(id), assetOf(*project, id).value("proxyPath").toString());
        // QFile::copy does not overwrite, so the old file has to go first.
        QVERIFY(QFile::remove(source));
        QVERIFY(QFile::copy(media.filePath("other.mp4"), source));
        // createProxy left the switch on. Turning it off and on again makes the project choose the
        // path anew, and it now finds that the recorded details no longer fit the source.
        project->setProxyEnabled(false);
        project->setProxyEnabled(true);
        QCOMPARE(project->mediaStore()->path(id), source);
        const QImage frame = project->mediaStore()->frame(id, 0, 4096);
        // The old source and its proxy are both 640×360, so 320×180 proves the picture comes from
        // the new file and not from a frame kept earlier. The limit of 4096 is large enough not to
        // shrink it.
        QCOMPARE(frame.size(), QSize(320, 180));
    }

private:
    // Removed together with the test object, which main keeps until the last test has run.
    QTemporaryDir media;
};

// The application object comes first because the tests need its event loop to follow their
// processes. The exit code is the result of qExec, which is zero when no test failed.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    fixtures::setIdentity();
    ProxiesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_proxies.moc"
