/*
 * Prepares the speech runtime in a folder: downloads the listed files, verifies them, unpacks the
 * archives and records the result. prepareSpeechRuntime holds a lock file throughout and runs in
 * strict order, with the old record removed first and the new one written last, so a record exists
 * only after a complete run. Preparation::fetch resumes a part file and feeds it through Download,
 * which shares its file, digest and byte count; Preparation::unpack checks each entry before
 * writing it. Errors travel as message strings, an empty one meaning success, and the cancel flag
 * is polled between and within the steps.
 */
#include "platform/sha256.h"
#include "document/refusals.h"
#include "speech/archivereader.h"
#include "speech/speechruntime.h"

#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>

namespace Studio {
namespace {

constexpr qint64 kBlock = 8388608;
constexpr qint64 kReadBuffer = 4194304;
constexpr qint64 kGiB = 1073741824;
// The largest single entry; the next limit bounds everything one archive unpacks to, link copies
// included.
constexpr qint64 kEntryLimit = kGiB;
constexpr qint64 kArchiveLimit = 4 * kGiB;

const QString kCancelled = QString::fromUtf8(refusals::kCancelled);
const QString kDownloadFailed = QStringLiteral("ダウンロードできませんでした。もう一度実行すると続きから再開します");
const QString kBadEntries = QStringLiteral("展開するファイルの構成が不正です");
const QString kCannotUnpack = QStringLiteral("ファイルを展開できません");
// Bounds how far a chain of links is followed, which also ends a chain that loops.
constexpr int kLinkHops = 8;

bool isHttps(const QString& location)
{
    // QUrl lower-cases the scheme, so a location written with HTTPS passes the comparison too.
    const QUrl url(location, QUrl::TolerantMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Execute and read bits as stored, never setuid, setgid, or group or world write.
QFile::Permissions unpackedPermissions(QFile::Permissions stored)
{
    const QFile::Permissions allowed = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                       | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup
                                       | QFile::ReadOther | QFile::ExeOther;
    return stored & allowed;
}

// One file's transfer into its part file: the reply's data is checked against
// what the server was asked for and the record's size before it is written.
class Download
{
public:
    Download(QFile& part, platform::Sha256& digest, qint64& written, qint64 size)
        : part(part)
        , digest(digest)
        , written(written)
        , size(size)
    {
    }

    // Runs on each readyRead and once more after the transfer ends. The first call with a status
    // decides whether the data continues the part file or replaces it.
    void take(QNetworkReply* reply)
    {
        if (failed)
            return;
        if (!started) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // No status has arrived yet; the data stays in the reply for a later call.
            if (status == 0)
                return;
            started = true;
            if (status == 200) {
                // A resumption the server did not honour: the whole file comes again.
                if (written > 0 && (!part.resize(0) || !part.seek(0)))
                    return refuse(reply);
                written = 0;
                digest.hex();
            } else if (status == 206) {
                // With 1000 bytes already kept, the range must begin with "bytes 1000-"; data from
                // another offset would corrupt the file.
                const QByteArray expected = "bytes " + QByteArray::number(written) + '-';
                if (!reply->rawHeader("Content-Range").startsWith(expected))
                    return refuse(reply);
            } else {
                return refuse(reply);
            }
        }
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty())
            return;
        // Tested before writing, so the part file never outgrows the record: with a size of 1000
        // and 900 written, a block of 200 ends the transfer.
        if (written + bytes.size() > size || part.write(bytes) != bytes.size())
            return refuse(reply);
        digest.add(bytes);
        written += bytes.size();
    }

    bool failed = false;

private:
    void refuse(QNetworkReply* reply)
    {
        // Set before the abort, because aborting emits finished, which ends the wait in fetch.
        failed = true;
        reply->abort();
    }

    QFile& part;
    platform::Sha256& digest;
    // A reference to the count in fetch, which uses it for progress and for the final size check.
    qint64& written;
    qint64 size;
    bool started = false;
};

// One run's shared state. The references belong to the caller of prepareSpeechRuntime and must
// outlive it; done counts the bytes of finished files, and total those of the whole list.
struct Preparation {
    QString root;
    const std::atomic_bool& cancel;
    const SpeechProgress& progress;
    const SpeechTransfer& transfer;
    qint64 total = 0;
    qint64 done = 0;

