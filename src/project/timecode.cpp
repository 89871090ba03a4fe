#include "project/project.h"

#include "project/jsonread.h"
#include "project/timecodetext.h"

namespace Studio {

QString Project::timecode(int frame)
{
    const int numerator = json::readInt(document.value("fpsNumerator"), 0);
    const int denominator = json::readInt(document.value("fpsDenominator"), 0);
    // The stored drop-frame choice counts only at a rate that has drop-frame counting.
    const bool dropFrame =
        document.value("dropFrameTimecode").toBool(false) && isDropFrameRate(numerator, denominator);
    return formatTimecode(frame, numerator, denominator, dropFrame);
}

} // namespace Studio
