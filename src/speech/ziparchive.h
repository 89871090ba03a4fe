#pragma once

// A zip archive read for unpacking. Qt's zip reader is private API and cleans
// the names it reports ("../x" becomes "x"), so the names are taken from the
// central directory exactly as stored, for the path checks, and the data
// from Qt's reader. No QObject.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

class QZipReader;

namespace Studio {

class ZipArchive
{
public:
    struct Entry {
        QString path;     // exactly as stored
        bool isDir = false;
        bool isFile = false;
        bool isSymLink = false;
        QFile::Permissions permissions;
        qint64 size = 0;  // uncompressed, as declared
        int index = 0;    // for data()
    };

    explicit ZipArchive(const QString& file);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // In archive order; none when the archive cannot be read.
    const QList<Entry>& entries() const { return list; }
    QByteArray data(const Entry& entry) const;
    // The archive could not be opened or read, or its directory disagrees
    // with what the reader found.
    bool failed() const;

private:
    std::unique_ptr<QZipReader> reader;
    QList<Entry> list;
    QList<QString> readerPaths;
    bool broken = false;
};

} // namespace Studio
