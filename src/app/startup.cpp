/*
 * Sets up the process in two steps around the creation of the application object, then arms crash
 * capture as a separate step. prepareProcess fixes what Qt reads while the application and the
 * scene graph start. prepareApplication needs a living application, because it handles fonts,
 * icons and translators. The names set in the first step decide which store a plain QSettings
 * opens, so the order of the two also matters for the settings read later.
 */
#include "app/startup.h"

#include "app/crashcapture.h"
#include "app/errorreport.h"
#include "app/logfile.h"
#include "app/version.h"
#include "media/mediabackend.h"
#include "platform/diagnostics.h"
#include "platform/instancemarker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QTranslator>

namespace Studio {

void prepareProcess()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vornhelm"));
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STUDIO_VERSION));

    platform::markRunningInstance(QStringLiteral("VornhelmStudio.Running"));

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The graphics API is fixed once the first Quick window sets up its scene graph, so this has
    // to run earlier.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Titles are drawn into the compositor's transparent textures, where
    // subpixel (colour-fringed) glyph edges have no background to meet.
    qputenv("QSG_DISTANCEFIELD_ANTIALIASING", "gray");
}

void prepareApplication()
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavimor Studio"));
    QGuiApplication::setFont(QFont(QStringLiteral("Yu Gothic UI"), 10));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/app-icon.png")));
    installQtTranslations();

    // With no stored choice this is an empty string, which platformMediaBackend receives as it is.
    const QString backend = QSettings().value(QStringLiteral("audio/backend")).toString();
    qputenv("QT_MEDIA_BACKEND", platformMediaBackend(backend).toUtf8());

    const QString folder = logsFolder();
    QDir().mkpath(folder);
    setLogPath(folder + QStringLiteral("/studio.log"));
    qInstallMessageHandler(messageHandler);
    platform::setDiagnosticsSink(&ErrorReport::report);
}

void installQtTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative"),
                                     QStringLiteral("qtmultimedia")}) {
        // installTranslator does not take ownership, so the application object is the parent that
        // frees an installed translator.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(catalogue + QStringLiteral("_ja"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

void installCrashCapture()
{
    const QString notePath = logsFolder() + QStringLiteral("/crash.txt");
    setCrashNotePath(notePath);
    // The previous note is handled before the handler is installed on the same path, so this run
    // cannot write over it first.
    ErrorReport::instance()->reportPreviousCrash(notePath);
    installCrashHandler(notePath);
}

} // namespace Studio
