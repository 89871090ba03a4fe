// Preparing the speech runtime folder against the local HTTPS test server:
// resumed, restarted and refused downloads, digests, cancelling, the lock, the
// free-space check, redirects, and the guarded unpacking of the runtime's zip
// and gzip-compressed tar archives.

#include "app/updatefixture.h"
#include "speech/speechruntime.h"
#include "speechfixtures.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

using namespace Studio;

namespace {

// The host under which every file and route of the test server is registered.
const QString kHost = QStringLiteral("127.0.0.1");
// The one message for a failed transfer, whatever the cause: a refused redirect, a missing file, a
// wrong range, too many bytes or a timeout. It promises that another run resumes.
const QString kDownloadFailed = QStringLiteral("ダウンロードできませんでした。もう一度実行すると続きから再開します");
// Given for an archive entry that is refused by its name, link or size, in zip and tar archives
// alike.
const QString kBadEntries = QStringLiteral("展開するファイルの構成が不正です");

// The size is also the seed, so a test gets the same bytes on each run. It follows that two files
// of equal size in one test would have equal contents.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// One call of the progress callback. An empty text means plain byte progress; a text marks the
// start of a stage, see progressCalls().
struct ProgressCall {
    qint64 done;
    qint64 total;
    QString text;
};

// Writes a zip archive whose entry names are stored exactly as given.
QByteArray zipOf(const QJsonArray& entries)
{
    return fixtures::madeArchive("make_zip.py", QJsonDocument(entries));
}

// The default mode is a regular file, 0100000, with permissions 0644. In a zip archive the type
// bits alone make an entry a link, and its data is then the link's target.
QJsonObject entry(const QString& name, const QString& data = QStringLiteral("x"), int mode = 0100644)
{
    return QJsonObject{{"name", name}, {"data", data}, {"mode", mode}};
}

// Writes a gzip-compressed tar archive whose entry names and link targets are
// stored exactly as given (see make_tar.py); truncate cuts the compressed stream.
QByteArray tarOf(const QJsonArray& entries, int truncate = 0)
{
    return fixtures::madeArchive("make_tar.py", QJsonDocument(QJsonObject{{"entries", entries}, {"truncate", truncate}}));
}

// For entries without contents: folders, links and devices. The link stays empty where the type
// has no target.
QJsonObject tarEntry(const QString& name, const QString& type, const QString& link = QString())
{
    return QJsonObject{{"name", name}, {"type", type}, {"link", link}};
}

// Every path under folder, also those that a link names, without following links.
QStringList treeOf(const QString& folder)
{
    QStringList paths;
    // Hidden and System are needed to see everything: without System, Qt leaves out links whose
    // target does not exist, and a stray link could go unnoticed.
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        // The suffix makes a link differ from a plain file of the same name, so a list of expected
        // plain paths also proves that no link was left.
        paths << QDir(folder).relativeFilePath(walk.filePath()) + (walk.fileInfo().isSymLink() ? " (link)" : "");
    }
    // QDirIterator promises no order, so the paths are sorted to be comparable.
    paths.sort();
    return paths;
}

// The mask keeps the setuid, setgid and sticky bits besides the permissions. A path that cannot be
// read gives -1, which equals no mode. Links are followed, so this tells the mode of the target.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

// The tests share one server, started once, while init() gives each test and each data row a
// cleared server and a new folder. A typical test registers bytes with served(), plants files
// under root(), runs prepare() and then inspects the folder and the requests the server saw.
class TestSpeechPreparation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refusedBeforeAnything_data();
    void refusedBeforeAnything();
    void downloadsVerifiesAndWritesTheRecord();
    void keptPartResumed();
    void unusablePartsRestarted_data();
    void unusablePartsRestarted();
    void fullAnswerToARangeRequest();
    void wrongContentRange();
    void oversizeBody();
    void digestMismatch();
    void refusedLocations_data();
    void refusedLocations();
    void stalledTransferTimesOut();
    void cancelAndResume();
    void presentFileReplacedOnlyWhenVerified();
    void lockHeldElsewhere();
    void lockOfADeadProcessTakenOver();
    void freeSpace();
    void craftedEntries_data();
    void craftedEntries();
    void programUnpackedExecutable();
    void damagedArchive();
    void entryLimits();
    void progressCalls();
    void releaseTarballThroughARedirect();
    void hostileTarballs_data();
    void hostileTarballs();
    void dotPrefixedTarball();

private:
    // Returns the message of the failure, or an empty string on success. The defaults mean no
    // recorded progress, no cancelling, a timeout too long to matter, and no extra free space
    // demanded.
    QString prepare(const QList<SpeechRuntimeFile>& files, QList<ProgressCall>* calls = nullptr,
                    std::atomic_bool* cancel = nullptr, int timeoutMs = 120000, qint64 margin = 0);
    // The target is empty for a file that is kept as it is, or names the archive kind and the
    // unpack folder, as in "zip:bin".
    SpeechRuntimeFile served(const QString& name, const QByteArray& bytes, const QString& target = QString());
    // A folder below the temporary one, so a write that escapes it still lands where the test can
    // see it. It does not exist at first: tests that plant something in it create it themselves.
    QString root() const { return dir->filePath("runtime"); }

    fixtures::UpdateServer server;
    std::unique_ptr<QTemporaryDir> dir;
};

void TestSpeechPreparation::initTestCase()
{
    QVERIFY(server.start());
}

