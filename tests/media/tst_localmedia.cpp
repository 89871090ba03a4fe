#include "common/sessionfixture.h"
#include "media/localmedia.h"
#include "platform/drives.h"
#include "project/projectfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <memory>

using Studio::LocalMedia;
namespace platform = Studio::platform;

namespace {

const QString kBatch = QStringLiteral(
    "ネットワーク・外付けの素材を作業フォルダにコピーしています。終わると自動でコピーに切り替わります（その間も編集できます）");

// Occupies Qt's thread pool, so that a copy task waits in its queue until released.
class PoolBlocker
{
public:
    PoolBlocker()
    {
        previous = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { gate.acquire(); });
    }
    ~PoolBlocker()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(previous);
    }
    PoolBlocker(const PoolBlocker&) = delete;
    PoolBlocker& operator=(const PoolBlocker&) = delete;
    void release()
    {
        if (!released.exchange(true))
            gate.release();
    }

private:
    QSemaphore gate;
    std::atomic_bool released{false};
    int previous = 1;
};

} // namespace

class TestLocalMedia : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString remote; // files below count as on a network drive
    int counter = 0;

    std::unique_ptr<Studio::Project> project;
    std::unique_ptr<LocalMedia> media;
    QString work;
    QStringList messages;
    QStringList statuses;

    QString remoteFile(const QString& name, const QByteArray& content)
    {
        const QString path = remote + QString("/%1-").arg(counter) + name;
        return fixtures::writeAll(path, content) ? path : QString();
    }

    // A large remote file that reads fast (it is sparse) but takes a while to copy.
    QString bigRemoteFile(const QString& name)
    {
        const QString path = remoteFile(name, "x");
        QFile file(path);
        return file.resize(qint64(256) << 20) ? path : QString();
    }

    // Waits, without running the event loop, until the copy task has written
    // into its ".part" file: the copy is under way.
    static bool waitForPart(const QString& part)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (QFileInfo(part).size() > 0)
                return true;
            QThread::usleep(100);
        }
        return false;
    }

    // The project with one asset per file, and a local media service copying into a fresh folder.
    void start(const QStringList& files)
    {
        project = fixtures::newProject();
        QJsonArray assets;
        for (int i = 0; i < files.size(); ++i)
            assets.append(QJsonObject{{"id", QString("a%1").arg(i)}, {"type", "video"}, {"path", files.at(i)}});
        fixtures::setDocumentKey(project->editSession(), "assets", assets);
        media = std::make_unique<LocalMedia>(&project->editSession(), &project->projectFiles());
        work = dir.filePath(QString("work%1").arg(counter));
        QVERIFY(media->setFolder(work));
        messages.clear();
        statuses.clear();
        connect(project.get(), &Studio::Project::messageChanged, this, [this] { messages << project->messageText(); });
        connect(media.get(), &LocalMedia::changed, this, [this] {
            if (!media->status().isEmpty() && (statuses.isEmpty() || statuses.constLast() != media->status()))
                statuses << media->status();
        });
    }

    QString assetPath(int index) const
    {
        return project->editSession().document().value("assets").toArray().at(index).toObject().value("path").toString();
    }

    void enqueueAll(int count)
    {
        for (int i = 0; i < count; ++i)
            media->enqueue(QString("a%1").arg(i), assetPath(i));
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void driveClasses_data();
    void driveClasses();
    void systemVolumeOfATemporaryFolder();
    void shouldCopy_data();
    void shouldCopy();
    void threeFilesInOneBatch();
    void firstFailure();
    void lastFailureGivesNoSummary();
    void cancelDuringACopy();
    void modeOffCancels();
    void existingCopies();
    void noRoom();
    void workFolderCannotBeMade();
    void workFolderCannotBeWritten();
    void emptyFileIsCopied();
    void setFolder();
    void usage();
    void formatByteSize_data();
    void formatByteSize();
    void modeSetting();
    void destructionWaitsForTheCopy();
    void cancelMidCopy();
};

void TestLocalMedia::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    remote = dir.filePath("share");
    QVERIFY(QDir().mkpath(remote));
    const QString share = remote;
    platform::setVolumeFactsQuery([share](const QString& path) {
        if (QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(share + '/'))
            return platform::VolumeFacts{true, "cifs", false};
        return platform::systemVolumeFacts(path);
    });
}

