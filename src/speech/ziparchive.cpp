/*
 * Reads the same path twice: storedNames() walks the central directory by hand for the raw names,
 * then Qt's reader supplies the attributes and the data. The constructor joins both lists by
 * position, so an entry's index also finds the name under which the reader knows it, and data()
 * goes through that index. When either pass fails or the counts differ, the constructor stops
 * before adding an entry and failed() stays true.
 */
#include "speech/ziparchive.h"

#include <QtGui/private/qzipreader_p.h>

namespace Studio {
namespace {

// Builds the value from the highest byte down: 50 4b 05 06 becomes 0x06054b50. At most four bytes
// fit, and at + width must stay inside bytes.
quint32 readLe(const QByteArray& bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// The stored names of the central directory, in order; false when the
// directory cannot be found or runs past the file.
bool storedNames(QFile& file, QStringList& names)
{
    const qint64 size = file.size();
    // The end record is 22 bytes plus a comment of up to 65535, so it starts within this tail.
    const qint64 tail = std::min<qint64>(size, 22 + 65535);
    if (tail < 22 || !file.seek(size - tail))
        return false;
    const QByteArray end = file.read(tail);
    qsizetype record = -1;
    // Searched from the back, starting where a whole record still fits, so that the fixed fields
    // below can be read without running past the end.
    for (qsizetype at = end.size() - 22; at >= 0; --at) {
        if (readLe(end, at, 4) == 0x06054b50) {
            record = at;
            break;
        }
    }
    if (record < 0)
        return false;
    const quint32 count = readLe(end, record + 10, 2);
    const quint32 directorySize = readLe(end, record + 12, 4);
    const quint32 directoryOffset = readLe(end, record + 16, 4);
    // Widened before adding, as the sum of two 32-bit values could wrap and pass the test.
    if (qint64(directoryOffset) + directorySize > size || !file.seek(directoryOffset))
        return false;
    const QByteArray directory = file.read(directorySize);
    qsizetype at = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || readLe(directory, at, 4) != 0x02014b50)
            return false;
        const quint32 nameLength = readLe(directory, at + 28, 2);
        const quint32 extraLength = readLe(directory, at + 30, 2);
        const quint32 commentLength = readLe(directory, at + 32, 2);
        if (at + 46 + nameLength > directory.size())
            return false;
        names << QString::fromUtf8(directory.mid(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

} // namespace

ZipArchive::ZipArchive(const QString& path)
{
    QFile file(path);
    QStringList names;
    if (!file.open(QIODevice::ReadOnly) || !storedNames(file, names)) {
        broken = true;
        return;
    }
    file.close();
    reader = std::make_unique<QZipReader>(path);
    const QList<QZipReader::FileInfo> infos = reader->fileInfoList();
    // Joining by position needs equal counts.
    if (reader->status() != QZipReader::NoError || infos.size() != names.size()) {
        broken = true;
        return;
    }
    for (int i = 0; i < infos.size(); ++i) {
        const QZipReader::FileInfo& info = infos.at(i);
        Entry entry;
        entry.path = names.at(i);
        entry.isSymLink = info.isSymLink;
        // A name ending in "/" is a folder whatever attributes it was stored with.
        entry.isDir = info.isDir || (entry.path.endsWith(u'/') && !info.isSymLink);
        entry.isFile = info.isFile && !entry.isDir;
        entry.permissions = info.permissions;
        entry.size = info.size;
        entry.index = i;
        list << entry;
        readerPaths << info.filePath;
    }
}

ZipArchive::~ZipArchive() = default;

QByteArray ZipArchive::data(const Entry& entry) const
{
    if (!reader || entry.index < 0 || entry.index >= readerPaths.size())
        return {};
    return reader->fileData(readerPaths.at(entry.index));
}

bool ZipArchive::failed() const
{
    return broken || !reader || reader->status() != QZipReader::NoError;
}

} // namespace Studio
