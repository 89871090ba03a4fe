#pragma once

#include <QQuickImageProvider>

#include <memory>

namespace Studio {

class MediaStore;

// The image provider "waveform":
// "image://waveform/<asset id>/<from>/<to>/<width>/<height>/<colour>/<revision>"
// draws an asset's audio envelope between two source times.
class WaveformProvider : public QQuickImageProvider
{
public:
    explicit WaveformProvider(std::shared_ptr<MediaStore> store);
    ~WaveformProvider() override;

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<MediaStore> store;
};

} // namespace Studio