void TestLocalMedia::init()
{
    ++counter;
    QSettings().clear();
    // Plenty of room unless a test says otherwise.
    platform::setAvailableBytesQuery([](const QString&) { return qint64(1) << 40; });
}

void TestLocalMedia::cleanup()
{
    media.reset();
    project.reset();
}

void TestLocalMedia::driveClasses_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<bool>("remote");
    for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph", "davfs",
                             "iso9660", "udf"})
        QTest::addRow("%s", type) << QByteArray(type) << false << true;
    for (const char* type : {"ext4", "xfs", "btrfs", "tmpfs", "overlay", "vfat", "fuse", "ntfs3", ""})
        QTest::addRow("local %s", type) << QByteArray(type) << false << false;
    QTest::newRow("a removable ext4 stick") << QByteArray("ext4") << true << true;
    QTest::newRow("a removable vfat card") << QByteArray("vfat") << true << true;
}

void TestLocalMedia::driveClasses()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, removable);
    QFETCH(bool, remote);
    QCOMPARE(platform::isRemoteVolume(type, removable), remote);
}

void TestLocalMedia::systemVolumeOfATemporaryFolder()
{
    const platform::VolumeFacts facts = platform::systemVolumeFacts(dir.path());
    QVERIFY(facts.known);
    QVERIFY(!facts.fileSystemType.isEmpty());
    // A folder about to be made is asked about through the folder it will be made in.
    const platform::VolumeFacts future = platform::systemVolumeFacts(dir.filePath("not/yet/there"));
    QCOMPARE(future.fileSystemType, facts.fileSystemType);
    QVERIFY(platform::systemAvailableBytes(dir.path()) > 0);
    QVERIFY(platform::isRemotePath(remote + "/x.mp4"));
}

void TestLocalMedia::shouldCopy_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("copied");
    QTest::newRow("remote: a remote file") << "remote" << "remote" << true;
    QTest::newRow("remote: a local file") << "remote" << "local" << false;
    QTest::newRow("all: a local file") << "all" << "local" << true;
    QTest::newRow("off: a remote file") << "off" << "remote" << false;
    QTest::newRow("remote: a missing file") << "remote" << "missing" << false;
    QTest::newRow("remote: no path") << "remote" << "empty" << false;
    QTest::newRow("all: a folder") << "all" << "folder" << false;
    QTest::newRow("all: already a copy") << "all" << "inside" << false;
    QTest::newRow("all: a folder whose name starts like the work folder's") << "all" << "sibling" << true;
}

void TestLocalMedia::shouldCopy()
{
    QFETCH(QString, mode);
    QFETCH(QString, kind);
    QFETCH(bool, copied);
    start({});
    media->setMode(mode);
    QString path;
    if (kind == "remote")
        path = remoteFile("clip.mp4", "x");
    else if (kind == "local")
        path = dir.filePath("local.mp4");
    else if (kind == "missing")
        path = remote + "/gone.mp4";
    else if (kind == "folder")
        path = dir.path();
    else if (kind == "inside")
        path = work + "/0123456789ab-clip.mp4";
    else if (kind == "sibling")
        path = work + "x/clip.mp4";
    if (kind == "local" || kind == "inside" || kind == "sibling") {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(fixtures::writeAll(path, "x"));
    }
    QCOMPARE(media->shouldCopy(path), copied);
}

// Three files imported together: the status is formed as each copy starts.
void TestLocalMedia::threeFilesInOneBatch()
{
    const QStringList files{remoteFile("one.mp4", "1111"), remoteFile("two.mp4", "22"), remoteFile("three.mov", "333")};
    start(files);
    const QString first = assetPath(0);
    enqueueAll(3);
    QVERIFY(media->busy());
    // A second request for an asset whose copy waits or runs is ignored.
    media->enqueue("a0", first);
    media->enqueue("a2", assetPath(2));
    QTRY_VERIFY(!media->busy());

    QCOMPARE(statuses, (QStringList{"素材をコピー中 1/1：" + QFileInfo(files.at(0)).fileName(),
                                    "素材をコピー中 2/3：" + QFileInfo(files.at(1)).fileName(),
                                    "素材をコピー中 3/3：" + QFileInfo(files.at(2)).fileName()}));
    QCOMPARE(messages, (QStringList{kBatch, "3個の素材を作業フォルダにコピーし、コピーを使うように切り替えました"}));
    QCOMPARE(media->status(), QString());
    QCOMPARE(media->progress(), 0.0);
    QCOMPARE(assetPath(0), media->copyPath(first));
    QVERIFY(assetPath(0).startsWith(work + "/"));
    QCOMPARE(fixtures::readAll(assetPath(0)), QByteArray("1111"));
    QCOMPARE(project->editSession().document().value("assets").toArray().at(0).toObject().value("sourcePath").toString(),
             first);
    QVERIFY(QDir(work).entryList({"*.part"}, QDir::Files).isEmpty());
    QVERIFY(QRegularExpression("^[0-9a-f]{12}-" + QRegularExpression::escape(QFileInfo(first).fileName()) + "$")
                .match(QFileInfo(assetPath(0)).fileName())
                .hasMatch());
}

