#include "media/mediastore.h"

#include "document/refusals.h"
#include "media/decoder.h"
#include "media/picturepool.h"
#include "media/probe.h"
#include "platform/inputfile.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>

#include <algorithm>

namespace Studio {

namespace {

constexpr int maximumDecoders = 8;
constexpr int cacheKibibytes = 131072;
constexpr qint64 activeMilliseconds = 1000;
// Idle picture buffers kept for reuse: four 1080p pictures.
constexpr qsizetype idlePictureBytes = 4 * 1920 * 1080 * 4;
// Passed pictures of a forward run kept at most, and keys of those let go
// remembered for telling a step back.
constexpr int maximumKept = 64;
constexpr std::size_t rememberedKeys = 64;

int pictureCost(const QImage& picture)
{
    return std::max<int>(1, int(picture.sizeInBytes() / 1024));
}

QImage offlinePlaceholder(const QString& fileName)
{
    QImage image(640, 360, QImage::Format_RGBA8888);
    image.fill(QColor(QStringLiteral("#36202a")));
    QPainter painter(&image);
    painter.setPen(QColor(QStringLiteral("#f2a6b8")));
    QFont font(QStringLiteral("Yu Gothic UI"));
    font.setPointSize(15);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(25, 25, -25, -25), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("MEDIA OFFLINE\n") + fileName);
    return image;
}

// A still image through Qt's reader, upright as its metadata says and scaled
// down (never up) to the width.
QImage readStill(QImageReader& reader, int width)
{
    reader.setAutoTransform(true);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = reader.size();
    const QSize shown = turned ? stored.transposed() : stored;
    if (shown.isValid() && width < shown.width()) {
        const QSize scaled = shown.scaled(width, 1000000, Qt::KeepAspectRatio);
        reader.setScaledSize(turned ? scaled.transposed() : scaled);
    }
    return reader.read();
}

} // namespace

MediaStore::MediaStore()
    : pictures(PicturePool::create(idlePictureBytes))
{
    frames.setMaxCost(cacheKibibytes);
    clock.start();
    readers.setMaxThreadCount(maximumDecoders);
}

MediaStore::~MediaStore()
{
    readers.waitForDone();
}

void MediaStore::setReadAhead(bool enabled)
{
    readingAhead = enabled;
}

std::shared_ptr<Decoder> MediaStore::makeDecoder() const
{
    auto made = std::make_shared<Decoder>();
    made->pictures = pictures;
    return made;
}

void MediaStore::readAheadOf(const std::shared_ptr<Decoder>& decoder)
{
    if (!readingAhead || decoder->readingAhead.exchange(true))
        return;
    readers.start([decoder] {
        QMutexLocker lock(&decoder->mutex);
        decoder->readAhead();
        decoder->readingAhead = false;
    });
}

int MediaStore::clampWidth(int width)
{
    return std::clamp(width, 64, 4096);
}

QString MediaStore::frameCacheKey(const QString& id, double seconds, int width, bool forDrawing)
{
    return id + QLatin1Char(':') + QString::number(seconds, 'f', 6) + QLatin1Char(':')
        + QString::number(clampWidth(width)) + (forDrawing ? QStringLiteral(":d") : QString());
}

quint64 MediaStore::generationOf(const QString& id) const
{
    return std::max(generations.value(id), clearedGeneration);
}

void MediaStore::changed(const QString& id)
{
    generations.insert(id, ++generationCounter);
    offline.remove(id);
}

void MediaStore::dropPictures(const QString& id)
{
    decoders.remove(id);
    runs.remove(id);
    const QString prefix = id + QLatin1Char(':');
    const QList<QString> keys = frames.keys();
    for (const QString& key : keys) {
        if (key.startsWith(prefix))
            frames.remove(key);
    }
    changed(id);
}

void MediaStore::setPath(const QString& id, const QString& path)
{
    QMutexLocker lock(&mutex);
    if (paths.value(id) == path) {
        // Media that was offline may be back (a copy finished, a drive returned):
        // registering it again gives it a fresh try instead of the cached placeholder.
        if (offline.contains(id))
            dropPictures(id);
        return;
    }
    paths.insert(id, path);
    decoders.remove(id);
    frames.clear();
    runs.clear();
    changed(id);
}

QString MediaStore::path(const QString& id) const
{
    QMutexLocker lock(&mutex);
    return paths.value(id);
}

