/*
 * Opens files by descriptor and hands them to QFile only after checking them. The checks look at
 * the descriptor already held, so a path that changes meanwhile cannot lead to a different file.
 * The bounded read builds on that open and fills the caller's bytes only on success.
 */
#include "platform/inputfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Studio::platform {
namespace {

// File systems made up by the kernel: their files are no data on a disk.
bool isPseudoFileSystem(decltype(statfs::f_type) type)
{
    // The type of f_type differs between architectures. As unsigned long, values beyond the signed
    // 32-bit range, such as 0xcafe4a11, still match.
    switch (static_cast<unsigned long>(type)) {
    case 0x9fa0UL:     // proc
    case 0x62656572UL: // sysfs
    case 0x64626720UL: // debugfs
    case 0x74726163UL: // tracefs
    case 0x73636673UL: // securityfs
    case 0x27e0ebUL:   // cgroup
    case 0x63677270UL: // cgroup2
    case 0xcafe4a11UL: // bpf
    case 0x6165676cUL: // pstore
    case 0xde5e81e4UL: // efivarfs
    case 0x62656570UL: // configfs
    case 0x65735543UL: // fusectl
    case 0x1cd1UL:     // devpts
        return true;
    default:
        return false;
    }
}

bool refuse(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool openInputFile(QFile& file, const QString& path, QString* error)
{
    if (path.isEmpty())
        return refuse(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal from becoming this process's controlling one, and O_CLOEXEC keeps
    // the descriptor out of started programs.
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
        return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status;
    struct statfs system;
    const char* fault = nullptr;
    if (::fstat(handle, &status) != 0)
        fault = std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        fault = "not a regular file";
    else if (::fstatfs(handle, &system) == 0 && isPseudoFileSystem(system.f_type))
        fault = "a file of a pseudo file system";
    else if (const int flags = ::fcntl(handle, F_GETFL); flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) < 0)
        fault = std::strerror(errno);
    if (fault) {
        // Copied before the close, because strerror may return a buffer that a later call
        // overwrites.
        const QString text = QString::fromLocal8Bit(fault);
        ::close(handle);
        return refuse(error, text);
    }
    // On success file owns the descriptor and closes it; until then each failure path must close
    // it here.
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString text = file.errorString();
        ::close(handle);
        return refuse(error, text);
    }
    return true;
}

bool readInputFile(const QString& path, qint64 limit, QByteArray* bytes, QString* error)
{
    QFile file;
    if (!openInputFile(file, path, error))
        return false;
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(limit);
    const qint64 size = file.size();
    if (size > limit)
        return refuse(error, tooLarge);
    // One byte more than the reported size shows whether the file grew. With a limit of 100 and a
    // size of 60, 61 bytes are asked for; if all arrive, up to 40 more are read, and a total of
    // 101 means too large. Memory thus stays within the limit plus one byte.
    QByteArray content = file.read(size + 1);
    // Grown since it was opened: what follows, up to the limit.
    if (content.size() > size)
        content += file.read(limit + 1 - content.size());
    if (content.size() > limit)
        return refuse(error, tooLarge);
    if (file.error() != QFileDevice::NoError)
        return refuse(error, file.errorString());
    *bytes = std::move(content);
    return true;
}

} // namespace Studio::platform