void TestLocalMedia::firstFailure()
{
    const QStringList files{remoteFile("one.mp4", "1"), remoteFile("two.mp4", "2"), remoteFile("three.mp4", "3")};
    start(files);
    const QString first = assetPath(0);
    // A folder where the first copy's ".part" file must go.
    QVERIFY(QDir().mkpath(media->copyPath(first) + ".part"));
    enqueueAll(3);
    QTRY_VERIFY(!media->busy());

    QCOMPARE(statuses, (QStringList{"素材をコピー中 1/1：" + QFileInfo(files.at(0)).fileName(),
                                    "素材をコピー中 1/3：" + QFileInfo(files.at(1)).fileName(),
                                    "素材をコピー中 2/3：" + QFileInfo(files.at(2)).fileName()}));
    QCOMPARE(messages.size(), 3);
    QVERIFY(messages.at(1).startsWith("「" + QFileInfo(first).fileName()
                                      + "」をコピーできなかったため、元の場所のまま使います。作業フォルダに書き込めません："));
    QCOMPARE(messages.at(2), QString("2個の素材を作業フォルダにコピーし、コピーを使うように切り替えました"));
    QCOMPARE(assetPath(0), first);
    QVERIFY(assetPath(1).startsWith(work));
}

void TestLocalMedia::lastFailureGivesNoSummary()
{
    start({remoteFile("one.mp4", "1"), remoteFile("two.mp4", "2")});
    QVERIFY(QDir().mkpath(media->copyPath(assetPath(1)) + ".part"));
    enqueueAll(2);
    QTRY_VERIFY(!media->busy());
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0), kBatch);
    QVERIFY(messages.at(1).contains("をコピーできなかったため"));
    QVERIFY(assetPath(0).startsWith(work));
}

// Cancelled before its task began: the task still opens and removes its ".part" file.
void TestLocalMedia::cancelDuringACopy()
{
    start({remoteFile("one.mp4", QByteArray(4096, 'x')), remoteFile("two.mp4", "2")});
    const QString first = assetPath(0);
    {
        PoolBlocker blocker;
        enqueueAll(2);
        QVERIFY(media->busy());
        QCOMPARE(media->status(), "素材をコピー中 1/1：" + QFileInfo(first).fileName());
        QSignalSpy spy(media.get(), &LocalMedia::changed);
        media->cancel();
        // The running copy ends through its own report.
        QVERIFY(media->busy());
        blocker.release();
        QTRY_VERIFY(!media->busy());
    }
    QCOMPARE(messages, QStringList{kBatch});
    QCOMPARE(media->status(), QString());
    QCOMPARE(assetPath(0), first);
    QCOMPARE(assetPath(1), remote + QString("/%1-two.mp4").arg(counter));
    QVERIFY(!QFileInfo::exists(media->copyPath(first) + ".part"));
    QVERIFY(!QFileInfo::exists(media->copyPath(first)));
}

void TestLocalMedia::modeOffCancels()
{
    start({remoteFile("one.mp4", "1"), remoteFile("two.mp4", "2")});
    {
        PoolBlocker blocker;
        enqueueAll(2);
        QSignalSpy spy(media.get(), &LocalMedia::changed);
        media->setMode("remote");
        QCOMPARE(spy.count(), 0);
        media->setMode("off");
        QCOMPARE(spy.count(), 1);
        blocker.release();
        QTRY_VERIFY(!media->busy());
    }
    QCOMPARE(messages, QStringList{kBatch});
    QCOMPARE(assetPath(0), remote + QString("/%1-one.mp4").arg(counter));
    QCOMPARE(assetPath(1), remote + QString("/%1-two.mp4").arg(counter));
    QCOMPARE(QSettings().value("media/copyMode").toString(), QString("off"));
}

