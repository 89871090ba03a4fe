#pragma once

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

// The render worker of the job folder, over a project of its own; the exit code.
int runRenderWorker(const QString& jobFolder, bool gpuAvailable);

} // namespace Studio