void TestSpeechPreparation::init()
{
    // Requests and routes of the previous test must go, since many tests compare the exact number
    // of requests.
    server.clear();
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder with all
    // that is in it.
    dir = std::make_unique<QTemporaryDir>();
}

// The returned record describes the bytes given here. A test can put other bytes at the same
// address later, and the record still asks for the first ones.
SpeechRuntimeFile TestSpeechPreparation::served(const QString& name, const QByteArray& bytes, const QString& target)
{
    server.put(kHost, "/files/" + name, bytes);
    return fixtures::servedFile(name, server.url(kHost, "/files/" + name), bytes, target);
}

QString TestSpeechPreparation::prepare(const QList<SpeechRuntimeFile>& files, QList<ProgressCall>* calls,
                                       std::atomic_bool* cancel, int timeoutMs, qint64 margin)
{
    // Stands in for the caller's flag when none is given; it lives until the worker has ended, as
    // the flag is handed over by reference.
    std::atomic_bool never{false};
    const std::atomic_bool& flag = cancel ? *cancel : never;
    SpeechTransfer transfer;
    // The server's certificate is not issued by a public authority, so the transfer has to be told
    // to trust it or each HTTPS connection would fail.
    transfer.tls.setCaCertificates(server.trustedCertificates());
    transfer.timeoutMs = timeoutMs;
    const QString where = root();
    QString result;
    // A worker thread of its own, as in the program.
    QThread* worker = QThread::create([&] {
        // The lambda captures locals by reference, which holds only because this function waits
        // for the thread before it returns.
        result = prepareSpeechRuntime(
            where, files, flag,
            [calls](qint64 done, qint64 total, const QString& text) {
                if (calls)
                    calls->append({done, total, text});
            },
            margin, transfer);
    });
    worker->start();
    // After the wait the worker has finished, so the result and the recorded calls can be read
    // without a lock.
    worker->wait();
    delete worker;
    return result;
}

// Each fault can be told from the file list or the folder alone. The first rows spoil the record,
// the last ones put a link where a folder or file of the runtime belongs.
void TestSpeechPreparation::refusedBeforeAnything_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no files") << "no files" << "準備するファイルが見つかりません";
    QTest::newRow("size 0") << "size 0" << "ファイルの情報が不正です";
    QTest::newRow("short digest") << "short digest" << "ファイルの情報が不正です";
    QTest::newRow("unsafe name") << "unsafe name" << "ファイルの情報が不正です";
    QTest::newRow("name through a link") << "name link" << "ファイルの情報が不正です";
    QTest::newRow("unsafe unpack folder") << "unsafe folder" << "展開先が不正です";
    QTest::newRow("root a link") << "root link" << "保存先にリンクがあります";
    QTest::newRow("ready record a link") << "ready link" << "保存先にリンクがあります";
    QTest::newRow("lock a link") << "lock link" << "保存先にリンクがあります";
}

// Starts from a valid record and spoils one thing, so the message can only come from that fault.
void TestSpeechPreparation::refusedBeforeAnything()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    SpeechRuntimeFile file = served("model.bin", "model bytes");
    QList<SpeechRuntimeFile> files{file};
    // Made before the faults are set up, as the link cases need a folder to put their links in.
    QDir().mkpath(root());
    if (fault == "no files") {
        files.clear();
    } else if (fault == "size 0") {
        files[0].size = 0;
    } else if (fault == "short digest") {
        // Leaves 63 of the 64 hexadecimal digits of a SHA-256 digest.
        files[0].sha256.chop(1);
    } else if (fault == "unsafe name") {
        files[0].name = "../model.bin";
    } else if (fault == "name link") {
        // The name itself looks harmless; only its folder "models" is a link that leads out of the
        // runtime folder.
        QDir().mkpath(dir->filePath("elsewhere"));
        QFile::link(dir->filePath("elsewhere"), root() + "/models");
        files[0].name = "models/model.bin";
    } else if (fault == "unsafe folder") {
        files[0].target = "zip:../bin";
    } else if (fault == "root link") {
        QDir().mkpath(dir->filePath("real"));
        // The real folder has to go before a link can take its name.
        QDir(root()).removeRecursively();
        QFile::link(dir->filePath("real"), root());
    } else if (fault == "ready link") {
        // The target does not exist, so a check that only asks whether the file exists would miss
        // this link.
        QFile::link(dir->filePath("x.json"), root() + "/ready.json");
    } else if (fault == "lock link") {
        QFile::link(dir->filePath("x.lock"), root() + "/use.lock");
    }
    QCOMPARE(prepare(files), message);
    // Refused before the network is touched, and in the link case nothing was written through the
    // link.
    QVERIFY(server.requests().isEmpty());
    QVERIFY(!QFile::exists(dir->filePath("elsewhere/model.bin")));
}

// The plain path from an empty folder: the part file is renamed away, the bytes match and the
// record is written last.
void TestSpeechPreparation::downloadsVerifiesAndWritesTheRecord()
{
    const QByteArray bytes = randomBytes(300000);
    const QList<SpeechRuntimeFile> files{served("model.bin", bytes)};
    QCOMPARE(prepare(files), QString());
    QCOMPARE(fixtures::readAll(root() + "/model.bin"), bytes);
    QVERIFY(!QFile::exists(root() + "/model.bin.part"));
    // Compared byte for byte: compact JSON with sorted keys. The fingerprint ties the record to
    // this list of files, and there is no program entry because no program was unpacked.
    QCOMPARE(fixtures::readAll(root() + "/ready.json"),
             "{\"files\":\"" + speechRuntimeFingerprint(files).toLatin1() + "\",\"version\":1}");
    QVERIFY(speechRuntimeReady(root(), files));
    QCOMPARE(server.requests().size(), 1);
    // Without a part file the request asks for the whole file, so it carries no range.
    QVERIFY(server.requests().at(0).value("range").isNull());

    // A second preparation verifies what is there and downloads nothing.
    QCOMPARE(prepare(files), QString());
    // Still the one request from before: the file on disk was accepted by its digest.
    QCOMPARE(server.requests().size(), 1);
}

