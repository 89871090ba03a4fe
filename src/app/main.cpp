#include "app/arguments.h"
#include "app/editor.h"
#include "app/startup.h"
#include "export/renderjob.h"

#include <QGuiApplication>

int main(int argc, char* argv[])
{
    Studio::prepareProcess();
    QGuiApplication app(argc, argv);
    Studio::prepareApplication();

    // Started with a job folder, this process is the export worker and nothing
    // of the editor is built.
    const Studio::StartupArguments arguments = Studio::readArguments(QCoreApplication::arguments());
    if (arguments.renderWorker)
        return Studio::renderJob(arguments.renderJobFolder);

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
