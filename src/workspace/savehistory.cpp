/*
 * Old states of a project are kept in a folder beside it, each copy named by the SHA-256 of its
 * content and described by a JSON sidecar. copyToHistory() adds a copy, versions() lists those
 * with a valid sidecar, and verifyVersion() and restoreCopy() accept only a path found in that
 * list. Copying, hashing and comparing share readOnce(), so the digest that is checked belongs to
 * the very bytes that were copied. The sidecar is written last and marks a copy as complete.
 */
#include "workspace/projectsafety.h"

#include "platform/inputfile.h"
#include "platform/sha256.h"
#include "project/paths.h"
#include "project/jsonfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Vornhelm {
namespace {

constexpr qint64 kChunk = 1048576;
// A sidecar holds five short values.
constexpr qint64 kMaxSidecarBytes = 65536;
const QString kHistorySuffix = QStringLiteral(".tavimor-history");
const QString kFormat = QStringLiteral("tavimor-history/1");

// What one read of a file found.
struct Pass {
    bool read = false; // the source was read to its end
    QString readError;
    QByteArray sha256;
    bool copied = false; // every byte reached the copy
    bool same = false;   // the other file holds exactly these bytes
};

// Reads source once, in chunks of at most 1 MiB, hashing every byte; the
// bytes also go to copy while it takes them, and are compared with other while
// it holds the same ones (either may be null).
Pass readOnce(QIODevice& source, QIODevice* copy, QIODevice* other)
{
    Pass pass;
    Studio::platform::Sha256 hash;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    QByteArray theirs(other ? kChunk : 0, Qt::Uninitialized);
    bool copying = copy != nullptr;
    bool same = other != nullptr;
    for (;;) {
        const qint64 got = source.read(chunk.data(), kChunk);
        // The default result stands here: read is false and the digest empty, so callers must look
        // at read before the rest.
        if (got < 0) {
            pass.readError = source.errorString();
            return pass;
        }
        if (got == 0)
            break;
        hash.add(QByteArrayView(chunk.constData(), got));
        // After a failed write the reading goes on, because the digest is still needed to tell
        // whether the source is the expected one.
        if (copying && copy->write(chunk.constData(), got) != got)
            copying = false;
        if (same) {
            qint64 have = 0;
            // A device may return fewer bytes than asked for, so the chunk is filled piece by
            // piece. An end or an error leaves have below got, which counts as a difference.
            while (have < got) {
                const qint64 more = other->read(theirs.data() + have, got - have);
                if (more <= 0)
                    break;
                have += more;
            }
            same = have == got && std::memcmp(chunk.constData(), theirs.constData(), size_t(got)) == 0;
        }
    }
    char extra;
    pass.read = true;
    pass.sha256 = hash.hex();
    pass.copied = copying;
    // The other file must end here too. If the source has 10 bytes and the other has the same 10
    // plus 2 more, every chunk matches, but this read returns 1 and same becomes false.
    pass.same = same && other->read(&extra, 1) == 0;
    return pass;
}

} // namespace

// Differs from a copy made before a save in the error texts, and in giving up at once when the
// folder cannot be made.
bool ProjectSafety::snapshotToHistory(const QString& filePath, const QByteArray& expectedSha256, QString* error)
{
    return copyToHistory(filePath, expectedSha256, false, error);
}

