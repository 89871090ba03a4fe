#pragma once

// Reading a SubRip (".srt") file as timed cues, for a transcript. Pure apart
// from reading the one file; safe on any thread.

#include "document/srtcues.h"

#include <QList>
#include <QString>

namespace Studio {

// The largest subtitle file read as a transcript.
constexpr qint64 kMaxSrtBytes = 8388608;

// The cues of the file at path (a local path) in file order, each text cut to
// its first 2000 characters. A file that cannot be opened or is larger than
// 8 MiB gives no cue and "字幕ファイルを開けません" in error (when given); a
// file without a usable cue gives none and leaves error alone.
QList<SrtCue> parseSrt(const QString& path, QString* error);

} // namespace Studio
