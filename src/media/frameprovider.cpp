#include "media/frameprovider.h"

#include "media/mediastore.h"

#include <QStringList>

namespace Studio {

FrameProvider::FrameProvider(std::shared_ptr<MediaStore> mediaStore)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , store(std::move(mediaStore))
{
}

FrameProvider::~FrameProvider() = default;

QImage FrameProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // Sections after the width (revision, proxy flag) only make the URL change
    // when the picture may have changed; they are not read here.
    const QStringList sections = id.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QString assetId = sections.value(0);
    const double seconds = sections.value(1).toDouble();
    int width = sections.value(2).toInt(nullptr, 10);
    if (width == 0)
        width = requestedSize.width() > 0 ? requestedSize.width() : 960;

    // Opaque pictures in the format the scene graph takes without converting
    // them, once a frame, on the thread that draws.
    const QImage picture = store->frame(assetId, seconds, width, true);
    if (size)
        *size = picture.size();
    return picture;
}

} // namespace Studio
