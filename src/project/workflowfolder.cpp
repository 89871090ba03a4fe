/*
 * Works out two folder paths from environment variables, with defaults taken from the platform or
 * the program's location. Nothing is cached, so a changed variable takes effect at the next call.
 */
#include "project/workflowfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace Studio {

QString workflowFolder()
{
    const QString root = qEnvironmentVariable("VORNHELM_DEVELOPMENT_ROOT");
    // Under the development root the path is built from the organisation and application names, so
    // both must be set on QCoreApplication before the first call.
    const QString base = root.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                             : root + QStringLiteral("/test-runtimes/") + QCoreApplication::organizationName()
                                   + QLatin1Char('/') + QCoreApplication::applicationName();
    const QString folder = base + QStringLiteral("/workflow");
    QDir().mkpath(folder);
    return folder;
}

} // namespace Studio

namespace Studio {

QString trackingRuntimeFolder()
{
    const QString configured = qEnvironmentVariable("STUDIO_TRACKING_RUNTIME");
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tracking");
}

} // namespace Studio
