#pragma once

#include <QString>

namespace Studio {

// A configured Qt Multimedia back end: exactly "windows" stays "windows"; any
// other text, empty included, is "ffmpeg".
QString normalizedMediaBackend(const QString& backend);

// The value for QT_MEDIA_BACKEND on this platform for a configured back end.
// There is no "windows" back end here (Qt aborts on an unknown name), so every
// configuration plays through "ffmpeg"; the configured value itself is kept.
QString platformMediaBackend(const QString& backend);

// Whether this platform plays through the configured back end itself rather
// than another in its place: "ffmpeg" everywhere, "windows" on Windows only.
bool platformOffersMediaBackend(const QString& backend);

} // namespace Studio
