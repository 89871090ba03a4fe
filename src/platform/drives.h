#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace Studio::platform {

// What the system says about the volume a path lies on.
struct VolumeFacts {
    bool known = false;        // the mount was found
    QByteArray fileSystemType; // as the mount table names it ("ext4", "nfs4", "fuse.sshfs", ...)
    bool removable = false;    // the block device's sysfs "removable" flag is 1
};

// The drive class from the facts alone: network and optical file systems are
// remote, so is a removable block device; everything else is local.
bool isRemoteVolume(const QByteArray& fileSystemType, bool removable);

// The facts for a path (a file or folder; a path that does not exist yet is
// asked about through its nearest existing folder).
VolumeFacts volumeFacts(const QString& path);

// Whether a path lies on a network, removable or optical drive.
bool isRemotePath(const QString& path);

// Bytes available to this user on the volume of a path; -1 when the volume is
// not known.
qint64 availableBytes(const QString& path);

// For tests: replace the queries behind volumeFacts and availableBytes (an empty
// function brings the system's own back), so that a temporary folder can count
// as remote or as full.
void setVolumeFactsQuery(std::function<VolumeFacts(const QString& path)> query);
void setAvailableBytesQuery(std::function<qint64(const QString& path)> query);

// The system's own queries, for a replacement that changes only some paths.
VolumeFacts systemVolumeFacts(const QString& path);
qint64 systemAvailableBytes(const QString& path);

} // namespace Studio::platform