void MediaStore::retain(const QSet<QString>& ids)
{
    QMutexLocker lock(&mutex);
    bool removed = false;
    for (auto it = paths.begin(); it != paths.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        decoders.remove(it.key());
        changed(it.key());
        it = paths.erase(it);
        removed = true;
    }
    if (removed) {
        frames.clear();
        runs.clear();
    }
}

void MediaStore::clear()
{
    QMutexLocker lock(&mutex);
    paths.clear();
    decoders.clear();
    frames.clear();
    runs.clear();
    error.clear();
    generations.clear();
    videoGenerations.clear();
    offline.clear();
    clearedGeneration = ++generationCounter;
}

void MediaStore::invalidate(const QString& id)
{
    QMutexLocker lock(&mutex);
    dropPictures(id);
    changed(id);
}

quint64 MediaStore::generation(const QString& id) const
{
    QMutexLocker lock(&mutex);
    return generationOf(id);
}

bool MediaStore::isOffline(const QString& id) const
{
    QMutexLocker lock(&mutex);
    return offline.contains(id);
}

QString MediaStore::lastError() const
{
    QMutexLocker lock(&mutex);
    return error;
}

std::shared_ptr<Decoder> MediaStore::decoder(const QString& id)
{
    QMutexLocker lock(&mutex);
    return takeDecoder(id);
}

std::shared_ptr<Decoder> MediaStore::takeDecoder(const QString& id, DecoderList* idle)
{
    ++useCounter;
    const qint64 now = clock.elapsed();
    std::shared_ptr<Decoder> taken;
    if (const auto found = decoders.find(id); found != decoders.end()) {
        found->lastUse = useCounter;
        found->usedAt = now;
        taken = found->decoder;
    } else {
        while (decoders.size() > maximumDecoders - 1) {
            auto oldest = decoders.cbegin();
            for (auto it = decoders.cbegin(); it != decoders.cend(); ++it) {
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            }
            // A request that still holds the evicted decoder keeps it alive and finishes.
            decoders.erase(oldest);
        }
        taken = makeDecoder();
        decoders.insert(id, {taken, useCounter, now});
    }
    shareThreads(now, idle);
    return taken;
}

void MediaStore::shareThreads(qint64 now, DecoderList* idle)
{
    int active = 0;
    for (const PooledDecoder& pooled : std::as_const(decoders))
        active += now - pooled.usedAt < activeMilliseconds;
    // One decoder at work gets what FFmpeg would choose for the machine; several
    // share its cores, so the pool never runs more codec threads than it has.
    const int share = active <= 1 ? 0 : std::max(1, QThread::idealThreadCount() / active);
    for (const PooledDecoder& pooled : std::as_const(decoders)) {
        if (now - pooled.usedAt < activeMilliseconds) {
            pooled.decoder->threadAllowance = share;
            continue;
        }
        pooled.decoder->threadAllowance = 1;
        if (idle && pooled.decoder->threadSetting != 1)
            idle->push_back(pooled.decoder);
    }
}

QImage MediaStore::frame(const QString& id, double seconds, int width, bool forDrawing)
{
    const int clampedWidth = clampWidth(width);
    const QString key = frameCacheKey(id, seconds, clampedWidth, forDrawing);

    QString filePath;
    quint64 generation = 0;
    bool knownVideo = false;
    {
        QMutexLocker lock(&mutex);
        if (const QImage* cached = frames.object(key))
            return *cached;
        filePath = paths.value(id);
        generation = generationOf(id);
        knownVideo = videoGenerations.contains(id) && videoGenerations.value(id) == generation;
    }

    QImage picture;
    QString errorText;
    Answer answer;
    const QFileInfo info(filePath);
    QFile file;
    bool video = false;
    if (filePath.isEmpty()) {
        errorText = QString::fromUtf8(refusals::kAssetMissing) + id;
    } else if (!platform::openInputFile(file, filePath)) {
        // Only regular files of real file systems: a FIFO, a device or a file
        // of /proc could block the decoding thread or never end.
        errorText = QString::fromUtf8(refusals::kAssetMissing) + info.fileName();
    } else if (knownVideo) {
        // Decoded as video before at this generation: no image reader probes
        // the file's header again for every frame.
        file.close();
        video = true;
        picture = decode(id, filePath, generation, seconds, clampedWidth, forDrawing, &errorText, &answer);
    } else {
        QImageReader reader(&file, QByteArray());
        if (readsAsStill(reader, info.suffix())) {
            picture = readStill(reader, clampedWidth);
            if (picture.isNull())
                errorText = QStringLiteral("画像を読み込めません: ") + info.fileName();
        } else {
            file.close();
            video = true;
            picture = decode(id, filePath, generation, seconds, clampedWidth, forDrawing, &errorText, &answer);
        }
    }

    const bool failed = picture.isNull();
    if (failed)
        picture = offlinePlaceholder(filePath.isEmpty() ? QString() : info.fileName());

    QMutexLocker lock(&mutex);
    if (!errorText.isEmpty())
        error = errorText;
    if (paths.value(id) == filePath && generationOf(id) == generation) {
        if (video && !failed) {
            publishVideo(id, key, picture, answer);
            videoGenerations.insert(id, generation);
        } else {
            frames.insert(key, new QImage(picture), pictureCost(picture));
        }
        if (failed)
            offline.insert(id);
        else
            offline.remove(id);
    }
    return picture;
}

