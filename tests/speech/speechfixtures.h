#pragma once

// Speech runtime folders for the tests: record lists served by the local test
// server only, sparse files of a record's size, and ready records.

#include "common/testfiles.h"
#include "speech/speechruntime.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace fixtures {

// A record for bytes served at url. Anything but a loopback address is refused
// at once, so no test can ever reach the built-in catalogue's hosts.
inline Studio::SpeechRuntimeFile servedFile(const QString& name, const QUrl& url, const QByteArray& bytes,
                                            const QString& target = QString())
{
    if (!QHostAddress(url.host()).isLoopback())
        qFatal("a test download may only come from a loopback address, not %s", qPrintable(url.host()));
    Studio::SpeechRuntimeFile file;
    file.name = name;
    file.url = url.toString();
    file.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    file.target = target;
    file.size = bytes.size();
    return file;
}

// A file of size bytes that takes no room on disk.
inline void sparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(path));
}

// An archive written by a test script under tests/speech (make_zip.py,
// make_tar.py) from the JSON on its standard input.
inline QByteArray madeArchive(const QString& script, const QJsonDocument& input)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("archive"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/speech/") + script, archive});
    python.write(input.toJson());
    python.closeWriteChannel();
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(script), python.readAllStandardError().constData());
    return readAll(archive);
}

inline void writeReady(const QString& root, const QList<Studio::SpeechRuntimeFile>& files)
{
    const QJsonObject ready{{"version", 1}, {"files", Studio::speechRuntimeFingerprint(files)}};
    writeAll(root + QStringLiteral("/ready.json"), QJsonDocument(ready).toJson(QJsonDocument::Compact));
}

// Every file of the list at its size (archives: their folder) and a matching
// ready record: a folder the ready test accepts without a byte downloaded.
inline void seedReadyFolder(const QString& root, const QList<Studio::SpeechRuntimeFile>& files)
{
    for (const Studio::SpeechRuntimeFile& file : files) {
        sparseFile(root + u'/' + file.name, file.size);
        if (const Studio::UnpackTarget unpack = Studio::unpackTarget(file.target); !unpack.format.isEmpty())
            QDir().mkpath(root + u'/' + unpack.folder);
    }
    writeReady(root, files);
}

} // namespace fixtures