// The first 100000 of 300000 bytes are there already, so the request begins at byte 100000,
// counted from zero.
void TestSpeechPreparation::keptPartResumed()
{
    const QByteArray bytes = randomBytes(300000);
    const QList<SpeechRuntimeFile> files{served("model.bin", bytes)};
    QDir().mkpath(root());
    fixtures::writeAll(root() + "/model.bin.part", bytes.left(100000));
    QCOMPARE(prepare(files), QString());
    // The digest covers the kept bytes and the rest alike.
    QCOMPARE(fixtures::readAll(root() + "/model.bin"), bytes);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().at(0).value("range").toString(), QStringLiteral("bytes=100000-"));
}

// None of these lengths leaves a rest to ask for: 0 has nothing to continue, 300000 would start at
// the end of the file and 300100 beyond it.
void TestSpeechPreparation::unusablePartsRestarted_data()
{
    QTest::addColumn<int>("kept");
    QTest::newRow("empty part") << 0;
    QTest::newRow("part of the whole size") << 300000;
    QTest::newRow("part longer than the file") << 300100;
}

void TestSpeechPreparation::unusablePartsRestarted()
{
    QFETCH(int, kept);
    const QByteArray bytes = randomBytes(300000);
    const QList<SpeechRuntimeFile> files{served("model.bin", bytes)};
    QDir().mkpath(root());
    // The filling differs from the real bytes, so keeping even part of it would fail the digest.
    fixtures::writeAll(root() + "/model.bin.part", QByteArray(kept, 'p'));
    QCOMPARE(prepare(files), QString());
    QCOMPARE(fixtures::readAll(root() + "/model.bin"), bytes);
    QCOMPARE(server.requests().size(), 1);
    // No range in the only request shows that the part was dropped before asking, not after a
    // failed attempt.
    QVERIFY(server.requests().at(0).value("range").isNull());
}

// A server may answer a range request with the whole file. The kept bytes must then be discarded:
// appending would give 400000 bytes instead of 300000.
void TestSpeechPreparation::fullAnswerToARangeRequest()
{
    const QByteArray bytes = randomBytes(300000);
    const QList<SpeechRuntimeFile> files{served("model.bin", bytes)};
    server.route(kHost, "/files/model.bin", {{"ignoreRange", true}});
    QDir().mkpath(root());
    // Kept bytes that differ from the file: only the new bytes may count.
    fixtures::writeAll(root() + "/model.bin.part", QByteArray(100000, 'k'));
    QCOMPARE(prepare(files), QString());
    QCOMPARE(fixtures::readAll(root() + "/model.bin"), bytes);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().at(0).value("range").toString(), QStringLiteral("bytes=100000-"));
}

// The answer starts at byte 99990 though 100000 was asked for. Appending it would repeat 10 bytes
// and shift all that follows, so it is refused.
void TestSpeechPreparation::wrongContentRange()
{
    const QByteArray bytes = randomBytes(300000);
    const QList<SpeechRuntimeFile> files{served("model.bin", bytes)};
    server.route(kHost, "/files/model.bin", {{"contentRange", "bytes 99990-299999/300000"}});
    QDir().mkpath(root());
    fixtures::writeAll(root() + "/model.bin.part", bytes.left(100000));
    QCOMPARE(prepare(files), kDownloadFailed);
    // The part was good before and none of the answer was added, so a later run can still continue
    // from it.
    QCOMPARE(fixtures::readAll(root() + "/model.bin.part"), bytes.left(100000));
    QVERIFY(!QFile::exists(root() + "/model.bin"));
    QVERIFY(!QFile::exists(root() + "/ready.json"));
}

// The server sends 5000 bytes more than the record states. The transfer fails instead of storing
// them.
void TestSpeechPreparation::oversizeBody()
{
    const QByteArray bytes = randomBytes(300000);
    const QList<SpeechRuntimeFile> files{served("model.bin", bytes)};
    server.route(kHost, "/files/model.bin", {{"extra", 5000}});
    QCOMPARE(prepare(files), kDownloadFailed);
    const QByteArray part = fixtures::readAll(root() + "/model.bin.part");
    // How much was written before the refusal depends on timing, so the test only asks that the
    // part is not longer than the file and is a true beginning of it.
    QVERIFY(part.size() <= bytes.size());
    QCOMPARE(part, bytes.left(part.size()));
    QVERIFY(!QFile::exists(root() + "/model.bin"));
}

void TestSpeechPreparation::digestMismatch()
{
    const QByteArray bytes = randomBytes(300000);
    SpeechRuntimeFile file = served("model.bin", bytes);
    // Well formed with 64 digits, so it passes the check of the record and fails only against the
    // downloaded bytes.
    file.sha256 = QString(64, u'a');
    QCOMPARE(prepare({file}), QStringLiteral("ダウンロードしたファイルの確認に失敗しました。もう一度お試しください"));
    // Unlike after a broken transfer the part is deleted: it has its full length and wrong
    // contents, so there is nothing to continue from.
    QVERIFY(!QFile::exists(root() + "/model.bin.part"));
    QVERIFY(!QFile::exists(root() + "/model.bin"));
}

