/*
 * Answers questions about the volume behind a path from QStorageInfo and sysfs. The public queries
 * first look for a replacement function in a shared, mutex-guarded record and otherwise ask the
 * system. Paths are first reduced to an existing ancestor by the system queries, while a
 * replacement receives the path as the caller gave it.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>

namespace Studio::platform {
namespace {

// The replacement functions; an empty one means the system is asked. The mutex guards both, since
// they may be set and read on different threads.
struct Queries {
    QMutex mutex;
    std::function<VolumeFacts(const QString&)> facts;
    std::function<qint64(const QString&)> available;
};

Queries& queries()
{
    static Queries instance;
    return instance;
}

// The nearest folder of path that exists, so a work folder about to be made is
// judged by the drive it will be made on.
QString existingAncestor(const QString& path)
{
    // An absolute, clean path makes the climb end at "/" at the latest, whose parent is itself.
    // With only /media present, /media/a/b is tried, then /media/a, then /media is returned.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(current)) {
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return current;
}

// The removable flag of the block device behind a device node such as
// /dev/sdb1: a partition carries no flag of its own, its disk does.
bool deviceRemovable(const QByteArray& device)
{
    if (!device.startsWith("/dev/"))
        return false;
    // The canonical path follows links, so a node that is a symbolic link gives the kernel's own
    // device name, which sysfs uses. It is empty when the node does not exist.
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(u'/', -1);
    if (name.isEmpty())
        return false;
    const QString node = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (node.isEmpty())
        return false;
    // For sdb1 the resolved node ends in sdb/sdb1 and has no flag file, so the parent's
    // sdb/removable is read. A whole disk answers on the first pass. The file ends in a newline,
    // hence the trim.
    for (const QString& folder : {node, QFileInfo(node).path()}) {
        QFile flag(folder + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.read(16).trimmed() == "1";
    }
    return false;
}

} // namespace

bool isRemoteVolume(const QByteArray& fileSystemType, bool removable)
{
    static const QByteArrayList remote = {"nfs",  "nfs4", "cifs", "smb3", "smbfs",   "fuse.sshfs",
                                          "9p",   "afs",  "ceph", "davfs", "iso9660", "udf"};
    return removable || remote.contains(fileSystemType);
}

VolumeFacts systemVolumeFacts(const QString& path)
{
    const QStorageInfo storage(existingAncestor(path));
    VolumeFacts facts;
    if (!storage.isValid())
        return facts;
    facts.known = true;
    facts.fileSystemType = storage.fileSystemType();
    facts.removable = deviceRemovable(storage.device());
    return facts;
}

qint64 systemAvailableBytes(const QString& path)
{
    const QStorageInfo storage(existingAncestor(path));
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

VolumeFacts volumeFacts(const QString& path)
{
    std::function<VolumeFacts(const QString&)> query;
    {
        // The function is copied under the lock and called after it is released. The mutex is not
        // recursive, so a replacement that itself calls volumeFacts or availableBytes would
        // otherwise deadlock.
        QMutexLocker lock(&queries().mutex);
        query = queries().facts;
    }
    return query ? query(path) : systemVolumeFacts(path);
}

bool isRemotePath(const QString& path)
{
    const VolumeFacts facts = volumeFacts(path);
    // A volume that was not found counts as local.
    return facts.known && isRemoteVolume(facts.fileSystemType, facts.removable);
}

qint64 availableBytes(const QString& path)
{
    std::function<qint64(const QString&)> query;
    {
        QMutexLocker lock(&queries().mutex);
        query = queries().available;
    }
    return query ? query(path) : systemAvailableBytes(path);
}

void setVolumeFactsQuery(std::function<VolumeFacts(const QString& path)> query)
{
    QMutexLocker lock(&queries().mutex);
    queries().facts = std::move(query);
}

void setAvailableBytesQuery(std::function<qint64(const QString& path)> query)
{
    QMutexLocker lock(&queries().mutex);
    queries().available = std::move(query);
}

} // namespace Studio::platform
