#pragma once

#include "tracking/trackingcontroller.h"

namespace Studio {

class Project;

// What the tracking controller reads and hands its results to: the clip's
// tracking source snapshot, its motion tracks, person mattes and removals.
TrackingController::Services trackingServices(Project& project);

} // namespace Studio
