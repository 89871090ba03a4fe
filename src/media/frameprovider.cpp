#include "media/frameprovider.h"

#include "media/mediastore.h"

namespace Studio {

FrameProvider::FrameProvider(std::shared_ptr<MediaStore> mediaStore)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , store(std::move(mediaStore))
{
}

FrameProvider::~FrameProvider() = default;

QImage FrameProvider::requestImage(const QString&, QSize* size, const QSize&)
{
    // pending: decoded pictures from the media store; until then every frame is offline
    QImage offline(640, 360, QImage::Format_RGBA8888);
    offline.fill(Qt::black);
    if (size)
        *size = offline.size();
    return offline;
}

} // namespace Studio
