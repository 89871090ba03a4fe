#pragma once

#include <QString>
#include <QStringList>

namespace Studio {

// What the command line asks of this process. Arguments compare exactly and
// case-sensitively, except the ".vstudio" ending; anything else is ignored.
struct StartupArguments {
    bool renderWorker = false;  // "--render-job" followed by a job folder
    QString renderJobFolder;    // the argument after the first "--render-job"
    bool demo = false;          // "--demo" anywhere
    QString projectFile;        // first argument after the program name ending in ".vstudio"; empty with --demo
    bool screenshot = false;    // "--screenshot" followed by a file name
    QString screenshotFile;     // the argument after the first "--screenshot"
};

// Reads the process's argument list, program name first.
StartupArguments readArguments(const QStringList& arguments);

} // namespace Studio
