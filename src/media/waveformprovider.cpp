/*
 * Draws audio envelopes as waveform images for URLs that name an asset and a time range.
 * requestImage parses the URL, has the store turn the asset id into a path, asks the shared
 * AudioAnalyzer for that path's envelope and passes it to paintWaveform, or returns a transparent
 * picture of the same size when there is none.
 */
#include "media/waveformprovider.h"

#include "media/audioanalyzer.h"
#include "media/mediastore.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Studio {

namespace {

const QColor& defaultColour()
{
    static const QColor colour(QStringLiteral("#a8e6d4"));
    return colour;
}

} // namespace

QImage paintWaveform(const Envelope& envelope, double from, double to, QSize size, QColor colour)
{
    const int width = std::max(1, size.width());
    const int height = std::max(1, size.height());
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The shorter of the two lists sets the limit, so one index is valid in both.
    const qsizetype count = std::min(envelope.peak.size(), envelope.rms.size());
    // Written as a negation so that a NaN time also ends here.
    if (count == 0 || !(from < to))
        return image;

    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    QColor faint = colour;
    faint.setAlphaF(colour.alphaF() * 0.45f);
    const double step = (to - from) / std::max(1, width);
    const double middle = height * 0.5;
    const double rate = envelope.rate;
    for (int x = 0; x < width; ++x) {
        const double first = std::floor((x * step + from) * rate);
        const double end = std::ceil(((x + 1) * step + from) * rate);
        const qsizetype begin = qsizetype(std::max(0.0, first));
        // At 100 entries a second and 0.25 s a column, column 1 reads entries 25 to 49. Using
        // first + 1 as the least end gives each column inside the envelope an entry even when
        // zoomed in far; columns before time 0 or past the end get an empty range.
        const qsizetype stop = qsizetype(std::min(double(count), std::max(first + 1, end)));
        float peak = 0;
        float rms = 0;
        for (qsizetype i = begin; i < stop; ++i) {
            peak = std::max(peak, envelope.peak.at(i));
            rms = std::max(rms, envelope.rms.at(i));
        }
        if (!(peak > 0))
            continue;
        // A peak of 0.25 becomes 0.5, so in a picture 40 high its bar runs from 10 to 30.
        const double p = std::sqrt(double(peak));
        const double r = std::sqrt(double(rms));
        painter.fillRect(QRectF(x, middle - p * middle, 1, 2 * p * middle), faint);
        painter.fillRect(QRectF(x, middle - r * middle, 1, 2 * r * middle), colour);
    }
    return image;
}

WaveformProvider::WaveformProvider(std::shared_ptr<MediaStore> mediaStore)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , store(std::move(mediaStore))
{
}

WaveformProvider::~WaveformProvider() = default;

QImage WaveformProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    // value() yields an empty string for a missing section, which parses as 0: missing times make
    // an empty range, and a missing width or height is clamped to 1.
    const QStringList sections = id.split(u'/');
    const QString assetId = sections.value(0);
    const double from = sections.value(1).toDouble();
    const double to = sections.value(2).toDouble();
    const int width = std::clamp(sections.value(3).toInt(), 1, 8192);
    const int height = std::clamp(sections.value(4).toInt(), 1, 512);
    // The colour comes without its '#', which would start the fragment in a URL.
    QColor colour = sections.size() < 6 ? defaultColour() : QColor(u'#' + sections.value(5));
    if (!colour.isValid())
        colour = defaultColour();

    const QString path = store && !assetId.isEmpty() ? store->path(assetId) : QString();
    const std::shared_ptr<const Envelope> envelope = AudioAnalyzer::instance()->envelope(path, false);
    QImage image;
    if (envelope) {
        image = paintWaveform(*envelope, from, to, QSize(width, height), colour);
    } else {
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace Studio
