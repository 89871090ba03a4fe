#pragma once

#include <QJsonObject>
#include <QString>

namespace Studio {

// Reads a media file's headers once and returns the asset fields that describe
// it: name, path, type ("image", "video" or "audio"), width, height, duration,
// hasAudio and, for video, fps, codec, hdr ("pq" or "hlg") and bitDepth. An empty
// object with the reason in *error (when given) on failure. Any thread.
QJsonObject probeMedia(const QString& path, QString* error);

} // namespace Studio
