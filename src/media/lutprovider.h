#pragma once

#include <QQuickImageProvider>

#include <functional>

namespace Studio {

// The image provider "lut": the textures the grade effect samples.
//   "white"            a 2 x 2 white image (neutral matte and mask)
//   "curve:<m>/<r>/<g>/<b>"  the 256 x 2 curve image of four channel point lists
//   anything else      a LUT id, resolved to a ".cube" path; the tiled LUT image
//                      (with the table's input range below the tiles when it
//                      is not 0..1, see lutToImage)
// It never fails: unknown ids, unreadable files and malformed curves give
// identity images, so a clip shows ungraded colour rather than nothing.
//
// Curve and LUT images live in one process-wide cache shared by every
// provider, emptied as a whole when it grows past its bounds. LUT entries are
// keyed by path and modification time, so an edited ".cube" is read again.
class LutProvider : public QQuickImageProvider
{
public:
    // Maps a LUT id to its file path, empty when the id is unknown. May be
    // called on the image-loading thread.
    using Resolver = std::function<QString(const QString& lutId)>;

    explicit LutProvider(Resolver resolver);
    ~LutProvider() override;

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Entries now in the process-wide cache.
    static qsizetype cachedImageCount();

private:
    QImage curve(const QString& id) const;
    QImage lut(const QString& id) const;

    Resolver resolver;
};

} // namespace Studio
