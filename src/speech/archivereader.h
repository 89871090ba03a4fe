#pragma once

// An archive read entry by entry for unpacking: each entry as the archive's
// own headers declare it (names exactly as stored, never cleaned), then its
// data. The runtime's zip and gzip-compressed tar archives both read this
// way, so one set of entry rules covers them. No QObject.

#include <QFile>
#include <QString>

#include <memory>

class QIODevice;

namespace Studio {

struct ArchiveEntry {
    enum class Kind { Folder, File, SymbolicLink, HardLink, Other };
    QString path; // exactly as stored
    Kind kind = Kind::Other;
    QString linkTarget; // a link's target exactly as stored
    QFile::Permissions permissions;
    qint64 size = 0; // of the data, as declared
};

class ArchiveReader
{
public:
    virtual ~ArchiveReader() = default;
    // The next entry in archive order; false at the end and on a read error.
    virtual bool next(ArchiveEntry& entry) = 0;
    // Writes the current entry's data to out, at most limit bytes; the
    // number of bytes, or -1 when reading or writing fails or the data runs
    // past limit.
    virtual qint64 copyData(QIODevice& out, qint64 limit) = 0;
    // The archive could not be opened or read to its end.
    virtual bool failed() const = 0;
};

// The reader for an unpack target's format: "zip" or "tar.gz"; null for any other.
std::unique_ptr<ArchiveReader> openArchive(const QString& path, const QString& format);

} // namespace Studio
