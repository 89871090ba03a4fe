#pragma once

// The speech runtime folder: the files it must hold, the ready record that
// says a preparation finished, the tests that every file operation in the
// folder goes through, and the preparation that fills it. No QObject.

#include <QList>
#include <QSslConfiguration>
#include <QString>

#include <atomic>
#include <functional>

namespace Studio {

// One file of the speech runtime.
struct SpeechRuntimeFile {
    QString name;   // file name inside the runtime folder, also the downloaded file's name
    QString url;    // HTTPS location
    QString sha256; // of the whole file: 64 lower-case hexadecimal digits
    QString target; // empty for a file used in place; "zip:<folder>" or "tar.gz:<folder>" for an archive unpacked there
    qint64 size = 0;
};

// The files the runtime is made of, for this platform. The built-in
// catalogue is compiled in from the build's catalogue file; nothing reads a
// location, size or digest at run time.
struct SpeechCatalogue {
    SpeechRuntimeFile runtime;
    SpeechRuntimeFile voiceActivity;
    SpeechRuntimeFile light;
    SpeechRuntimeFile standard;

    // Archive, voice-activity model, then the speech model of quality: the
    // light model only for exactly "light".
    QList<SpeechRuntimeFile> files(const QString& quality) const;
    // The rows of platform ("windows" or "linux"; this one's when empty) in
    // the catalogue text; every record empty when the text is not a catalogue.
    static SpeechCatalogue fromJson(const QByteArray& json, const QString& platform = QString());
    static const SpeechCatalogue& builtIn();
    // The compiled-in catalogue text, rows of every platform.
    static QByteArray builtInJson();
};

// How downloads talk to their servers. Tests name their own local server's
// certificate and a short timeout; the program uses the defaults.
struct SpeechTransfer {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    int timeoutMs = 120000; // the transfer fails when no data moves for this long
};

// The runtime folder: STUDIO_WHISPER_ROOT when set and not empty (cleaned, not
// made absolute), else the application's local data folder + "/local-ai/whisper-v1".
QString speechRuntimeRoot();
QList<SpeechRuntimeFile> speechRuntimeFiles(const QString& quality);
// SHA-256 over name, digest and target of every file, one line each.
QString speechRuntimeFingerprint(const QList<SpeechRuntimeFile>& files);
// "ready.json" matches the list and every file is there with its size (an
// archive: its folder). Sizes only: the folder is the user's own. A relative
// root is never ready, so no program is started through a path that the work
// folder would resolve.
bool speechRuntimeReady(const QString& root, const QList<SpeechRuntimeFile>& files);
// The sum of the list's sizes in decimal megabytes; 0 when the folder is ready.
double speechDownloadMegabytes(const QString& root, const QList<SpeechRuntimeFile>& files);
// Where an archive is unpacked: its format ("zip" or "tar.gz") and the folder
// inside the runtime folder. Both empty for a file used in place and for any
// other target.
struct UnpackTarget {
    QString format;
    QString folder;
};
UnpackTarget unpackTarget(const QString& target);

// The recognition program in an unpacked runtime, relative to root: the fixed
// place "bin/Release/" first, else the shallowest regular file of the
// program's name under "bin" (release layouts differ between platforms);
// empty when there is none. Links are never followed.
QString findSpeechProgram(const QString& root);
// The program that the last preparation recorded in "ready.json", else the
// fixed place.
QString speechProgramPath(const QString& root);

// Not empty, relative, no "\" or ":", no "." or ".." part; empty parts allowed.
bool isSafeRelativePath(const QString& path);
// A safe relative path of which no prefix under root is a symbolic link. A
// path that does not exist yet passes; root itself is not tested.
bool isInsideRoot(const QString& root, const QString& relativePath);
// A symbolic link (a junction counts as one).
bool isLinkOrJunction(const QString& path);
// The file at path has exactly file.size bytes whose SHA-256 is file.sha256;
// read in 8 MiB blocks, false as soon as cancel is set.
bool fileSha256(const QString& path, const SpeechRuntimeFile& file, const std::atomic_bool& cancel);

using SpeechProgress = std::function<void(qint64 doneBytes, qint64 totalBytes, const QString& text)>;

// Makes root ready for files: verifies what is there, downloads the rest over
// HTTPS (resuming kept ".part" files), checks each against its size and
// digest, unpacks the archives and writes "ready.json". Runs on a worker
// thread with its own network access; progress is called on that thread.
// Empty on success, else the sentence that says what went wrong.
QString prepareSpeechRuntime(const QString& root, const QList<SpeechRuntimeFile>& files,
                             const std::atomic_bool& cancel, const SpeechProgress& progress, qint64 freeSpaceMargin,
                             const SpeechTransfer& transfer = SpeechTransfer());

// One entry of an archive as its own headers declare it (a zip's central
// directory, a tar's entry headers).
struct ZipEntryInfo {
    QString path; // the name exactly as stored
    bool isSymLink = false;
    qint64 size = 0; // uncompressed
};

// Whether entry may be unpacked into root/folder, for zip and tar archives
// alike: a safe path inside the root through no link, not a link itself, at
// most 1 GiB, and the archive's running total (updated here) at most 4 GiB.
bool zipEntryAllowed(const QString& root, const QString& folder, const ZipEntryInfo& entry, qint64& runningTotal);

} // namespace Studio
