/*
 * Describes the speech runtime's files and answers whether and where they are installed. The
 * catalogue is parsed from built-in JSON and yields a file list for a quality; the fingerprint of
 * that list ties it to the "ready.json" record under the root, which speechRuntimeReady and
 * speechProgramPath read back. The path checks here also serve the preparation: relative paths
 * pass through isInsideRoot before they are used, so that no link below the root leads elsewhere.
 */
#include "speech/speechruntime.h"

#include "platform/inputfile.h"
#include "platform/sha256.h"
#include "speech/runtimecatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Studio {
namespace {

#ifdef Q_OS_WIN
const char* const kPlatform = "windows";
const char* const kProgramName = "whisper-cli.exe";
#else
const char* const kPlatform = "linux";
const char* const kProgramName = "whisper-cli";
#endif

constexpr qint64 kHashBlock = 8388608;
// The record holds one fingerprint.
constexpr qint64 kMaxReadyRecordBytes = 65536;

// Where the Windows release keeps its program, looked at first everywhere.
QString fixedProgram()
{
    return QStringLiteral("bin/Release/") + QLatin1String(kProgramName);
}

// A missing field becomes an empty string or 0 rather than an error; prepareSpeechRuntime refuses
// such a row.
SpeechRuntimeFile fileFromJson(const QJsonObject& row)
{
    SpeechRuntimeFile file;
    file.name = row.value("name").toString();
    file.url = row.value("url").toString();
    file.sha256 = row.value("sha256").toString();
    file.target = row.value("target").toString();
    file.size = qint64(row.value("size").toDouble());
    return file;
}

} // namespace

QList<SpeechRuntimeFile> SpeechCatalogue::files(const QString& quality) const
{
    // Any quality other than "light" selects the standard model. The order matters, since the
    // fingerprint depends on it.
    return {runtime, voiceActivity, quality == QLatin1String("light") ? light : standard};
}

SpeechCatalogue SpeechCatalogue::fromJson(const QByteArray& json, const QString& platform)
{
    const QString wanted = platform.isEmpty() ? QString::fromLatin1(kPlatform) : platform;
    SpeechCatalogue catalogue;
    // Malformed JSON ends as an empty array here, and the catalogue then holds only empty entries.
    const QJsonArray rows = QJsonDocument::fromJson(json).object().value("files").toArray();
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString role = row.value("role").toString();
        if (role == QLatin1String("runtime")) {
            // Runtime rows exist per platform, and those for other platforms are passed over; the
            // remaining roles are shared by all.
            if (row.value("platform").toString() == wanted)
                catalogue.runtime = fileFromJson(row);
        } else if (role == QLatin1String("voice-activity")) {
            catalogue.voiceActivity = fileFromJson(row);
        } else if (role == QLatin1String("light")) {
            catalogue.light = fileFromJson(row);
        } else if (role == QLatin1String("standard")) {
            catalogue.standard = fileFromJson(row);
        }
    }
    return catalogue;
}

const SpeechCatalogue& SpeechCatalogue::builtIn()
{
    // Parsed on first use and kept for the life of the process, so the returned reference stays
    // valid.
    static const SpeechCatalogue catalogue = fromJson(builtInJson());
    return catalogue;
}

QByteArray SpeechCatalogue::builtInJson()
{
    return QByteArray(kSpeechRuntimeCatalogue);
}

QString speechRuntimeRoot()
{
    const QString root = qEnvironmentVariable("STUDIO_WHISPER_ROOT");
    if (!root.isEmpty())
        return QDir::cleanPath(root);
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/local-ai/whisper-v1");
}

QList<SpeechRuntimeFile> speechRuntimeFiles(const QString& quality)
{
    return SpeechCatalogue::builtIn().files(quality);
}

// Line breaks keep neighbouring fields apart, so "ab" with "c" does not hash like "a" with "bc".
// Changing a name, digest, target or the order makes an existing record stale; changing a URL does
// not.
QString speechRuntimeFingerprint(const QList<SpeechRuntimeFile>& files)
{
    platform::Sha256 hash;
    for (const SpeechRuntimeFile& file : files)
        hash.add((file.name + u'\n' + file.sha256 + u'\n' + file.target + u'\n').toUtf8());
    return QString::fromLatin1(hash.hex());
}

// A quick test that hashes no file: it compares the record's fingerprint, then looks at sizes and
// folders. Contents were verified when the record was written.
bool speechRuntimeReady(const QString& root, const QList<SpeechRuntimeFile>& files)
{
    if (files.isEmpty() || QDir::isRelativePath(root))
        return false;
    QByteArray record;
    if (!platform::readInputFile(root + QStringLiteral("/ready.json"), kMaxReadyRecordBytes, &record))
        return false;
    const QJsonObject ready = QJsonDocument::fromJson(record).object();
    if (ready.value("files").toString() != speechRuntimeFingerprint(files))
        return false;
    for (const SpeechRuntimeFile& file : files) {
        if (!isInsideRoot(root, file.name))
            return false;
        if (file.target.isEmpty()) {
            if (QFileInfo(root + u'/' + file.name).size() != file.size)
                return false;
        } else if (const UnpackTarget unpack = unpackTarget(file.target); !unpack.format.isEmpty()) {
            if (!QFileInfo(root + u'/' + unpack.folder).isDir())
                return false;
        }
    }
    return true;
}

