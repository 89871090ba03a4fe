#pragma once

// The main function of a benchmark that opens projects: the recovery files and
// diagnostics of the run stay in a temporary folder, out of the user's.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Runs the registered benchmarks; prepare(work) runs first, with the
// application made and the temporary folder it may use.
template <typename Prepare>
int runProjectBenchmarks(int argc, char** argv, Prepare prepare)
{
    QTemporaryDir work;
    qputenv("VORNHELM_DEVELOPMENT_ROOT", work.filePath(QStringLiteral("dev")).toUtf8());
    qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vornhelm"));
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
    prepare(work);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
