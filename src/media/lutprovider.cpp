#include "media/lutprovider.h"

#include "media/cubelut.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace Studio {

namespace {

// Above these sizes the whole cache is emptied before a curve or a LUT image
// is added; entries are never dropped one by one.
constexpr qsizetype maxEntriesBeforeCurve = 256;
constexpr qsizetype maxEntriesBeforeLut = 32;

struct ImageCache
{
    QMutex mutex;
    QHash<QString, QImage> images;
};

ImageCache& cache()
{
    static ImageCache instance;
    return instance;
}

bool cached(const QString& key, QImage* image)
{
    ImageCache& c = cache();
    const QMutexLocker lock(&c.mutex);
    const auto it = c.images.constFind(key);
    if (it == c.images.constEnd())
        return false;
    *image = it.value();
    return true;
}

void store(const QString& key, const QImage& image, qsizetype maxEntries)
{
    ImageCache& c = cache();
    const QMutexLocker lock(&c.mutex);
    if (c.images.size() > maxEntries)
        c.images.clear();
    c.images.insert(key, image);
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
    QImage image;
    if (id == u"white") {
        image = QImage(2, 2, QImage::Format_RGBA8888);
        image.fill(Qt::white);
    } else if (id.startsWith(u"curve:")) {
        image = curve(id);
    } else {
        image = lut(id);
    }
    if (size)
        *size = image.size();
    return image;
}

qsizetype LutProvider::cachedImageCount()
{
    ImageCache& c = cache();
    const QMutexLocker lock(&c.mutex);
    return c.images.size();
}

QImage LutProvider::curve(const QString& id) const
{
    QImage image;
    if (cached(id, &image))
        return image;
    image = curveImage(QStringView(id).mid(6));
    store(id, image, maxEntriesBeforeCurve);
    return image;
}

QImage LutProvider::lut(const QString& id) const
{
    const QString path = resolver ? resolver(id) : QString();
    QString key = QStringLiteral("identity");
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        const qint64 stamp = info.exists() && modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
        key = path + u'|' + QString::number(stamp);
    }

    QImage image;
    if (cached(key, &image))
        return image;
    // A file that cannot be read shows as the identity; the entry is cached
    // like any other, so it is tried again only once the file changes.
    CubeLut table;
    if (path.isEmpty() || !readCubeLut(path, table))
        table = identityLut(2);
    image = lutToImage(table);
    store(key, image, maxEntriesBeforeLut);
    return image;
}

} // namespace Studio
