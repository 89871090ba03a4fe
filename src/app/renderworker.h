#pragma once

#include "export/renderjob.h"

#include <QString>

namespace Studio {

// Worker mode, before the application object exists. Chooses the platform:
// one given from outside (QT_QPA_PLATFORM or "-platform") is kept; with none
// and no display, EGL on Mesa without any surface. Then asks a forked copy
// whether that platform starts and gives an OpenGL context, since Qt ends a
// process whose platform cannot start: when it does not start, "offscreen"
// takes its place (audio-only jobs still run) and a "-platform" argument is
// taken out of argv. True when video rendering can start.
bool prepareWorkerPlatform(int& argc, char** argv);

// What the worker is given: a project of its own for each job, the version,
// and the encoder's finishing limit, which STUDIO_ENCODER_FINISH_LIMIT_MS may
// shorten (for tests).
RenderWorkerServices renderWorkerServices(bool gpuAvailable);

// The render worker of the job folder; the exit code.
int runRenderWorker(const QString& jobFolder, bool gpuAvailable);

} // namespace Studio