// The request count tells where the refusal happens: 0 when the record's own address is rejected,
// 1 when the server was asked and its answer was not accepted.
void TestSpeechPreparation::refusedLocations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests");
    QTest::newRow("redirect to http") << "redirect" << kDownloadFailed << 1;
    QTest::newRow("http location") << "http" << "ファイルの情報が不正です" << 0;
    // Guards the comparison of the scheme: testing only whether the address begins with "https"
    // would let this one through.
    QTest::newRow("a scheme that begins with https") << "httpsx" << "ファイルの情報が不正です" << 0;
    QTest::newRow("not found") << "404" << kDownloadFailed << 1;
}

void TestSpeechPreparation::refusedLocations()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, requests);
    const QByteArray bytes = randomBytes(1000);
    SpeechRuntimeFile file = served("model.bin", bytes);
    // Same port as the HTTPS server, with only the scheme changed, so the refusal does not depend
    // on an unreachable port.
    const QString plain = QStringLiteral("http://127.0.0.1:%1/files/model.bin").arg(server.port());
    if (kind == "redirect")
        server.route(kHost, "/files/model.bin", {{"status", 302}, {"location", plain}});
    else if (kind == "http")
        file.url = plain;
    else if (kind == "httpsx")
        file.url = QStringLiteral("httpsx://127.0.0.1:%1/files/model.bin").arg(server.port());
    else if (kind == "404")
        file.url = server.url(kHost, "/files/none.bin").toString();
    QCOMPARE(prepare({file}), message);
    QCOMPARE(server.requests().size(), requests);
    QVERIFY(!QFile::exists(root() + "/model.bin"));
}

// The server accepts the request and then sends no more. With the timeout set to 1000 ms the call
// must end well before the 10 s bound, far below the default of 120 s.
void TestSpeechPreparation::stalledTransferTimesOut()
{
    const QList<SpeechRuntimeFile> files{served("model.bin", randomBytes(1000))};
    server.route(kHost, "/files/model.bin", {{"stall", true}});
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(prepare(files, nullptr, nullptr, 1000), kDownloadFailed);
    QVERIFY(clock.elapsed() < 10000);
}

// A second thread sets the flag while the slow transfer runs, and the next run must go on from
// exactly the bytes that were kept.
void TestSpeechPreparation::cancelAndResume()
{
    const QByteArray bytes = randomBytes(1000000);
    const QList<SpeechRuntimeFile> files{served("model.bin", bytes)};
    server.route(kHost, "/files/model.bin", {{"slow", true}});
    std::atomic_bool cancel{false};
    QList<ProgressCall> calls;
    QString result;
    QElapsedTimer clock;
    QThread* canceller = QThread::create([&] {
        // Once some bytes are in, stop.
        QElapsedTimer waited;
        waited.start();
        // A missing file has size 0 here, so the loop also waits for the part file to appear. The
        // 20 s limit keeps a transfer that never starts from hanging the test.
        while (QFileInfo(root() + "/model.bin.part").size() < 100000 && waited.elapsed() < 20000)
            QThread::msleep(5);
        // Started just before the flag is set, so the time measured is the one from cancelling to
        // the return of prepare().
        clock.start();
        cancel = true;
    });
    canceller->start();
    result = prepare(files, &calls, &cancel);
    // Read before waiting for the other thread, so that its ending does not count.
    const qint64 took = clock.elapsed();
    canceller->wait();
    delete canceller;
    QCOMPARE(result, QStringLiteral("中止しました"));
    // Cancelling has to interrupt a running transfer, not wait for it to end. The time is printed
    // when the bound is missed.
    QVERIFY2(took < 400, qPrintable(QString::number(took)));
    const qint64 kept = QFileInfo(root() + "/model.bin.part").size();
    // At least the bytes the canceller waited for, and less than the whole: stopping keeps the
    // part and does not complete the file.
    QVERIFY(kept >= 100000 && kept < bytes.size());
    QVERIFY(!QFile::exists(root() + "/ready.json"));

    // The next run continues where this one stopped.
    server.route(kHost, "/files/model.bin", {});
    // The empty options above take the slowness away, so this run goes at full speed.
    QCOMPARE(prepare(files), QString());
    QCOMPARE(fixtures::readAll(root() + "/model.bin"), bytes);
    // The range begins at the kept length, whatever that was in this run.
    QCOMPARE(server.requests().constLast().value("range").toString(), QStringLiteral("bytes=%1-").arg(kept));
}

void TestSpeechPreparation::presentFileReplacedOnlyWhenVerified()
{
    const QByteArray bytes = randomBytes(300000);
    QByteArray other = bytes;
    // One byte is changed and the size stays equal, so only the digest can tell the two files
    // apart.
    other[1000] = char(other[1000] ^ 0x55);
    SpeechRuntimeFile file = served("model.bin", bytes);
    QDir().mkpath(root());
    fixtures::writeAll(root() + "/model.bin", other);
    // The server hands out the same wrong bytes: the present file stays.
    server.put(kHost, "/files/model.bin", other);
    // The record still holds the digest of the right bytes, so both the present file and the
    // download fail it.
    QCOMPARE(prepare({file}), QStringLiteral("ダウンロードしたファイルの確認に失敗しました。もう一度お試しください"));
    // The download is checked before it takes the old file's place; a failed one must not cost the
    // user what was there.
    QCOMPARE(fixtures::readAll(root() + "/model.bin"), other);
    // The right bytes replace it.
    server.put(kHost, "/files/model.bin", bytes);
    QCOMPARE(prepare({file}), QString());
    // The same record now succeeds, which shows that the failed run left nothing behind that
    // blocks the next.
    QCOMPARE(fixtures::readAll(root() + "/model.bin"), bytes);
}