// Succeeds only if the file's content has the expected digest and a matching copy is in the
// history afterwards. With beforeSave set, a missing folder is reported only after the file has
// been read, so that a file changed by someone else is reported first.
bool ProjectSafety::copyToHistory(const QString& filePath, const QByteArray& expectedSha256, bool beforeSave,
                                  QString* error)
{
    const QString folder = filePath + kHistorySuffix;
    const bool folderThere = QFileInfo(folder).isDir();
    const bool folderMade = folderThere || QDir().mkpath(folder);
    const QString folderText = QStringLiteral("保存履歴のフォルダーを作れません。");
    const QString openText = QStringLiteral("保存履歴を作成できません。");
    const QString writeText = QStringLiteral("保存履歴の書き込みに失敗しました。");
    const QString changedText = QStringLiteral("保存中に元のファイルが変更されました。");
    if (!folderMade && !beforeSave)
        return fail(folderText, error);

    // For a digest abc and a project ending in "prj" the copy is "abc.prj" and its sidecar
    // "abc.prj.json". Equal content gives an equal name, which is how duplicates are found.
    const QString copyName = QString::fromLatin1(expectedSha256) + QLatin1Char('.') + QFileInfo(filePath).suffix();
    const QString copyPath = folder + QLatin1Char('/') + copyName;
    const QString sidecarPath = copyPath + QStringLiteral(".json");

    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(beforeSave ? source.errorString() : openText, error);

    // One content is kept once: an existing copy is compared with the file in
    // the same read, not hashed again.
    QFile existing(copyPath);
    // A copy without a sidecar is not trusted as finished and is written again.
    const bool compare = folderMade && QFileInfo::exists(sidecarPath) && existing.open(QIODevice::ReadOnly);
    std::unique_ptr<QSaveFile> copy;
    bool copyOpen = false;
    if (folderMade && !compare) {
        // QSaveFile writes to a temporary file until commit(), so a return before that leaves
        // whatever is at copyPath untouched.
        copy = std::make_unique<QSaveFile>(copyPath);
        copyOpen = copy->open(QIODevice::WriteOnly);
    }

    Pass pass = readOnce(source, copyOpen ? copy.get() : nullptr, compare ? &existing : nullptr);
    if (!pass.read)
        return fail(beforeSave ? pass.readError : writeText, error);
    if (pass.sha256 != expectedSha256) {
        // A refused save leaves no trace: not even the folder it made for the copy.
        copy.reset();
        // rmdir() removes only an empty folder, so the temporary file has to be gone by now, which
        // the reset above sees to. A folder that was there before is left alone.
        if (!folderThere)
            QDir().rmdir(folder);
        return fail(beforeSave ? changedOutsideText() : changedText, error);
    }
    if (!folderMade)
        return fail(folderText, error);
    // The copy on disk is intact, so its sidecar keeps the original creation time.
    if (compare && pass.same)
        return true;

    if (compare) {
        // A damaged copy is written afresh, from a second read of the file.
        existing.close();
        copy = std::make_unique<QSaveFile>(copyPath);
        // The first read left the source at its end, so it must be rewound before the second.
        if (!copy->open(QIODevice::WriteOnly) || !source.seek(0))
            return fail(openText, error);
        pass = readOnce(source, copy.get(), nullptr);
        // The file may have changed between the two reads. An incomplete read or copy is left to
        // the check below, since its digest does not matter then.
        if (pass.read && pass.copied && pass.sha256 != expectedSha256)
            return fail(changedText, error);
    } else if (!copyOpen) {
        return fail(openText, error);
    }
    if (!pass.read || !pass.copied)
        return fail(writeText, error);
    if (!copy->commit())
        return fail(copy->errorString(), error);

    // Written only after the commit. If this fails, the copy stays without a sidecar: versions()
    // does not list it, and the next call for the same content writes both again.
    const QJsonObject sidecar{
        {"format", kFormat},
        {"file", copyName},
        {"sha256", QString::fromLatin1(expectedSha256)},
        {"bytes", double(QFileInfo(copyPath).size())},
        {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    QString writeError;
    if (!Studio::writeJsonFile(sidecarPath, sidecar, &writeError))
        return fail(writeError, error);
    return true;
}

QVariantList ProjectSafety::versions() const
{
    if (path.isEmpty())
        return {};
    const QDir folder(path + kHistorySuffix);
    QVariantList entries;
    const QFileInfoList sidecars = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo& info : sidecars) {
        // The history folder lies beside the project, as open to others as it.
        QByteArray bytes;
        if (!Studio::platform::readInputFile(info.filePath(), kMaxSidecarBytes, &bytes))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        const QJsonValue name = object.value("file");
        const QString fileName = name.toString();
        // The name must be a bare file name, so a sidecar cannot point outside the folder:
        // "../a.prj" has the file name "a.prj" and is skipped. An entry whose copy is gone is
        // skipped as well.
        if (!name.isString() || fileName.isEmpty() || QFileInfo(fileName).fileName() != fileName
            || object.value("format").toString() != kFormat || !QFileInfo(folder.filePath(fileName)).isFile())
            continue;
        QVariantMap entry = object.toVariantMap();
        entry.insert(QStringLiteral("path"), folder.absoluteFilePath(fileName));
        entries.append(entry);
    }
    // Newest first. The UTC ISO form that copyToHistory() writes has a fixed width, so comparing
    // it as text orders it by time.
    std::sort(entries.begin(), entries.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value("createdAt").toString() > b.toMap().value("createdAt").toString();
    });
    return entries;
}

bool ProjectSafety::verifyVersion(const QString& versionPath)
{
    // Both paths go through lockKey() before they are compared, here and in restoreCopy().
    const QString key = lockKey(versionPath);
    const QVariantList entries = versions();
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        if (lockKey(entry.value("path").toString()) != key)
            continue;
        // Hashes the copy as it is now and compares it with the digest its sidecar recorded.
        if (fileSha256(versionPath, nullptr) != entry.value("sha256").toString().toLatin1())
            return fail(QStringLiteral("選択した保存履歴の破損を検出しました。"), nullptr);
        lastError.clear();
        Q_EMIT changed();
        return true;
    }
    return fail(QStringLiteral("選択した保存履歴がありません。"), nullptr);
}

// Writes a listed version to a new file and never over an existing one. The copy is hashed while
// it is written, so damage is noticed only at the end and the new file is then removed.
bool ProjectSafety::restoreCopy(QString version, QString inputDestination)
{
    const QString destination = Studio::localFilePath(inputDestination);
    const QString key = lockKey(version);
    QVariantMap entry;
    const QVariantList entries = versions();
    for (const QVariant& value : entries) {
        if (lockKey(value.toMap().value("path").toString()) == key) {
            entry = value.toMap();
            break;
        }
    }
    if (entry.isEmpty())
        return fail(QStringLiteral("選択した保存履歴がありません。"), nullptr);
    if (destination.isEmpty() || QFileInfo::exists(destination))
        return fail(QStringLiteral("復元先には新しいファイル名を指定してください。"), nullptr);
    // Letter case is ignored, so ".PRJ" is accepted for a project ending in ".prj".
    if (QFileInfo(destination).suffix().compare(QFileInfo(path).suffix(), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("元のプロジェクトと同じ拡張子を指定してください。"), nullptr);

    QFile source(version);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString(), nullptr);
    QFile target(destination);
    // NewOnly: a file that appeared meanwhile is never overwritten.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(target.errorString(), nullptr);

    const Pass pass = readOnce(source, &target, nullptr);
    // flush() comes last so that buffered bytes the disk refuses count as a failure before success
    // is reported.
    const bool good = pass.read && pass.copied && pass.sha256 == entry.value("sha256").toString().toLatin1()
                      && target.flush();
    target.close();
    if (!good) {
        // The file can be deleted because the NewOnly open above proves that this call created it.
        // It is closed first, since Windows does not remove an open file.
        QFile::remove(destination);
        return fail(QStringLiteral("履歴の破損、または復元先への書き込み失敗を検出しました。"), nullptr);
    }
    lastError.clear();
    Q_EMIT changed();
    return true;
}

} // namespace Vornhelm
