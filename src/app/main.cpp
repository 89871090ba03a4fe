#include "app/arguments.h"
#include "app/editor.h"
#include "app/renderworker.h"
#include "app/startup.h"

#include <QApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char* argv[])
{
    Studio::prepareProcess();

    // Started with a job folder, this process is the export worker and nothing
    // of the editor is built. Its platform is settled before the application
    // object, which ends the process when a platform cannot start.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    const Studio::StartupArguments worker = Studio::readArguments(given);
    const bool gpuAvailable = worker.renderWorker && Studio::prepareWorkerPlatform(argc, argv);

    // The editor needs widgets for Qt's own file dialog, the fallback where the
    // desktop offers none; the worker shows nothing.
    std::unique_ptr<QGuiApplication> app;
    if (worker.renderWorker)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    Studio::prepareApplication();
    if (worker.renderWorker)
        return Studio::runRenderWorker(worker.renderJobFolder, gpuAvailable);

    const Studio::StartupArguments arguments = Studio::readArguments(QCoreApplication::arguments());
    Studio::installCrashCapture();

    int exitCode = 1;
    {
        Studio::Editor editor(arguments);
        if (editor.loadMainWindow()) {
            editor.openCommandLineProject();
            editor.applySettings();
            editor.start();
            exitCode = editor.run();
        }
    }
    return exitCode;
}
