/*
 * Maps a configured playback back end to the one this platform uses; a choice counts as offered
 * exactly when that mapping leaves its normalized form unchanged.
 */
#include "media/mediabackend.h"

namespace Studio {

QString normalizedMediaBackend(const QString& backend)
{
    return backend == QLatin1String("windows") ? QStringLiteral("windows") : QStringLiteral("ffmpeg");
}

QString platformMediaBackend(const QString& backend)
{
#ifdef Q_OS_WIN
    return normalizedMediaBackend(backend);
#else
    Q_UNUSED(backend);
    return QStringLiteral("ffmpeg");
#endif
}

bool platformOffersMediaBackend(const QString& backend)
{
    return platformMediaBackend(backend) == normalizedMediaBackend(backend);
}

} // namespace Studio