    void report(qint64 doneBytes, const QString& text) const
    {
        if (progress)
            progress(doneBytes, total, text);
    }

    QString fetch(const SpeechRuntimeFile& file);
    QString unpack(const SpeechRuntimeFile& archive, const UnpackTarget& target);
};

// Downloads into a ".part" file beside the target and renames it only once size and digest match.
// After a cancel or a network error the part file stays, so the next run continues from it.
QString Preparation::fetch(const SpeechRuntimeFile& file)
{
    const QString target = root + u'/' + file.name;
    const QString partPath = target + QStringLiteral(".part");
    QDir().mkpath(QFileInfo(target).path());
    if (!isInsideRoot(root, file.name + QStringLiteral(".part")))
        return QStringLiteral("ダウンロード先にリンクがあります");

    platform::Sha256 digest;
    qint64 written = 0;
    QFile part(partPath);
    const qint64 kept = QFileInfo(partPath).size();
    // For a file of 1000 bytes, a part of 400 is resumed, while one of 0, 1000 or more is removed
    // and the download starts over.
    if (part.exists() && kept > 0 && kept < file.size && part.open(QIODevice::ReadOnly)) {
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            if (cancel.load())
                return kCancelled;
            const qint64 got = part.read(block.data(), kBlock);
            if (got <= 0) {
                if (got < 0 || part.error() != QFileDevice::NoError)
                    return QStringLiteral("途中のファイルを読めません");
                break;
            }
            // The digest must cover the whole file, so the bytes kept from an earlier run are
            // hashed before new ones are added.
            digest.add(QByteArrayView(block.constData(), got));
            written += got;
        }
        part.close();
    } else if (part.exists() && !part.remove()) {
        return QStringLiteral("途中のファイルを更新できません");
    }
    // Append mode puts new data after the kept bytes instead of truncating them.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("ダウンロード先を開けません");

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(file.url, QUrl::TolerantMode));
    request.setSslConfiguration(transfer.tls);
    request.setTransferTimeout(transfer.timeoutMs);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (written > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(written) + '-');
    QNetworkReply* reply = network.get(request);
    // Limits what Qt holds in memory when the network is faster than the disk.
    reply->setReadBufferSize(kReadBuffer);

    Download download(part, digest, written, file.size);
    QEventLoop loop;
    QTimer timer;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { download.take(reply); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Cancelling and progress hang on this timer rather than on incoming data, so both work while
    // the server is silent.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (cancel.load())
            reply->abort();
        report(done + written, QString());
    });
    timer.start(200);
    // If the reply has already finished, its signal will not come again and the loop would wait
    // forever.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    bool succeeded = !download.failed && reply->error() == QNetworkReply::NoError;
    if (succeeded) {
        // Bytes that came with the end of the transfer may still be in the reply's buffer.
        download.take(reply);
        succeeded = !download.failed;
    }
    reply->deleteLater();
    part.close();

    // Asked before the result, since a cancel aborts the reply and would otherwise be reported as
    // a failed download.
    if (cancel.load())
        return kCancelled;
    if (!succeeded)
        return kDownloadFailed;
    if (written != file.size || QString::fromLatin1(digest.hex()) != file.sha256) {
        // Left in place, a part with wrong bytes would be resumed by the next run and fail again.
        QFile::remove(partPath);
        return QStringLiteral("ダウンロードしたファイルの確認に失敗しました。もう一度お試しください");
    }
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(target);
    if (!QFile::rename(partPath, target))
        return QStringLiteral("ダウンロードしたファイルを配置できません");
    return {};
}

// A link that names a file beside it, as the shared libraries of a release
// name their versions: unpacked as a copy of that file, so nothing unpacked
// is ever a link.
bool isSiblingName(const QString& target)
{
    return isSafeRelativePath(target) && !target.contains(u'/');
}

// Puts the link's target in the link's own folder: "lib/a.so" naming "a.so.1" gives "lib/a.so.1",
// and a link at the top gives "a.so.1".
QString siblingPath(const QString& path, const QString& target)
{
    const QString cleaned = QDir::cleanPath(path);
    const qsizetype slash = cleaned.lastIndexOf(u'/');
    return slash < 0 ? target : cleaned.left(slash + 1) + target;
}

