#pragma once

#include "speech/transcribecontroller.h"

namespace Studio {

class Project;

// What the transcribe controller hands its results to: the project's audio
// envelopes, its transcript and its captions.
TranscribeController::Services transcriptionServices(Project& project);

} // namespace Studio