void MediaStore::passLatest(Run& run)
{
    if (run.latestKeys.isEmpty())
        return;
    run.kept.push_back(run.latestKeys);
    run.latestKeys.clear();
    run.latestPicture = 0;
    while (run.kept.size() > std::size_t(run.keep)) {
        for (const QString& key : run.kept.front()) {
            frames.remove(key);
            run.letGo.push_back(key);
        }
        run.kept.pop_front();
    }
    while (run.letGo.size() > rememberedKeys)
        run.letGo.pop_front();
}

void MediaStore::publishVideo(const QString& id, const QString& key, const QImage& picture, Answer answer)
{
    Run& run = runs[id];
    if (answer.decoded) {
        const auto gone = std::find(run.letGo.begin(), run.letGo.end(), key);
        if (gone != run.letGo.end()) {
            run.letGo.erase(gone);
            run.keep = std::min(maximumKept, std::max(2, run.keep * 2));
        }
    }
    if (picture.cacheKey() != run.latestPicture) {
        // The run moved on from its latest picture; a seek or a jump leaves
        // that one cached like any other.
        if (answer.inRun)
            passLatest(run);
        run.latestKeys.clear();
        run.latestPicture = picture.cacheKey();
    }
    run.latestKeys.push_back(key);
    frames.insert(key, new QImage(picture), pictureCost(picture));
}

QImage MediaStore::decode(const QString& id, const QString& filePath, quint64 generation, double seconds,
                          int width, bool forDrawing, QString* errorText, Answer* answer)
{
    std::shared_ptr<Decoder> shared;
    DecoderList idle;
    {
        QMutexLocker lock(&mutex);
        if (paths.value(id) == filePath && generationOf(id) == generation)
            shared = takeDecoder(id, &idle);
    }
    // Idle decoders give their threads back; one that is busy keeps them until
    // a later request finds it free.
    for (const std::shared_ptr<Decoder>& other : idle) {
        if (other != shared && other->mutex.tryLock()) {
            other->applyThreadAllowance();
            other->mutex.unlock();
        }
    }
    // The registry changed since this request began: the id's decoder (if any)
    // belongs to the new state, so serve the old request from a private one.
    if (!shared)
        shared = makeDecoder();

    QMutexLocker decoderLock(&shared->mutex);
    if (!shared->opened) {
        shared->opened = true;
        shared->open(filePath, true);
    }
    const double time = std::max(0.0, seconds);
    if (shared->wouldStep(time, width, forDrawing)) {
        // Let the run's latest picture go before decoding, not after: once no
        // one else holds it, the next picture goes into its buffer.
        QMutexLocker lock(&mutex);
        if (paths.value(id) == filePath && generationOf(id) == generation)
            if (const auto run = runs.find(id); run != runs.end())
                passLatest(*run);
    }
    QImage picture = shared->frameAt(time, width, forDrawing);
    answer->decoded = shared->answerDecoded;
    answer->inRun = shared->answerInRun;

    if (picture.isNull() && shared->hardwareDevice) {
        // Nobody else can see the fresh decoder yet, so it needs no lock of its own.
        auto software = makeDecoder();
        software->opened = true;
        software->threadAllowance = shared->threadAllowance.load();
        if (software->open(filePath, false)) {
            picture = software->frameAt(time, width, forDrawing);
            answer->decoded = software->answerDecoded;
            answer->inRun = software->answerInRun;
            QMutexLocker lock(&mutex);
            const auto pooled = decoders.find(id);
            if (paths.value(id) == filePath && generationOf(id) == generation && pooled != decoders.end()
                && pooled->decoder == shared)
                pooled->decoder = software;
        }
    }
    if (picture.isNull())
        *errorText = shared->error;
    else if (!shared->hardwareDevice)
        readAheadOf(shared);
    return picture;
}

} // namespace Studio
