#pragma once

#include <QImage>
#include <QMutex>

#include <memory>
#include <vector>

namespace Studio {

// Pixel buffers of decoded pictures that come back here once the last QImage
// over them is gone (a picture the frame cache dropped, a texture uploaded),
// so that decoding frame after frame writes into memory it has touched
// before instead of fresh pages from the system. Thread-safe; held by
// shared_ptr, and a buffer that comes back after its pool is gone is freed.
class PicturePool : public std::enable_shared_from_this<PicturePool>
{
public:
    // Keeps at most keptBytes of idle buffers.
    static std::shared_ptr<PicturePool> create(qsizetype keptBytes);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // A picture of that size in a four-byte format (RGBA8888, RGB32...) whose
    // contents are undefined; null when
    // memory runs out. Rows are packed and start 64-byte aligned, and the
    // buffer goes on a little past the last row.
    QImage take(int width, int height, QImage::Format format);
    // Idle bytes held now.
    qsizetype idleBytes() const;

private:
    explicit PicturePool(qsizetype keptBytes);
    struct Lease;
    static void giveBack(void* lease);
    void keep(uchar* data, qsizetype bytes);

    mutable QMutex mutex;
    const qsizetype limit;
    qsizetype idle = 0;
    std::vector<std::pair<qsizetype, uchar*>> buffers;
};

} // namespace Studio
