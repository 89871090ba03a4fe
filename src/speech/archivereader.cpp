/*
 * Puts zip and gzip-compressed tar archives behind one reading interface. The caller picks a
 * format by name, then alternates next and copyData; a false from next means either the end or an
 * error, which failed tells apart.
 */
#include "speech/archivereader.h"

#include "speech/tararchive.h"
#include "speech/ziparchive.h"

#include <QIODevice>

namespace Studio {
namespace {

// The zip reader's entries, taken in central-directory order.
class ZipEntries : public ArchiveReader
{
public:
    explicit ZipEntries(const QString& path)
        : zip(path)
    {
    }

    bool next(ArchiveEntry& entry) override
    {
        if (at >= zip.entries().size())
            return false;
        current = &zip.entries().at(at++);
        // Resets what the caller passed in, so no link target or kind is left over from the
        // previous entry. An entry that matches none of the cases below stays Other.
        entry = ArchiveEntry();
        entry.path = current->path;
        entry.permissions = current->permissions;
        entry.size = current->size;
        if (current->isSymLink) {
            entry.kind = ArchiveEntry::Kind::SymbolicLink;
            // A zip stores a link's target as its data.
            entry.linkTarget = QString::fromUtf8(zip.data(*current));
        } else if (current->isDir) {
            entry.kind = ArchiveEntry::Kind::Folder;
        } else if (current->isFile) {
            entry.kind = ArchiveEntry::Kind::File;
        }
        return true;
    }

    qint64 copyData(QIODevice& out, qint64 limit) override
    {
        // No entry is current until next has succeeded once.
        if (!current)
            return -1;
        const QByteArray bytes = zip.data(*current);
        // The size is compared with the limit before anything is written, so data that is too long
        // leaves out untouched. A short write counts as failure.
        if (bytes.size() > limit || out.write(bytes) != bytes.size())
            return -1;
        return bytes.size();
    }

    bool failed() const override { return zip.failed(); }

private:
    ZipArchive zip;
    const ZipArchive::Entry* current = nullptr;
    qsizetype at = 0;
};

} // namespace

// The caller owns the reader. A reader is returned even if the zip can't be read, so check failed
// as well as null.
std::unique_ptr<ArchiveReader> openArchive(const QString& path, const QString& format)
{
    if (format == QLatin1String("zip"))
        return std::make_unique<ZipEntries>(path);
    if (format == QLatin1String("tar.gz"))
        return std::make_unique<TarArchive>(path);
    return nullptr;
}

} // namespace Studio