void TestSpeechPreparation::lockHeldElsewhere()
{
    const QList<SpeechRuntimeFile> files{served("model.bin", randomBytes(1000))};
    QDir().mkpath(root());
    // A second lock object on the same path counts as another holder, even in this process.
    QLockFile held(root() + "/use.lock");
    QVERIFY(held.tryLock(0));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(prepare(files), QStringLiteral("別のウィンドウで準備しています"));
    // The call gives up early instead of waiting for the holder, and asks the server for nothing.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(server.requests().isEmpty());
    held.unlock();
    // Once the lock is released, the same call goes through.
    QCOMPARE(prepare(files), QString());
}

void TestSpeechPreparation::lockOfADeadProcessTakenOver()
{
    const QList<SpeechRuntimeFile> files{served("model.bin", randomBytes(1000))};
    QDir().mkpath(root());
    // A process that held the lock and has ended.
    QProcess gone;
    // A real process is started and ended, so that its id is one that no longer runs.
    gone.start("/usr/bin/sleep", {"0.05"});
    QVERIFY(gone.waitForStarted(5000));
    // Has to be read while the process runs: QProcess gives 0 once it has ended.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    // QLockFile's own record: pid, application name, host name.
    QFile lock(root() + "/use.lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The host name must be this machine's, since a process id says nothing about a process on
    // another host. As that process is gone, the lock counts as stale and is taken over.
    lock.write(QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QCOMPARE(prepare(files), QString());
}

void TestSpeechPreparation::freeSpace()
{
    SpeechRuntimeFile file = served("model.bin", randomBytes(1000));
    // Only the record claims 2 to the power of 50 bytes; the served file stays small, because the
    // check compares sizes and must stop before any download.
    file.size = qint64(1) << 50; // a petabyte to download
    // The margin of 1073741824 bytes is what the message shows as 1.0GB. It is named on top of the
    // download, whose own size the text leaves out.
    QCOMPARE(prepare({file}, nullptr, nullptr, 120000, 1073741824),
             QStringLiteral("準備には、ダウンロード分に加えて1.0GBの空き容量が必要です"));
    QVERIFY(server.requests().isEmpty());
}

// Names that could lead out of the unpack folder on some system, and a link. "Release/./x" would
// end up inside, and is refused all the same: a name with a dot part is not tidied up.
void TestSpeechPreparation::craftedEntries_data()
{
    QTest::addColumn<QJsonObject>("bad");
    QTest::newRow("dot dot") << entry("../x");
    QTest::newRow("backslash") << entry("a\\b");
    QTest::newRow("drive") << entry("C:x");
    QTest::newRow("absolute") << entry("/abs");
    QTest::newRow("dot part") << entry("Release/./x");
    // The mode's type bits 0120000 mark a symbolic link, and the data is where it points.
    QTest::newRow("link") << entry("Release/link", "/etc/passwd", 0120777);
}

void TestSpeechPreparation::craftedEntries()
{
    QFETCH(QJsonObject, bad);
    // The bad entry stands between two good ones, which shows where unpacking stops: the first is
    // written, the one after is not.
    const QByteArray zip = zipOf(QJsonArray{entry("first.txt", "one"), bad, entry("after.txt", "two")});
    const QList<SpeechRuntimeFile> files{served("runtime.zip", zip, "zip:bin")};
    QCOMPARE(prepare(files), kBadEntries);
    QCOMPARE(fixtures::readAll(root() + "/bin/first.txt"), QByteArray("one"));
    QVERIFY(!QFile::exists(root() + "/bin/after.txt"));
    // From "bin", the name "../x" would lead here, directly into the runtime folder.
    QVERIFY(!QFile::exists(root() + "/x"));
    QVERIFY(!QFile::exists(root() + "/bin/x"));
    // Asks about the link itself: an existence check would follow it to its target.
    QVERIFY(!QFileInfo(root() + "/bin/Release/link").isSymLink());
    QVERIFY(!QFile::exists(root() + "/ready.json"));
    // The archive itself stays.
    QVERIFY(QFile::exists(root() + "/runtime.zip"));
}

void TestSpeechPreparation::programUnpackedExecutable()
{
    const QByteArray program = fixtures::readAll(qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR")
                                                 + "/speech/standins/whisper-cli");
    QVERIFY(!program.isEmpty());
    const QByteArray zip =
        zipOf(QJsonArray{QJsonObject{{"name", "Release/"}, {"data", ""}, {"mode", 040755}},
                         entry("Release/whisper-cli", QString::fromUtf8(program), 0100755),
                         entry("Release/libwhisper.so", "lib", 0100644),
                         entry("Release/tool", "tool", 0106777)});
    const QList<SpeechRuntimeFile> files{served("runtime.zip", zip, "zip:bin")};
    QCOMPARE(prepare(files), QString());
    // The program is found below the unpack folder although the record names only the archive.
    const QString exe = speechProgramPath(root());
    QCOMPARE(exe, root() + "/bin/Release/whisper-cli");
    QCOMPARE(fixtures::readAll(exe), program);
    QCOMPARE(modeOf(exe), 0755);
    QCOMPARE(modeOf(root() + "/bin/Release/libwhisper.so"), 0644);
    // Never setuid or setgid, never writable by group or others.
    QCOMPARE(modeOf(root() + "/bin/Release/tool"), 0755);
    QVERIFY(speechRuntimeReady(root(), files));

    // A second unpacking goes over what is there.
    QFile::remove(root() + "/ready.json");
    // Without the record the runtime is not ready, so the archive is unpacked once more and has to
    // replace existing files, with the same modes as before.
    QCOMPARE(prepare(files), QString());
    QCOMPARE(modeOf(exe), 0755);
}

// A zip archive is read from the directory at its end, so 10 missing bytes make it unreadable. The
// digest is taken after the cut, so the download passes and the failure comes from unpacking.
void TestSpeechPreparation::damagedArchive()
{
    QByteArray zip = zipOf(QJsonArray{entry("a.txt", QString(5000, u'a'))});
    zip.chop(10);
    const QList<SpeechRuntimeFile> files{served("runtime.zip", zip, "zip:bin")};
    QCOMPARE(prepare(files), QStringLiteral("ファイルを展開できません"));
    QVERIFY(!QFile::exists(root() + "/ready.json"));
}

// Asks the check directly with sizes that are only declared, so no gigabytes are written. The
// fields of an entry are its name, whether it is a link, and its size.
void TestSpeechPreparation::entryLimits()
{
    const qint64 gib = 1073741824;
    const QString where = dir->path();
    qint64 total = 0;
    // Exactly 1 GiB is still allowed and one byte more is not. The last argument adds up the
    // accepted sizes across calls.
    QVERIFY(zipEntryAllowed(where, "bin", {"a", false, gib}, total));
    QVERIFY(!zipEntryAllowed(where, "bin", {"b", false, gib + 1}, total));
    total = 0;
    for (int i = 0; i < 4; ++i)
        QVERIFY(zipEntryAllowed(where, "bin", {QString::number(i), false, gib}, total));
    // Four entries of 1 GiB fill the total of 4 GiB exactly; after that even a single byte is
    // refused, though the entry itself is small.
    QCOMPARE(total, 4 * gib);
    QVERIFY(!zipEntryAllowed(where, "bin", {"one more", false, 1}, total));
    total = 0;
    // A folder entry has size 0 and a trailing slash, and is allowed.
    QVERIFY(zipEntryAllowed(where, "bin", {"Release/", false, 0}, total));
    // The same kind of name is refused as soon as the entry is a link.
    QVERIFY(!zipEntryAllowed(where, "bin", {"Release/x", true, 4}, total));
    // The unpack folder is checked as well as the entry's name.
    QVERIFY(!zipEntryAllowed(where, "../bin", {"x", false, 4}, total));
    // A link already inside the unpack folder.
    QDir().mkpath(where + "/bin");
    // The link leads out of the folder and its target does not exist. Writing "Release/x" would go
    // through it, although the name is harmless.
    QVERIFY(QFile::link(dir->filePath("elsewhere"), where + "/bin/Release"));
    QVERIFY(!zipEntryAllowed(where, "bin", {"Release/x", false, 4}, total));
}

// An archive and a plain file together show how the calls add up: the total covers the bytes of
// both and is the same in every call.
void TestSpeechPreparation::progressCalls()
{
    const QByteArray zip = zipOf(QJsonArray{entry("Release/whisper-cli", "#!", 0100755)});
    const QByteArray model = randomBytes(200000);
    SpeechRuntimeFile archive = served("runtime.zip", zip, "zip:bin");
    SpeechRuntimeFile models = served("model.bin", model);
    const qint64 total = archive.size + models.size;
    QList<ProgressCall> calls;
    QCOMPARE(prepare({archive, models}, &calls), QString());
    QList<ProgressCall> texts;
    for (const ProgressCall& call : calls) {
        QCOMPARE(call.total, total);
        // Byte progress is only held within its bounds, as the number of such calls depends on how
        // the data arrives. The calls with a text are collected and compared exactly.
        if (call.text.isEmpty())
            QVERIFY(call.done >= 0 && call.done <= total);
        else
            texts << call;
    }
    // One check for each of the two files, one unpacking and one final message.
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.at(0).done, 0);
    QCOMPARE(texts.at(0).text, QStringLiteral("ファイルを確認しています…"));
    // The second check begins when the archive is complete, so its bytes count as done.
    QCOMPARE(texts.at(1).done, archive.size);
    QCOMPARE(texts.at(1).text, QStringLiteral("ファイルを確認しています…"));
    // Unpacking starts only after both files are in, and adds nothing to the byte count.
    QCOMPARE(texts.at(2).done, total);
    QCOMPARE(texts.at(2).text, QStringLiteral("展開しています…"));
    QCOMPARE(texts.at(3).done, total);
    QCOMPARE(texts.at(3).text, QStringLiteral("準備できました"));
}

void TestSpeechPreparation::releaseTarballThroughARedirect()
{
    // A Linux release: the program and its shared libraries in a folder of
    // their own, the libraries' version names as links beside them.
    const QByteArray program = fixtures::readAll(qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR")
                                                 + "/speech/standins/whisper-cli");
    const QString library = QString(40000, u'L');
    QJsonObject exe = entry("whisper-bin-ubuntu-x64/whisper-cli", QString::fromUtf8(program), 0755);
    // The links come before the file they name, and the first points to the second: libwhisper.so,
    // then libwhisper.so.1, then libwhisper.so.1.7.5. They can be resolved only when all files are
    // out.
    const QByteArray tar =
        tarOf(QJsonArray{tarEntry("whisper-bin-ubuntu-x64/", "dir"), tarEntry("whisper-bin-ubuntu-x64/libwhisper.so",
                                                                              "symlink", "libwhisper.so.1"),
                         tarEntry("whisper-bin-ubuntu-x64/libwhisper.so.1", "symlink", "libwhisper.so.1.7.5"),
                         entry("whisper-bin-ubuntu-x64/libwhisper.so.1.7.5", library, 0755), exe,
                         entry("whisper-bin-ubuntu-x64/README.md", "read me", 0644)});
    // The release host answers with its storage host's address, once.
    SpeechRuntimeFile file = served("whisper-bin-ubuntu-x64.tar.gz", tar, "tar.gz:bin");
    // The record points at the release address, while the bytes stay registered under "/files/",
    // where the redirect leads.
    file.url = server.url(kHost, "/releases/whisper-bin-ubuntu-x64.tar.gz").toString();
    server.route(kHost, "/releases/whisper-bin-ubuntu-x64.tar.gz",
                 {{"status", 302}, {"location", server.url(kHost, "/files/whisper-bin-ubuntu-x64.tar.gz").toString()}});

    // An interrupted transfer leaves its part file ...
    QDir().mkpath(root());
    // The first half is real data, so the finished file matches its digest only if the second half
    // is joined on at the right byte.
    fixtures::writeAll(root() + "/whisper-bin-ubuntu-x64.tar.gz.part", tar.left(tar.size() / 2));
    // ... which the next preparation continues across the redirect.
    QCOMPARE(prepare({file}), QString());
    // Every request asks for the rest only, the redirected one too. (Under load
    // Qt may send a request twice; only its last answer counts.)
    const QList<QJsonObject> requests = server.requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests.first().value("path").toString(), QStringLiteral("/releases/whisper-bin-ubuntu-x64.tar.gz"));
    QCOMPARE(requests.last().value("path").toString(), QStringLiteral("/files/whisper-bin-ubuntu-x64.tar.gz"));
    // A redirected request that lost its range would fetch the whole archive again.
    for (const QJsonObject& request : requests)
        QCOMPARE(request.value("range").toString(), QStringLiteral("bytes=%1-").arg(tar.size() / 2));
    QCOMPARE(fixtures::readAll(root() + "/whisper-bin-ubuntu-x64.tar.gz"), tar);

    // Unpacked into "bin", nothing a link; the program found and recorded.
    const QString folder = root() + "/bin/whisper-bin-ubuntu-x64";
    // The list holds no "(link)" suffix, so both library names have become files of their own.
    QCOMPARE(treeOf(root() + "/bin"),
             (QStringList{"whisper-bin-ubuntu-x64", "whisper-bin-ubuntu-x64/README.md",
                          "whisper-bin-ubuntu-x64/libwhisper.so", "whisper-bin-ubuntu-x64/libwhisper.so.1",
                          "whisper-bin-ubuntu-x64/libwhisper.so.1.7.5", "whisper-bin-ubuntu-x64/whisper-cli"}));
    // Each name holds the full library, also the one that reached it through two links.
    QCOMPARE(fixtures::readAll(folder + "/libwhisper.so.1"), library.toUtf8());
    QCOMPARE(fixtures::readAll(folder + "/libwhisper.so"), library.toUtf8());
    // The copy takes over the mode of the file it was made from.
    QCOMPARE(modeOf(folder + "/libwhisper.so.1"), 0755);
    QCOMPARE(fixtures::readAll(folder + "/whisper-cli"), program);
    QCOMPARE(modeOf(folder + "/whisper-cli"), 0755);
    QCOMPARE(modeOf(folder + "/README.md"), 0644);
    const QJsonObject ready = QJsonDocument::fromJson(fixtures::readAll(root() + "/ready.json")).object();
    // Stored relative to the runtime folder, while speechProgramPath() returns the full path.
    QCOMPARE(ready.value("program").toString(), QStringLiteral("bin/whisper-bin-ubuntu-x64/whisper-cli"));
    QCOMPARE(speechProgramPath(root()), folder + "/whisper-cli");
    QVERIFY(speechRuntimeReady(root(), {file}));
}

