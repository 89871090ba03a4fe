#pragma once

// Frame numbers as SMPTE-style timecode text and back. Pure: no project header; safe on
// any thread.

#include <QString>

namespace Studio {

// True when the rate is 30000/1001 or 60000/1001 (or a multiple of either
// fraction, such as 60000/2002): the rates at which drop-frame counting exists.
bool isDropFrameRate(int fpsNumerator, int fpsDenominator);

// "hh:mm:ss:ff", or "hh:mm:ss;ff" with drop-frame counting when dropFrame is
// set at a drop-frame rate. The nominal rate is the rate rounded half away from
// zero; an unusable rate (a field below 1, nominal outside 1..120) gives empty
// text. A negative frame counts as 0; hours are not wrapped.
QString formatTimecode(qint64 frame, int fpsNumerator, int fpsDenominator, bool dropFrame);

// The frame of a timecode text "h:mm:ss:ff" (one to three digits of hours, two
// or three of frames, white space around it ignored), or -1 when the text is no
// timecode at that rate. ";" before the frames is taken only with dropFrame,
// which counts the labels as formatTimecode writes them and refuses the labels
// that drop-frame counting skips; dropFrame at a rate without drop-frame
// counting refuses every text.
qint64 parseTimecode(const QString& text, int fpsNumerator, int fpsDenominator, bool dropFrame);

} // namespace Studio