bool copyFile(const QString& from, const QString& to)
{
    QFile in(from);
    // Until the commit the destination keeps its old content, so a failed copy leaves no
    // half-written file.
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), kBlock);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (out.write(block.constData(), got) != got)
            return false;
    }
    return in.error() == QFileDevice::NoError && out.commit()
           && QFile::setPermissions(to, in.permissions());
}

// Writes files and folders as the archive is read and postpones sibling links to a second pass,
// because a link may come before the file it names.
QString Preparation::unpack(const SpeechRuntimeFile& archive, const UnpackTarget& target)
{
    const std::unique_ptr<ArchiveReader> reader = openArchive(root + u'/' + archive.name, target.format);
    if (!reader)
        return kCannotUnpack;
    const QString base = root + u'/' + target.folder + u'/';
    qint64 unpacked = 0;
    QHash<QString, qint64> files; // written by this archive, with their sizes
    QStringList links;                 // links to a file beside them, in archive order
    QHash<QString, QString> siblingOf; // each such link's path, the path it names
    ArchiveEntry entry;
    while (reader->next(entry)) {
        using Kind = ArchiveEntry::Kind;
        const bool sibling = entry.kind == Kind::SymbolicLink && isSiblingName(entry.linkTarget);
        // Every link that does not name a file beside it is handed to zipEntryAllowed as a link,
        // which refuses it.
        const bool link = (entry.kind == Kind::SymbolicLink || entry.kind == Kind::HardLink) && !sibling;
        // Also adds the entry's size to unpacked.
        if (!zipEntryAllowed(root, target.folder, {entry.path, link, entry.size}, unpacked))
            return kBadEntries;
        if (cancel.load())
            return kCancelled;
        const QString destination = base + entry.path;
        if (entry.kind == Kind::Folder) {
            QDir().mkpath(destination);
            continue;
        }
        if (sibling) {
            const QString path = QDir::cleanPath(entry.path);
            links << path;
            siblingOf.insert(path, siblingPath(path, entry.linkTarget));
            continue;
        }
        if (entry.kind != Kind::File)
            return QStringLiteral("展開するファイルの形式が不正です");
        QDir().mkpath(QFileInfo(destination).path());
        QSaveFile out(destination);
        // The data must have exactly the announced size, as the limits were checked against that
        // number.
        if (!out.open(QIODevice::WriteOnly) || reader->copyData(out, entry.size) != entry.size || !out.commit())
            return kCannotUnpack;
        // The atomic save leaves the execute bit off; a runtime without it cannot start.
        QFile::setPermissions(destination, unpackedPermissions(entry.permissions));
        // Keys are in cleaned form, so that a path stored as "a//b" is found as "a/b" when a link
        // names it.
        files.insert(QDir::cleanPath(entry.path), entry.size);
    }
    // The loop ends both at the archive's end and on a read error; only this call tells them
    // apart.
    if (reader->failed())
        return kCannotUnpack;

    for (const QString& path : std::as_const(links)) {
        if (cancel.load())
            return kCancelled;
        QString file = siblingOf.value(path);
        // Follows links until a file this archive wrote: with a to b and b to c, where c is a
        // file, it starts at b and takes one hop to c. A name that is neither file nor link, or a
        // ninth hop, refuses the archive.
        for (int hop = 0; !files.contains(file); ++hop) {
            if (hop == kLinkHops || !siblingOf.contains(file))
                return kBadEntries;
            file = siblingOf.value(file);
        }
        // Each copy takes space like a file, so it counts towards the archive's limit.
        unpacked += files.value(file);
        if (unpacked > kArchiveLimit)
            return kBadEntries;
        QDir().mkpath(QFileInfo(base + path).path());
        if (!copyFile(base + file, base + path))
            return kCannotUnpack;
    }
    return {};
}

} // namespace

// Decides whether an entry may be unpacked and, if its path and size pass, adds the size to
// runningTotal. The caller starts the total at 0 for each archive. An entry of exactly 1 GiB
// passes, as does a total of exactly 4 GiB.
bool zipEntryAllowed(const QString& root, const QString& folder, const ZipEntryInfo& entry, qint64& runningTotal)
{
    const QString inRoot = folder + u'/' + entry.path;
    if (!isSafeRelativePath(entry.path) || entry.isSymLink || !isSafeRelativePath(inRoot)
        || !isInsideRoot(root, inRoot) || entry.size < 0 || entry.size > kEntryLimit)
        return false;
    runningTotal += entry.size;
    return runningTotal <= kArchiveLimit;
}

