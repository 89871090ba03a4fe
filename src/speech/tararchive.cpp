/*
 * Walks a gzip-compressed tar archive from front to back through libarchive's streaming reader.
 * next reads one header into an ArchiveEntry, and copyData then streams that same entry's bytes,
 * so it has to run before the following next. A read error sets broken, after which both methods
 * refuse; a normal end sets ended, which only next consults. Names and link targets are handed on
 * without judging them.
 */
#include "speech/tararchive.h"

#include <QIODevice>

#include <archive.h>
#include <archive_entry.h>

namespace Studio {
namespace {

constexpr qint64 kBlock = 1048576;

// A header field as stored: UTF-8 where the archive says so, else its raw bytes
// read as UTF-8 (a name that is neither still reaches the path checks).
QString storedText(const char* utf8, const char* raw)
{
    if (utf8)
        return QString::fromUtf8(utf8);
    return raw ? QString::fromUtf8(raw) : QString();
}

// Qt has separate owner and user flags, so each owner bit sets both. Mode 0644 gives read and
// write to owner and user, and read to group and others; set-id and sticky bits have no row and
// are dropped.
QFile::Permissions permissionsOf(mode_t mode)
{
    struct Bit {
        mode_t mode;
        QFile::Permissions permissions;
    };
    static const Bit bits[] = {
        {0400, QFile::ReadOwner | QFile::ReadUser}, {0200, QFile::WriteOwner | QFile::WriteUser},
        {0100, QFile::ExeOwner | QFile::ExeUser},   {0040, QFile::ReadGroup},
        {0020, QFile::WriteGroup},                  {0010, QFile::ExeGroup},
        {0004, QFile::ReadOther},                   {0002, QFile::WriteOther},
        {0001, QFile::ExeOther}};
    QFile::Permissions permissions;
    for (const Bit& bit : bits) {
        if (mode & bit.mode)
            permissions |= bit.permissions;
    }
    return permissions;
}

} // namespace

// A failed open throws nothing: it sets broken, next returns false, and failed() tells this from a
// plain end.
TarArchive::TarArchive(const QString& path)
    : reader(archive_read_new())
{
    // Only what the target names: tar formats behind gzip, nothing else.
    if (!reader || archive_read_support_filter_gzip(reader) != ARCHIVE_OK
        || archive_read_support_format_tar(reader) != ARCHIVE_OK
        || archive_read_open_filename(reader, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK)
        broken = true;
}

TarArchive::~TarArchive()
{
    if (reader)
        archive_read_free(reader);
}

bool TarArchive::next(ArchiveEntry& entry)
{
    if (broken || ended)
        return false;
    // The reader owns the header and reuses it, so what is needed is copied into entry.
    struct archive_entry* header = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &header);
        if (status == ARCHIVE_EOF) {
            ended = true;
            return false;
        }
        // ARCHIVE_WARN still delivers an entry and is accepted; other statuses end the walk for
        // good.
        if ((status != ARCHIVE_OK && status != ARCHIVE_WARN) || !header) {
            broken = true;
            return false;
        }
        entry = ArchiveEntry();
        entry.path = storedText(archive_entry_pathname_utf8(header), archive_entry_pathname(header));
        // "tar -C dir -czf x.tar.gz ." names every entry "./..." and adds the
        // archive's own root "./": the same place as without the prefix.
        while (entry.path.startsWith(QLatin1String("./")))
            entry.path.remove(0, 2);
        if (!entry.path.isEmpty() || archive_entry_filetype(header) != AE_IFDIR)
            break;
    }
    entry.permissions = permissionsOf(archive_entry_perm(header));
    entry.size = archive_entry_size_is_set(header) ? qint64(archive_entry_size(header)) : 0;
    // Tested before the file type, because a tar hard link can carry the type of a regular file.
    if (archive_entry_hardlink(header) || archive_entry_hardlink_utf8(header)) {
        entry.kind = ArchiveEntry::Kind::HardLink;
        entry.linkTarget = storedText(archive_entry_hardlink_utf8(header), archive_entry_hardlink(header));
        return true;
    }
    switch (archive_entry_filetype(header)) {
    case AE_IFDIR:
        entry.kind = ArchiveEntry::Kind::Folder;
        break;
    case AE_IFREG:
        entry.kind = ArchiveEntry::Kind::File;
        break;
    case AE_IFLNK:
        entry.kind = ArchiveEntry::Kind::SymbolicLink;
        entry.linkTarget = storedText(archive_entry_symlink_utf8(header), archive_entry_symlink(header));
        break;
    default:
        entry.kind = ArchiveEntry::Kind::Other;
        break;
    }
    return true;
}

qint64 TarArchive::copyData(QIODevice& out, qint64 limit)
{
    if (broken)
        return -1;
    QByteArray block(kBlock, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const la_ssize_t got = archive_read_data(reader, block.data(), size_t(block.size()));
        if (got < 0) {
            broken = true;
            return -1;
        }
        if (got == 0)
            return total;
        // The block is tested before it is written, so out never gets more than limit bytes: with
        // limit 10 and 8 written, 2 more pass and 3 fail. Failing here leaves broken unset.
        if (total + got > limit || out.write(block.constData(), got) != got)
            return -1;
        total += got;
    }
}

} // namespace Studio
