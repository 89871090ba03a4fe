#pragma once

#include <QQuickImageProvider>

#include <memory>

namespace Studio {

class MediaStore;

// The image provider "frames": "image://frames/<asset id>/<seconds>/<width>/..."
// gives the media store's picture of that asset at that source time.
class FrameProvider : public QQuickImageProvider
{
public:
    explicit FrameProvider(std::shared_ptr<MediaStore> store);
    ~FrameProvider() override;

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<MediaStore> store;
};

} // namespace Studio