void TestLocalMedia::existingCopies()
{
    start({remoteFile("same.mp4", "abcd"), remoteFile("other.mp4", "abcd")});
    const QString same = assetPath(0);
    const QString other = assetPath(1);
    QVERIFY(QDir().mkpath(work));
    QVERIFY(fixtures::writeAll(media->copyPath(same), "ABCD"));
    QVERIFY(fixtures::writeAll(media->copyPath(other), "stale copy of another size"));

    // An equal-size copy switches at once: no message, no count, no copy.
    media->enqueue("a0", same);
    QVERIFY(!media->busy());
    QCOMPARE(assetPath(0), media->copyPath(same));
    QCOMPARE(fixtures::readAll(assetPath(0)), QByteArray("ABCD"));
    QVERIFY(messages.isEmpty());

    // One of another size is copied again and replaced.
    media->enqueue("a1", other);
    QTRY_VERIFY(!media->busy());
    QCOMPARE(fixtures::readAll(media->copyPath(other)), QByteArray("abcd"));
    QCOMPARE(assetPath(1), media->copyPath(other));
    QCOMPARE(messages.constLast(), QString("1個の素材を作業フォルダにコピーし、コピーを使うように切り替えました"));

    // A changed file gets a copy of a new name.
    QTest::qWait(20);
    QVERIFY(fixtures::writeAll(same, "abcde"));
    QVERIFY(media->copyPath(same) != assetPath(0));
}

void TestLocalMedia::noRoom()
{
    start({remoteFile("big.mp4", QByteArray(2048, 'x'))});
    platform::setAvailableBytesQuery([](const QString&) { return qint64(1073741824) + 1000; });
    enqueueAll(1);
    QTRY_VERIFY(!media->busy());
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1), "「" + QFileInfo(assetPath(0)).fileName()
                                 + "」をコピーできなかったため、元の場所のまま使います。作業フォルダの空きが足りません（必要 1.0 GB、空き 1.0 GB）");
    QVERIFY(!QFileInfo::exists(media->copyPath(assetPath(0)) + ".part"));
}

void TestLocalMedia::workFolderCannotBeMade()
{
    start({remoteFile("one.mp4", "1")});
    // The chosen folder became a file since.
    QVERIFY(QDir(work).removeRecursively());
    QVERIFY(fixtures::writeAll(work, "in the way"));
    enqueueAll(1);
    QTRY_VERIFY(!media->busy());
    QCOMPARE(messages.constLast(), "「" + QFileInfo(assetPath(0)).fileName()
                                       + "」をコピーできなかったため、元の場所のまま使います。作業フォルダを作れません");
}

void TestLocalMedia::workFolderCannotBeWritten()
{
    start({remoteFile("one.mp4", "1")});
    QVERIFY(QDir().mkpath(media->copyPath(assetPath(0)) + ".part"));
    enqueueAll(1);
    QTRY_VERIFY(!media->busy());
    QVERIFY(messages.constLast().contains("」をコピーできなかったため、元の場所のまま使います。作業フォルダに書き込めません："));
    // The folder in the way is not ours to remove.
    QVERIFY(QFileInfo(media->copyPath(assetPath(0)) + ".part").isDir());
}

void TestLocalMedia::emptyFileIsCopied()
{
    start({remoteFile("empty.wav", QByteArray())});
    QSignalSpy spy(media.get(), &LocalMedia::changed);
    QList<double> progress;
    connect(media.get(), &LocalMedia::changed, this, [&] { progress << media->progress(); });
    enqueueAll(1);
    QTRY_VERIFY(!media->busy());
    QVERIFY(QFileInfo(assetPath(0)).isFile());
    QCOMPARE(QFileInfo(assetPath(0)).size(), 0);
    for (double value : std::as_const(progress))
        QCOMPARE(value, 0.0);
}