// Each row adds its entries after one good file. "@/" stands for the test's own folder, which is
// known only at run time.
void TestSpeechPreparation::hostileTarballs_data()
{
    QTest::addColumn<QJsonArray>("bad");
    QTest::addColumn<int>("truncate");
    QTest::addColumn<QString>("message");
    // Links are judged once every file is out, so what follows them is written.
    QTest::addColumn<QStringList>("alsoWritten");
    const QString format = QStringLiteral("展開するファイルの形式が不正です");
    const QStringList none;
    const QStringList after{"runtime/bin/pkg/after.txt"};
    QTest::newRow("absolute name") << QJsonArray{entry("@/outside.txt")} << 0 << kBadEntries << none;
    QTest::newRow("dot dot") << QJsonArray{entry("../outside.txt")} << 0 << kBadEntries << none;
    // Enters a folder first and then climbs two levels, so looking only at the start of the name
    // would miss it.
    QTest::newRow("dot dot further in") << QJsonArray{entry("pkg/../../outside.txt")} << 0 << kBadEntries << none;
    QTest::newRow("dot part") << QJsonArray{entry("pkg/./x")} << 0 << kBadEntries << none;
    // Refused as soon as it is met, because the target is not a plain name in the same folder.
    // That is why the file after it is not written.
    QTest::newRow("symbolic link leading out")
        << QJsonArray{tarEntry("pkg/lib", "symlink", "../../outside.txt")} << 0 << kBadEntries << none;
    QTest::newRow("symbolic link to an absolute path")
        << QJsonArray{tarEntry("pkg/lib", "symlink", "@/outside.txt")} << 0 << kBadEntries << none;
    QTest::newRow("symbolic link into a folder")
        << QJsonArray{tarEntry("pkg/lib", "symlink", "sub/first.txt")} << 0 << kBadEntries << none;
    // The target is a plain name, so the link is put aside until the end and found to be a folder
    // only then. By that time the later file is out.
    QTest::newRow("symbolic link to a folder")
        << QJsonArray{tarEntry("pkg/sub/", "dir"), tarEntry("pkg/lib", "symlink", "sub")} << 0 << kBadEntries
        << QStringList{"runtime/bin/pkg/sub", "runtime/bin/pkg/after.txt"};
    // Each link names the other and neither leads to a file, so resolving them has to end with a
    // refusal and not run on for ever.
    QTest::newRow("symbolic links in a circle")
        << QJsonArray{tarEntry("pkg/a", "symlink", "b"), tarEntry("pkg/b", "symlink", "a")} << 0 << kBadEntries
        << after;
    QTest::newRow("hard link leading out")
        << QJsonArray{tarEntry("pkg/hard", "hardlink", "../outside.txt")} << 0 << kBadEntries << none;
    // The target is a file that was just unpacked, and the entry is still refused: hard links are
    // not accepted at all.
    QTest::newRow("hard link inside")
        << QJsonArray{tarEntry("pkg/hard", "hardlink", "pkg/first.txt")} << 0 << kBadEntries << none;
    // Neither file, folder nor link, so the message speaks of the entry's kind and not of its name
    // or place.
    QTest::newRow("character device") << QJsonArray{tarEntry("pkg/null", "chr")} << 0 << format << none;
    // Only the header claims 1 GiB and one byte. The size has to be judged from it, before
    // contents are written.
    QTest::newRow("entry over 1 GiB") << QJsonArray{QJsonObject{{"name", "pkg/big"}, {"declared", 1073741825}}}
                                      << 0 << kBadEntries << none;
    // Random data hardly compresses, so the stream is far longer than the 40000 bytes kept and
    // breaks off inside this entry. The half-written file must not stay behind.
    QTest::newRow("truncated stream")
        << QJsonArray{entry("pkg/long.bin", QString::fromLatin1(randomBytes(300000).toBase64()))} << 40000
        << QStringLiteral("ファイルを展開できません") << none;
}

