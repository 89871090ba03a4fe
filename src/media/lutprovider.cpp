#include "media/lutprovider.h"

namespace Studio {
namespace {

QImage whiteImage()
{
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    return image;
}

// Four identity curves: row 0 grey x, row 1 red, green and blue x.
QImage identityCurveImage()
{
    QImage image(256, 2, QImage::Format_RGBA8888);
    for (int x = 0; x < 256; ++x) {
        image.setPixel(x, 0, qRgba(x, x, x, 255));
        image.setPixel(x, 1, qRgba(x, x, x, 255));
    }
    return image;
}

// The identity table of size 2 in the grade shader's layout: tiles per blue
// index side by side, red left to right, green top to bottom.
QImage identityLutImage()
{
    QImage image(4, 2, QImage::Format_RGBA8888);
    for (int b = 0; b < 2; ++b) {
        for (int g = 0; g < 2; ++g) {
            for (int r = 0; r < 2; ++r)
                image.setPixel(b * 2 + r, g, qRgba(r * 255, g * 255, b * 255, 255));
        }
    }
    return image;
}

} // namespace

LutProvider::LutProvider(Resolver lutResolver)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , resolver(std::move(lutResolver))
{
}

LutProvider::~LutProvider() = default;

QImage LutProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    // pending: curve parsing, ".cube" reading and the shared image cache; until
    // then every curve and every LUT is the identity, as for unreadable input
    QImage image;
    if (id == QLatin1String("white"))
        image = whiteImage();
    else if (id.startsWith(QLatin1String("curve:")))
        image = identityCurveImage();
    else
        image = identityLutImage();
    if (size)
        *size = image.size();
    return image;
}

} // namespace Studio
