#include "media/picturepool.h"

#include <QMutexLocker>

#include <cstdlib>

namespace Studio {

namespace {

constexpr qsizetype overrunBytes = 256;

} // namespace

struct PicturePool::Lease {
    std::weak_ptr<PicturePool> pool;
    uchar* data;
    qsizetype bytes;
};

std::shared_ptr<PicturePool> PicturePool::create(qsizetype keptBytes)
{
    return std::shared_ptr<PicturePool>(new PicturePool(keptBytes));
}

PicturePool::PicturePool(qsizetype keptBytes)
    : limit(keptBytes)
{
}

PicturePool::~PicturePool()
{
    for (const auto& buffer : buffers)
        std::free(buffer.second);
}

QImage PicturePool::take(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    const qsizetype bytes = rowBytes * height;
    uchar* data = nullptr;
    {
        QMutexLocker lock(&mutex);
        for (auto it = buffers.begin(); it != buffers.end(); ++it) {
            if (it->first == bytes) {
                data = it->second;
                idle -= bytes;
                buffers.erase(it);
                break;
            }
        }
    }
    // Aligned as the scaler's vector code wants its rows, and with room after
    // the last row: FFmpeg 5.1's vector YUV to RGB conversion writes whole
    // blocks of 16 pixels, past the end of a row whose width is not a multiple.
    void* fresh = nullptr;
    if (!data && posix_memalign(&fresh, 64, size_t(bytes + overrunBytes)) == 0)
        data = static_cast<uchar*>(fresh);
    if (!data)
        return {};
    auto* lease = new Lease{weak_from_this(), data, bytes};
    QImage image(data, width, height, rowBytes, format, &PicturePool::giveBack, lease);
    if (image.isNull())
        giveBack(lease);
    return image;
}

qsizetype PicturePool::idleBytes() const
{
    QMutexLocker lock(&mutex);
    return idle;
}

void PicturePool::giveBack(void* info)
{
    auto* lease = static_cast<Lease*>(info);
    if (const std::shared_ptr<PicturePool> pool = lease->pool.lock())
        pool->keep(lease->data, lease->bytes);
    else
        std::free(lease->data);
    delete lease;
}

void PicturePool::keep(uchar* data, qsizetype bytes)
{
    {
        QMutexLocker lock(&mutex);
        if (idle + bytes <= limit) {
            buffers.emplace_back(bytes, data);
            idle += bytes;
            return;
        }
    }
    std::free(data);
}

} // namespace Studio
