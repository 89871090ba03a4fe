#include "media/waveformprovider.h"

#include "media/mediastore.h"

#include <QStringList>

#include <algorithm>

namespace Studio {

WaveformProvider::WaveformProvider(std::shared_ptr<MediaStore> mediaStore)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , store(std::move(mediaStore))
{
}

WaveformProvider::~WaveformProvider() = default;

QImage WaveformProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    const QStringList sections = id.split(u'/');
    const int width = std::clamp(sections.value(3).toInt(), 1, 8192);
    const int height = std::clamp(sections.value(4).toInt(), 1, 512);

    // pending: the envelope drawing; until then every waveform is the transparent
    // picture of an envelope that is not ready yet
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size)
        *size = image.size();
    return image;
}

} // namespace Studio
