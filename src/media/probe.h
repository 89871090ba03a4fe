#pragma once

#include <QJsonObject>
#include <QString>

class QImageReader;

namespace Studio {

// Whether a file Qt's reader was set up for is shown as a still picture read by
// Qt rather than decoded by FFmpeg; GIF and WebP go to FFmpeg, which plays
// their animation. suffix is the file's, in any case.
bool readsAsStill(QImageReader& reader, const QString& suffix);

// Reads a media file's headers once and returns the asset fields that describe
// it: name, path, type ("image", "video" or "audio"), width, height (as shown,
// after the file's quarter turns), duration, hasAudio and, for video, fps,
// codec, hdr ("pq" or "hlg") and bitDepth; startTimecode (seconds) when the
// file states a start timecode after 00:00:00:00 (a "timecode" tag or a tmcd
// track), which the EDL's source times count from. A file whose only picture is
// an attached cover is audio. An empty object with the reason in *error (when
// given) on failure. Any thread.
QJsonObject probeMedia(const QString& path, QString* error);

} // namespace Studio