double speechDownloadMegabytes(const QString& root, const QList<SpeechRuntimeFile>& files)
{
    if (speechRuntimeReady(root, files))
        return 0;
    qint64 bytes = 0;
    for (const SpeechRuntimeFile& file : files)
        bytes += file.size;
    // Decimal megabytes: 150000000 bytes give 150.
    return double(bytes) / 1000000.0;
}

// Splits a target at its format prefix: "zip:bin" gives the format "zip" and the folder "bin".
// Anything else gives an empty format, which callers take as nothing to unpack.
UnpackTarget unpackTarget(const QString& target)
{
    for (const char* format : {"zip", "tar.gz"}) {
        const QString prefix = QLatin1String(format) + u':';
        if (target.startsWith(prefix))
            return {QLatin1String(format), target.mid(prefix.size())};
    }
    return {};
}

// Tries the fixed place first, then searches "bin" level by level, so the program nearest the top
// wins, and within a level the first by name order. The result is relative to root, or empty if
// nothing is found.
QString findSpeechProgram(const QString& root)
{
    const QString name = QLatin1String(kProgramName);
    const QString fixed = fixedProgram();
    if (isInsideRoot(root, fixed) && QFileInfo(root + u'/' + fixed).isFile())
        return fixed;
    if (!isInsideRoot(root, QStringLiteral("bin")))
        return {};
    QStringList level{QStringLiteral("bin")};
    while (!level.isEmpty()) {
        QStringList deeper;
        for (const QString& folder : std::as_const(level)) {
            const QFileInfoList entries = QDir(root + u'/' + folder)
                                              .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                                 | QDir::System,
                                                             QDir::Name);
            for (const QFileInfo& entry : entries) {
                // Skipping links keeps the search below the root and free of cycles.
                if (entry.isSymLink() || entry.isJunction())
                    continue;
                const QString path = folder + u'/' + entry.fileName();
                if (entry.isFile() && entry.fileName() == name)
                    return path;
                if (entry.isDir())
                    deeper << path;
            }
        }
        level = deeper;
    }
    return {};
}

QString speechProgramPath(const QString& root)
{
    QByteArray record;
    if (platform::readInputFile(root + QStringLiteral("/ready.json"), kMaxReadyRecordBytes, &record)) {
        const QString program = QJsonDocument::fromJson(record).object().value("program").toString();
        // The record is a file on disk that may have been changed, so its path is checked again
        // before use.
        if (!program.isEmpty() && isInsideRoot(root, program))
            return root + u'/' + program;
    }
    return root + u'/' + fixedProgram();
}

// Accepts "a/b.txt" and refuses "../a", "./a", "/a", "C:a" and anything with a backslash. Purely
// textual: the path need not exist.
bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || !QDir::isRelativePath(path) || path.contains(u'\\') || path.contains(u':'))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    }
    return true;
}

// For "a/b" it tests root/a and then root/a/b, as a link at any step could lead outside. The root
// itself is not tested, and parts that do not exist yet pass, so it also serves for files about to
// be created.
bool isInsideRoot(const QString& root, const QString& relativePath)
{
    if (!isSafeRelativePath(relativePath))
        return false;
    QString path = root;
    const QStringList parts = relativePath.split(u'/');
    for (const QString& part : parts) {
        path += u'/' + part;
        if (isLinkOrJunction(path))
            return false;
    }
    return true;
}

bool isLinkOrJunction(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

// Compares the size first, which spares reading a file that cannot match. False can also mean
// cancelled or unreadable, so callers must look at cancel themselves.
bool fileSha256(const QString& path, const SpeechRuntimeFile& file, const std::atomic_bool& cancel)
{
    QFile input(path);
    if (QFileInfo(path).size() != file.size || !input.open(QIODevice::ReadOnly))
        return false;
    platform::Sha256 hash;
    QByteArray block(kHashBlock, Qt::Uninitialized);
    for (;;) {
        if (cancel.load())
            return false;
        const qint64 got = input.read(block.data(), kHashBlock);
        if (got < 0)
            return false;
        if (got == 0) {
            // A read of 0 bytes is normally the end of the file, but an error must not pass for
            // it.
            if (input.error() != QFileDevice::NoError)
                return false;
            break;
        }
        hash.add(QByteArrayView(block.constData(), got));
    }
    return QString::fromLatin1(hash.hex()) == file.sha256;
}

} // namespace Studio
