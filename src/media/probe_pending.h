#pragma once

#include <QJsonObject>
#include <QString>

namespace Studio {

// The fields of an asset record that describe a media file, or an empty object
// with the reason in error (which may be null).
// pending: FFmpeg and image probing; every call fails until it exists
QJsonObject probeMedia(const QString& path, QString* error);

} // namespace Studio