void TestLocalMedia::setFolder()
{
    start({});
    const QString chosen = dir.filePath("chosen folder");
    QVERIFY(media->setFolder(QUrl::fromLocalFile(chosen).toString()));
    QCOMPARE(media->folder(), chosen);
    QCOMPARE(QSettings().value("media/folder").toString(), chosen);
    QCOMPARE(messages.constLast(), "作業フォルダを「" + chosen + "」にしました。これから取り込む素材のコピーに使います");
    QVERIFY(QFileInfo(chosen).isDir());
    QVERIFY(QDir(chosen).isEmpty());

    // The default folder, by name or by an empty text, removes the setting.
    QVERIFY(media->setFolder(media->defaultFolder()));
    QVERIFY(!QSettings().contains("media/folder"));
    QCOMPARE(media->folder(), media->defaultFolder());
    QVERIFY(media->setFolder(chosen + "/../chosen folder/."));
    QCOMPARE(media->folder(), chosen);
    QVERIFY(media->setFolder("   "));
    QVERIFY(!QSettings().contains("media/folder"));
    QCOMPARE(media->defaultFolder(),
             QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/media"));

    // Refusals keep the folder as it was.
    QVERIFY(!media->setFolder(remote + "/work"));
    QCOMPARE(messages.constLast(),
             QString("ネットワークドライブや外付けのドライブは作業フォルダにできません。このPCのドライブを選んでください"));
    QVERIFY(fixtures::writeAll(dir.filePath("a file"), "x"));
    QVERIFY(!media->setFolder(dir.filePath("a file/work")));
    QCOMPARE(messages.constLast(), "作業フォルダを作れません：" + dir.filePath("a file/work"));
    // Not even root may make files in /proc.
    QVERIFY(!media->setFolder("/proc"));
    QCOMPARE(messages.constLast(), QString("作業フォルダに書き込めません：/proc"));
    QCOMPARE(media->folder(), media->defaultFolder());
}

void TestLocalMedia::usage()
{
    start({});
    QCOMPARE(media->usage(), QString("まだありません"));
    QVERIFY(QDir(work).removeRecursively());
    QCOMPARE(media->usage(), QString("まだありません"));
    QVERIFY(QDir().mkpath(work + "/sub"));
    QVERIFY(fixtures::writeAll(work + "/0123456789ab-clip.mp4", QByteArray(1536, 'x')));
    QVERIFY(fixtures::writeAll(work + "/0123456789ab-next.mp4.part", QByteArray(5000, 'x')));
    QVERIFY(fixtures::writeAll(work + "/sub/deeper.mp4", QByteArray(9000, 'x')));
    QCOMPARE(media->usage(), QString("1 KB（1個）"));
}

void TestLocalMedia::formatByteSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-5) << "0 KB";
    QTest::newRow("zero") << qint64(0) << "0 KB";
    QTest::newRow("1536") << qint64(1536) << "1 KB";
    QTest::newRow("below 1 MiB") << qint64(1048575) << "1023 KB";
    QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
    QTest::newRow("1.25 MiB") << qint64(1310720) << "1.3 MB";
    QTest::newRow("below 1 GiB") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("1 GiB") << qint64(1073741824) << "1.0 GB";
    QTest::newRow("2.5 GiB") << qint64(2684354560) << "2.5 GB";
}

void TestLocalMedia::formatByteSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(Studio::formatByteSize(bytes), text);
}

void TestLocalMedia::modeSetting()
{
    QSettings().setValue("media/copyMode", "sometimes");
    start({});
    QCOMPARE(media->mode(), QString("remote"));
    QSignalSpy spy(media.get(), &LocalMedia::changed);
    media->setMode("everything");
    QCOMPARE(spy.count(), 0);
    media->setMode("all");
    QCOMPARE(spy.count(), 1);
    LocalMedia again(&project->editSession(), &project->projectFiles());
    QCOMPARE(again.mode(), QString("all"));
}

void TestLocalMedia::destructionWaitsForTheCopy()
{
    start({bigRemoteFile("big.mov")});
    const QString copy = media->copyPath(assetPath(0));
    enqueueAll(1);
    QVERIFY(waitForPart(copy + ".part"));
    media.reset();
    // Cancelled, the task removed its ".part" file before the object went.
    QVERIFY(!QFileInfo::exists(copy + ".part"));
    QVERIFY(!QFileInfo::exists(copy));
}

void TestLocalMedia::cancelMidCopy()
{
    start({bigRemoteFile("big.mov")});
    const QString source = assetPath(0);
    const QString copy = media->copyPath(source);
    enqueueAll(1);
    QVERIFY(waitForPart(copy + ".part"));
    media->cancel();
    QTRY_VERIFY(!media->busy());
    QVERIFY(!QFileInfo::exists(copy + ".part"));
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(messages, QStringList{kBatch});
    QCOMPARE(assetPath(0), source);
}

QTEST_GUILESS_MAIN(TestLocalMedia)
#include "tst_localmedia.moc"
