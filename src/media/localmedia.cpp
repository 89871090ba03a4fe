/*
 * Decides which media files get a working copy and makes the copies one after another. An asset
 * enters through enqueue, which either switches it to a finished copy at once or queues it.
 * startNext hands the front entry to copyTask on a pool thread; copyTask posts finishCopy back to
 * the object's thread, which switches the asset and calls startNext again. A copy's name is
 * derived from its source, so a later run finds it again.
 */
#include "media/localmedia.h"

#include "document/refusals.h"
#include "media/mediamessages.h"
#include "platform/drives.h"
#include "project/editsession.h"
#include "project/paths.h"
#include "project/projectfiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace Studio {
namespace {

const QString kModeKey = QStringLiteral("media/copyMode");
const QString kFolderKey = QStringLiteral("media/folder");
const QString kPartSuffix = QStringLiteral(".part");
const QString kCancelled = QString::fromUtf8(refusals::kCancelled);
// 8 MiB for each read; the cancel flag is looked at between reads, so this also sets how soon a
// copy can stop.
constexpr qint64 kChunk = 8388608;
// 1 GiB that must stay free beyond the file itself; formatByteSize also uses it as its GB unit.
constexpr qint64 kSpareBytes = 1073741824;
constexpr qint64 kMiB = 1048576;

bool knownMode(const QString& mode)
{
    return mode == QLatin1String("remote") || mode == QLatin1String("all") || mode == QLatin1String("off");
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString formatByteSize(qint64 bytes)
{
    if (bytes >= kSpareBytes)
        return QString::number(double(bytes) / double(kSpareBytes), 'f', 1) + QStringLiteral(" GB");
    // Integer division drops the rest, so 1500 bytes give "1 KB"; a negative size gives "0 KB".
    if (bytes < kMiB)
        return QString::number(std::max<qint64>(0, bytes / 1024)) + QStringLiteral(" KB");
    return QString::number(double(bytes) / double(kMiB), 'f', 1) + QStringLiteral(" MB");
}

LocalMedia::LocalMedia(EditSession* owner, ProjectFiles* projectFiles, QObject* parent)
    : QObject(parent)
    , session(owner)
    , files(projectFiles)
{
    QSettings settings;
    const QString stored = settings.value(kModeKey).toString();
    copyMode = knownMode(stored) ? stored : QStringLiteral("remote");
    folderSetting = settings.value(kFolderKey).toString();
}

LocalMedia::~LocalMedia()
{
    // The task holds a bare pointer to this object and posts calls to it, so the object must
    // outlive the task. Setting the flag first lets the task leave its read loop early.
    cancel();
    copyFuture.waitForFinished();
}

QString LocalMedia::defaultFolder() const
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                           + QStringLiteral("/media"));
}

QString LocalMedia::folder() const
{
    return folderSetting.isEmpty() ? defaultFolder() : folderSetting;
}

// Size and time are part of the key, so an edited source gets a new name and its old copy is not
// reused. "D:/A.mov" of 1000 bytes, changed at millisecond 5000, hashes "d:/a.mov|1000|5000".
QString LocalMedia::copyPath(const QString& path) const
{
    const QFileInfo info(path);
    // The lower-cased path only names the copy; it decides nothing.
    const QString key = cleanAbsolute(path).toLower() + u'|' + QString::number(info.size()) + u'|'
                        + QString::number(info.lastModified().toMSecsSinceEpoch());
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QDir::cleanPath(folder()) + u'/' + QString::fromLatin1(digest) + u'-' + info.fileName();
}

