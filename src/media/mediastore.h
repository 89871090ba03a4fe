#pragma once

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace Studio {

class Decoder;
class PicturePool;

// The one place where an asset id becomes a picture: asset id to media file, a
// pool of at most eight open decoders (the least recently requested is closed
// first) and a 128 MiB cache of decoded pictures. Shared-owned by the project,
// the image providers and background work; safe to call from any thread.
//
// Locking: one mutex guards every member and is held only for bookkeeping, never
// while a file is opened, read or decoded. Where both are held, a decoder's mutex
// is taken first, then the store's.
class MediaStore
{
public:
    MediaStore();
    ~MediaStore();
    MediaStore(const MediaStore&) = delete;
    MediaStore& operator=(const MediaStore&) = delete;

    // Registers the file of an asset. A changed path drops the asset's decoder and
    // every cached picture; the same path again changes nothing, unless the asset's
    // last picture was the offline placeholder: then its file is tried afresh.
    void setPath(const QString& id, const QString& path);
    QString path(const QString& id) const;
    // Forgets every registered asset that is not in the set.
    void retain(const QSet<QString>& ids);
    // Forgets every asset, decoder and picture and the last error.
    void clear();
    // Drops the asset's decoder and pictures but keeps its path (the file changed in place).
    void invalidate(const QString& id);
    // Rises whenever what the asset shows may have changed (a new path, the file
    // changed in place, everything forgotten); a picture's address can carry it.
    quint64 generation(const QString& id) const;

    // The picture of the asset at that source time, scaled to the width clamped to
    // 64..4096 (never enlarged). Never null: failures give the offline placeholder
    // and set the last error. forDrawing: a video without alpha comes as
    // QImage::Format_RGB32 (what the scene graph uploads as it is) instead of
    // RGBA8888.
    QImage frame(const QString& id, double seconds, int width, bool forDrawing = false);
    // True while the asset's last published picture was the offline placeholder.
    bool isOffline(const QString& id) const;
    // The last non-empty error text of a picture request; only `clear` empties it.
    QString lastError() const;

    // With read-ahead on, every decoded picture has the store decode the
    // asset's next frame on its own threads: a reader going frame by frame
    // (the render worker) finds it done while it draws the one before. Off
    // at first: a scrubbing monitor would only pay for frames it never shows.
    void setReadAhead(bool enabled);

    // The asset's decoder, made (unopened) on a miss; counts as a use of it.
    std::shared_ptr<Decoder> decoder(const QString& id);

    // The frame cache key: id, seconds as asked with six decimals, clamped width.
    static QString frameCacheKey(const QString& id, double seconds, int width, bool forDrawing = false);
    static int clampWidth(int width);

private:
    using DecoderList = std::vector<std::shared_ptr<Decoder>>;
    std::shared_ptr<Decoder> makeDecoder() const;
    void readAheadOf(const std::shared_ptr<Decoder>& decoder);
    std::shared_ptr<Decoder> takeDecoder(const QString& id, DecoderList* idle = nullptr);
    void shareThreads(qint64 now, DecoderList* idle);
    quint64 generationOf(const QString& id) const;
    void changed(const QString& id);
    void dropPictures(const QString& id);
    struct Answer {
        bool decoded = false; // decoded for the request, not the decoder's last or held picture again
        bool inRun = false;   // decoded on from the picture before it, a frame later
    };
    QImage decode(const QString& id, const QString& filePath, quint64 generation, double seconds, int width,
                  bool forDrawing, QString* errorText, Answer* answer);
    struct Run;
    void publishVideo(const QString& id, const QString& key, const QImage& picture, Answer answer);
    void passLatest(Run& run);

    mutable QMutex mutex;
    QHash<QString, QString> paths;
    struct PooledDecoder {
        std::shared_ptr<Decoder> decoder;
        qint64 lastUse = 0;
        qint64 usedAt = 0; // milliseconds on `clock`
    };
    QHash<QString, PooledDecoder> decoders;
    qint64 useCounter = 0;
    // Decoders used within the last second share the machine's cores; the
    // others keep one codec thread each.
    QElapsedTimer clock;
    QString error;
    QCache<QString, QImage> frames;
    // A forward run through an asset (playback, export) shows each picture
    // once: the cache keeps its latest picture and only `keep` of those it
    // passed, so that the run writes every picture into the buffer of one it
    // left behind. A request that has to decode again a picture the run let
    // go shows that the pattern comes back (a step back after playing): the
    // asset then keeps twice as many.
    struct Run {
        qint64 latestPicture = 0;     // QImage::cacheKey of the latest picture
        QStringList latestKeys;       // its keys in `frames`
        std::deque<QStringList> kept; // keys of the passed pictures still cached, oldest first
        std::deque<QString> letGo;    // keys of passed pictures no longer cached, newest last
        int keep = 0;
    };
    QHash<QString, Run> runs;
    // A request publishes its picture only when the asset's generation is still
    // the one it started with: every path change, retain, clear and invalidation
    // moves it on, so an earlier request cannot cache a stale picture.
    QHash<QString, quint64> generations;
    quint64 generationCounter = 0;
    quint64 clearedGeneration = 0;
    // Assets decoded as video, with the generation they were decoded at.
    QHash<QString, quint64> videoGenerations;
    // Assets whose last published picture was the offline placeholder.
    QSet<QString> offline;
    // Buffers of pictures the cache and its readers let go, for the next ones.
    const std::shared_ptr<PicturePool> pictures;
    std::atomic<bool> readingAhead{false};
    // Last, so that it is the first to go and waits for its work while the
    // rest of the store still stands.
    QThreadPool readers;
};

} // namespace Studio
