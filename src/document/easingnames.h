#pragma once

// The easing names that keyframes may carry. Pure: no project header.

#include <QString>

namespace Studio {

// True for the twelve easing curves (linear, easeIn, easeOut, easeInOut, hold,
// easeInCubic, easeOutCubic, easeInOutCubic, back, elastic, bounce, bezier),
// compared with letter case.
bool isKnownEasing(const QString& name);

} // namespace Studio
