#pragma once

#include "media/envelope.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace Studio {

// The envelope of a local media file's best audio stream, decoded with FFmpeg;
// an empty envelope (rate 100, no buckets) when the file has no usable sound
// or cannot be read. At most six hours are read. Any thread.
Envelope decodeEnvelope(const QString& path);

// The process-wide builder of audio envelopes. It keeps every envelope it made
// or read for the life of the process, keeps a disk cache so that each version
// of a file is decoded once, and computes missing envelopes on Qt's global
// thread pool, at most one task per file. `ready` announces the path of an
// envelope that has just been stored; it is emitted on the thread that made it,
// so receivers on the GUI thread get it queued.
class AudioAnalyzer : public QObject
{
    Q_OBJECT
public:
    static AudioAnalyzer* instance();

    // The envelope when it is known. Otherwise: synchronously, computed on the
    // calling thread and returned; asynchronously, null now and `ready` later.
    std::shared_ptr<const Envelope> envelope(const QString& path, bool synchronous);

    // The cache file of a media file: the SHA-1 of its absolute path, size and
    // modification time, so a changed file gets a new one.
    static QString cachePath(const QString& path);

Q_SIGNALS:
    void ready(const QString& path);

private:
    AudioAnalyzer() = default;
    std::shared_ptr<const Envelope> compute(const QString& path, const QString& cacheFile);

    QMutex mutex;
    QHash<QString, std::shared_ptr<const Envelope>> envelopes;
    QSet<QString> pending;
};

// The envelope of an asset's own media file (never a proxy or a local copy)
// through the process-wide analyser; null for an asset without sound, and
// without wait until the analyser has made it.
std::shared_ptr<const Envelope> assetEnvelope(const QJsonObject& document, const QString& assetId, bool wait);

} // namespace Studio