bool LocalMedia::shouldCopy(const QString& path) const
{
    if (copyMode == QLatin1String("off") || path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // The closing slash keeps a sibling such as "media2" from counting as inside "media". Files
    // inside are refused, or a finished copy would be copied again in mode "all".
    const QString inside = comparablePath(QDir::cleanPath(folder())) + u'/';
    if (comparablePath(cleanAbsolute(path)).startsWith(inside))
        return false;
    return copyMode == QLatin1String("all") || platform::isRemotePath(path);
}

void LocalMedia::enqueue(const QString& assetId, const QString& path)
{
    if (!shouldCopy(path) || (copying && currentAssetId == assetId))
        return;
    for (const auto& entry : std::as_const(queue)) {
        if (entry.first == assetId)
            return;
    }

    const QString copy = copyPath(path);
    const QFileInfo existing(copy);
    // The size must match too. A copy left by an earlier run, or made for another asset with the
    // same source, is used without copying.
    if (existing.isFile() && existing.size() == QFileInfo(path).size()) {
        files->replaceAssetPath(assetId, path, copy);
        return;
    }
    // Idle until now, so a new batch begins: its counters start at zero and the notice appears
    // once, not for each file.
    if (!copying && queue.isEmpty()) {
        copiedCount = 0;
        queuedCount = 0;
        session->notify(QStringLiteral("ネットワーク・外付けの素材を作業フォルダにコピーしています。"
                                       "終わると自動でコピーに切り替わります（その間も編集できます）"));
    }
    queue.append({assetId, path});
    ++queuedCount;
    if (copying)
        Q_EMIT changed();
    else
        startNext();
}

// An entry taken from the queue ends in finishCopy, also when it fails here before a task exists.
// finishCopy calls back into startNext while entries are left, so one bad file does not stop the
// rest.
void LocalMedia::startNext()
{
    if (copying)
        return;
    if (queue.isEmpty()) {
        copyProgress = 0;
        statusText.clear();
        Q_EMIT changed();
        return;
    }
    const auto [assetId, source] = queue.takeFirst();
    currentAssetId = assetId;
    currentPath = source;
    const QString copy = copyPath(source);
    const qint64 size = QFileInfo(source).size();

    const QString workFolder = folder();
    if (!QDir().mkpath(workFolder)) {
        finishCopy(assetId, source, QString(), QStringLiteral("作業フォルダを作れません"));
        return;
    }
    // A negative answer skips the check. Otherwise a 5 GiB file needs 6 GiB free, the file plus
    // the spare.
    const qint64 available = platform::availableBytes(workFolder);
    if (available >= 0 && available < size + kSpareBytes) {
        finishCopy(assetId, source, QString(),
                   QStringLiteral("作業フォルダの空きが足りません（必要 ") + formatByteSize(size + kSpareBytes)
                       + QStringLiteral("、空き ") + formatByteSize(available) + QStringLiteral("）"));
        return;
    }

    copying = true;
    copyProgress = 0;
    // A fresh flag for each copy: one left set by an earlier cancel must not stop this one. The
    // shared pointer keeps it alive for the task.
    cancelFlag = std::make_shared<std::atomic_bool>(false);
    statusText = QStringLiteral("素材をコピー中 %1/%2：%3")
                     .arg(copiedCount + 1)
                     .arg(queuedCount)
                     .arg(QFileInfo(source).fileName());
    Q_EMIT changed();
    copyFuture = QtConcurrent::run(&LocalMedia::copyTask, this, assetId, source, copy, size, cancelFlag);
}

// Writes to the ".part" name and renames at the end, so the final name appears only after the size
// check. A failure is carried in error, and finishCopy is posted once either way.
void LocalMedia::copyTask(LocalMedia* owner, QString assetId, QString source, QString copy, qint64 size,
                          std::shared_ptr<std::atomic_bool> cancelled)
{
    const QString partPath = copy + kPartSuffix;
    QString error;
    QFile input(source);
    QFile part(partPath);
    bool partOpened = false;
    if (!input.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("元の素材を開けません：") + input.errorString();
    } else if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QString::fromUtf8(mediamessages::kWorkFolderUnwritable) + part.errorString();
    } else {
        partOpened = true;
        QElapsedTimer sinceReport;
        sinceReport.start();
        qint64 copied = 0;
        QByteArray chunk;
        while (!input.atEnd()) {
            if (cancelled->load()) {
                error = kCancelled;
                break;
            }
            chunk = input.read(kChunk);
            // An empty read can mean the end of the file or a failure; only the error state tells
            // them apart.
            if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
                error = QStringLiteral("元の素材を読めません：") + input.errorString();
                break;
            }
            if (part.write(chunk) < chunk.size()) {
                error = QString::fromUtf8(mediamessages::kWorkFolderUnwritable) + part.errorString();
                break;
            }
            copied += chunk.size();
            if (sinceReport.elapsed() > 200) {
                sinceReport.restart();
                const double share = size > 0 ? double(copied) / double(size) : 1.0;
                QMetaObject::invokeMethod(owner, [owner, share] {
                    owner->copyProgress = share;
                    Q_EMIT owner->changed();
                }, Qt::QueuedConnection);
            }
        }
        // Closing flushes the buffered bytes, so the size below is the real one, and lets Windows
        // rename the file.
        part.close();
        if (error.isEmpty()) {
            // size was taken before the copy began, so this catches a source that grew or shrank
            // meanwhile as well as a short write.
            if (QFileInfo(partPath).size() != size) {
                error = QStringLiteral("コピーした大きさが元と違います");
            } else {
                // QFile::rename does not overwrite, so a leftover under the final name has to go
                // first.
                QFile::remove(copy);
                if (!QFile::rename(partPath, copy))
                    error = QStringLiteral("コピーしたファイルの名前を変えられません");
            }
        }
    }
    if (!error.isEmpty() && partOpened)
        QFile::remove(partPath);
    const QString result = error.isEmpty() ? copy : QString();
    QMetaObject::invokeMethod(owner, [owner, assetId, source, result, error] {
        owner->finishCopy(assetId, source, result, error);
    }, Qt::QueuedConnection);
}

