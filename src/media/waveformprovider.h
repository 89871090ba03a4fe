#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>

#include <memory>

namespace Studio {

class MediaStore;
struct Envelope;

// The envelope between two source times (seconds) as a picture of size: per
// column a faint bar of the loudest peak and over it a bar of the loudest RMS,
// both centred on the middle line, square-rooted so quiet sound stays visible.
// Transparent where nothing sounds; at least 1 x 1.
QImage paintWaveform(const Envelope& envelope, double from, double to, QSize size, QColor colour);

// The image provider "waveform":
// "image://waveform/<asset id>/<from>/<to>/<width>/<height>/<colour>/<revision>"
// draws an asset's audio envelope between two source times. It never waits for
// an analysis: until the envelope is ready the picture is transparent, and the
// project's waveform revision in the URL asks again once it is.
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
