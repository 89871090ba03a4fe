#include "media/scopes.h"

namespace Studio {

Scopes::Scopes(QObject* parent)
    : QObject(parent)
{
}

void Scopes::analyze(QImage frame)
{
    if (frame.isNull())
        return;
    // pending: the waveform, parade and vectorscope histograms; until then the
    // pictures stay black and the revision does not rise
}

int Scopes::revision() const
{
    QMutexLocker lock(&mutex);
    return currentRevision;
}

QImage Scopes::picture(const QString& mode) const
{
    QMutexLocker lock(&mutex);
    if (mode == QLatin1String("parade"))
        return parade;
    if (mode == QLatin1String("vectorscope"))
        return vectorscope;
    return waveform;
}

ScopesProvider::ScopesProvider(Scopes* scopesObject)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , scopes(scopesObject)
{
}

QImage ScopesProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    QImage image = scopes ? scopes->picture(id.section(u'/', 0, 0)) : QImage();
    if (image.isNull()) {
        image = QImage(256, 256, QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace Studio