// An empty copy path means failure, with the reason in error; a cancelled copy is passed over
// silently.
void LocalMedia::finishCopy(const QString& assetId, const QString& source, const QString& copy,
                            const QString& error)
{
    copying = false;
    currentAssetId.clear();
    currentPath.clear();
    if (copy.isEmpty()) {
        if (error != kCancelled) {
            session->notify(QStringLiteral("「") + QFileInfo(source).fileName()
                            + QStringLiteral("」をコピーできなかったため、元の場所のまま使います。") + error);
        }
    } else {
        ++copiedCount;
        // A switch that finds the asset gone or relinked leaves the copy in place.
        files->replaceAssetPath(assetId, source, copy);
    }
    if (!queue.isEmpty()) {
        startNext();
        return;
    }
    copyProgress = 0;
    statusText.clear();
    if (copiedCount > 0 && error.isEmpty())
        session->notify(QStringLiteral("%1個の素材を作業フォルダにコピーし、コピーを使うように切り替えました").arg(copiedCount));
    Q_EMIT changed();
}

// With a copy running, finishCopy clears the progress later, so busy stays true until then. The
// flag is read only between chunks: a copy past its last chunk still completes and its asset still
// switches.
void LocalMedia::cancel()
{
    const bool active = copying || !queue.isEmpty();
    queue.clear();
    if (cancelFlag)
        cancelFlag->store(true);
    if (active && !copying) {
        copyProgress = 0;
        statusText.clear();
        Q_EMIT changed();
    }
}

void LocalMedia::setMode(const QString& value)
{
    if (!knownMode(value) || value == copyMode)
        return;
    copyMode = value;
    QSettings().setValue(kModeKey, copyMode);
    if (copyMode == QLatin1String("off") && busy())
        cancel();
    Q_EMIT changed();
}

bool LocalMedia::setFolder(QString folderText)
{
    QString path = folderText.startsWith(QLatin1String("file:")) ? QUrl(folderText).toLocalFile() : folderText;
    path = path.trimmed().isEmpty() ? QString() : cleanAbsolute(path);
    const QString target = path.isEmpty() ? defaultFolder() : path;

    if (platform::isRemotePath(target + u'/')) {
        session->notify(QStringLiteral("ネットワークドライブや外付けのドライブは作業フォルダにできません。"
                                       "このPCのドライブを選んでください"));
        return false;
    }
    if (!QDir().mkpath(target)) {
        session->notify(QStringLiteral("作業フォルダを作れません：") + target);
        return false;
    }
    {
        // mkpath also succeeds for an existing folder that cannot be written, so a real file is
        // created; QTemporaryFile deletes it at the end of this block.
        QTemporaryFile probe(target + QStringLiteral("/write-test-XXXXXX"));
        if (!probe.open()) {
            session->notify(QString::fromUtf8(mediamessages::kWorkFolderUnwritable) + target);
            return false;
        }
    }
    // The default folder is stored as no setting at all. Copies in the former folder stay there,
    // and a running copy still ends in it.
    folderSetting = path == defaultFolder() ? QString() : path;
    QSettings settings;
    if (folderSetting.isEmpty())
        settings.remove(kFolderKey);
    else
        settings.setValue(kFolderKey, folderSetting);
    Q_EMIT changed();
    session->notify(QStringLiteral("作業フォルダを「") + QDir::toNativeSeparators(target)
                    + QStringLiteral("」にしました。これから取り込む素材のコピーに使います"));
    return true;
}

QString LocalMedia::usage()
{
    const QFileInfoList entries = QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden);
    qint64 total = 0;
    int count = 0;
    for (const QFileInfo& info : entries) {
        if (info.fileName().endsWith(kPartSuffix))
            continue;
        total += info.size();
        ++count;
    }
    if (count == 0)
        return QStringLiteral("まだありません");
    return QStringLiteral("%1（%2個）").arg(formatByteSize(total)).arg(count);
}

void LocalMedia::openFolder()
{
    QDir().mkpath(folder());
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder()));
}

} // namespace Studio