void TestSpeechPreparation::hostileTarballs()
{
    QFETCH(QJsonArray, bad);
    QFETCH(int, truncate);
    QFETCH(QString, message);
    QFETCH(QStringList, alsoWritten);
    // An absolute name points at the test's own folder, where a write would show.
    for (int i = 0; i < bad.size(); ++i) {
        QJsonObject item = bad.at(i).toObject();
        // Both fields are rewritten, as an entry may lead out by its name or by its link target.
        // An entry without one of them gets an empty text.
        for (const char* key : {"name", "link"})
            item[key] = item.value(key).toString().replace("@/", dir->path() + "/");
        bad[i] = item;
    }
    QJsonArray entries{entry("pkg/first.txt", "one")};
    for (const QJsonValue& value : std::as_const(bad))
        entries.append(value);
    // A cut stream ends before it would reach another entry, so none is added there.
    if (truncate == 0)
        entries.append(entry("pkg/after.txt", "two"));
    const QList<SpeechRuntimeFile> files{served("runtime.tar.gz", tarOf(entries, truncate), "tar.gz:bin")};
    QCOMPARE(prepare(files), message);
    QCOMPARE(fixtures::readAll(root() + "/bin/pkg/first.txt"), QByteArray("one"));
    // Nothing outside the folder, no link anywhere, no ready record.
    QStringList expected = QStringList{"runtime", "runtime/bin", "runtime/bin/pkg", "runtime/bin/pkg/first.txt",
                                       "runtime/runtime.tar.gz"}
                           + alsoWritten;
    // The tree comes back sorted, and the extra paths were added at the end.
    expected.sort();
    // The walk starts at the temporary folder and not at the runtime folder, so a file that
    // escaped upwards would show as an extra path. The exact match also means that no lock or part
    // file is left.
    QCOMPARE(treeOf(dir->path()), expected);
}

void TestSpeechPreparation::dotPrefixedTarball()
{
    // As "tar -C dir -czf runtime.tar.gz ." writes it: the root "./" and every
    // name behind "./".
    const QList<SpeechRuntimeFile> files{
        served("runtime.tar.gz",
               tarOf(QJsonArray{tarEntry("./", "dir"), tarEntry("./pkg/", "dir"), entry("./pkg/whisper-cli", "run", 0100755)}),
               "tar.gz:bin")};
    // A leading "./" is accepted and dropped, and the entry "./" is the unpack folder itself. A
    // dot further inside a name is still refused, as in the "dot part" row.
    QCOMPARE(prepare(files), QString());
    QCOMPARE(fixtures::readAll(root() + "/bin/pkg/whisper-cli"), QByteArray("run"));
    QCOMPARE(speechProgramPath(root()), root() + "/bin/pkg/whisper-cli");
}

// Needs no display: the application object it creates is a QCoreApplication.
QTEST_GUILESS_MAIN(TestSpeechPreparation)
#include "tst_speechpreparation.moc"
