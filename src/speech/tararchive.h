#pragma once

// A gzip-compressed tar archive read with libarchive, which reports names and
// link targets exactly as the headers store them and extracts nothing by
// itself. No QObject.

#include "speech/archivereader.h"

struct archive;

namespace Studio {

class TarArchive : public ArchiveReader
{
public:
    explicit TarArchive(const QString& path);
    ~TarArchive() override;
    TarArchive(const TarArchive&) = delete;
    TarArchive& operator=(const TarArchive&) = delete;

    bool next(ArchiveEntry& entry) override;
    qint64 copyData(QIODevice& out, qint64 limit) override;
    bool failed() const override { return broken; }

private:
    struct archive* reader = nullptr;
    bool broken = false;
    bool ended = false;
};

} // namespace Studio