QString prepareSpeechRuntime(const QString& root, const QList<SpeechRuntimeFile>& files,
                             const std::atomic_bool& cancel, const SpeechProgress& progress, qint64 freeSpaceMargin,
                             const SpeechTransfer& transfer)
{
    if (files.isEmpty())
        return QStringLiteral("準備するファイルが見つかりません");
    // A relative root would depend on the working folder of the moment.
    if (QDir::isRelativePath(root) || !QDir().mkpath(root))
        return QStringLiteral("保存先を作成できません");
    if (isLinkOrJunction(root) || !isInsideRoot(root, QStringLiteral("use.lock"))
        || !isInsideRoot(root, QStringLiteral("ready.json")))
        return QStringLiteral("保存先にリンクがあります");

    QLockFile lock(root + QStringLiteral("/use.lock"));
    // Zero turns off expiry by age, so a long download does not lose its lock to another window.
    lock.setStaleLockTime(0);
    // Does not wait: a second window gets its message at once.
    if (!lock.tryLock(0))
        return QStringLiteral("別のウィンドウで準備しています");

    Preparation run{root, cancel, progress, transfer};
    qint64 missing = 0;
    // The whole list is checked before the first download, so a bad row changes no runtime file.
    for (const SpeechRuntimeFile& file : files) {
        if (!isInsideRoot(root, file.name) || file.size <= 0 || file.sha256.size() != 64 || !isHttps(file.url))
            return QStringLiteral("ファイルの情報が不正です");
        if (const UnpackTarget unpack = unpackTarget(file.target);
            !unpack.format.isEmpty() && !isInsideRoot(root, unpack.folder))
            return QStringLiteral("展開先が不正です");
        run.total += file.size;
        // A quick estimate by size alone; the digest is checked later. A file that does not exist
        // has size 0 and counts as missing.
        if (QFileInfo(root + u'/' + file.name).size() != file.size)
            missing += file.size;
    }

    const QStorageInfo volume(root);
    // When the volume cannot be queried, the space check is skipped instead of blocking the
    // preparation.
    if (volume.isValid() && volume.isReady() && volume.bytesAvailable() < freeSpaceMargin + missing)
        return QStringLiteral("準備には、ダウンロード分に加えて%1GBの空き容量が必要です")
            .arg(double(freeSpaceMargin) / double(kGiB), 0, 'f', 1);

    // Removed before any file changes, so an interrupted run cannot leave a record that claims
    // readiness.
    QFile::remove(root + QStringLiteral("/ready.json"));

    for (const SpeechRuntimeFile& file : files) {
        if (cancel.load())
            return kCancelled;
        run.report(run.done, QStringLiteral("ファイルを確認しています…"));
        if (!fileSha256(root + u'/' + file.name, file, cancel)) {
            // fileSha256 also returns false when cancelled, which must not start a download.
            if (cancel.load())
                return kCancelled;
            const QString error = run.fetch(file);
            if (!error.isEmpty())
                return error;
        }
        run.done += file.size;
    }

    // Unpacking begins only after every file has been verified, and is repeated on each run even
    // if nothing was downloaded.
    for (const SpeechRuntimeFile& file : files) {
        const UnpackTarget unpack = unpackTarget(file.target);
        if (unpack.format.isEmpty())
            continue;
        if (cancel.load())
            return kCancelled;
        run.report(run.done, QStringLiteral("展開しています…"));
        const QString error = run.unpack(file, unpack);
        if (!error.isEmpty())
            return error;
    }

    // The last step, through an atomic save: readers find either no record or a complete one.
    QSaveFile record(root + QStringLiteral("/ready.json"));
    QJsonObject ready{{"version", 1}, {"files", speechRuntimeFingerprint(files)}};
    // Where this release keeps its program; a runtime without one is caught at its start.
    if (const QString program = findSpeechProgram(root); !program.isEmpty())
        ready.insert("program", program);
    if (!record.open(QIODevice::WriteOnly) || record.write(QJsonDocument(ready).toJson(QJsonDocument::Compact)) < 0
        || !record.commit())
        return QStringLiteral("準備の記録を保存できません");
    run.report(run.total, QStringLiteral("準備できました"));
    return {};
}

} // namespace Studio
