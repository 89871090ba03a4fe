/*
 * Builds the editor's object graph, publishes it to QML and runs the event loop. The constructor
 * makes the media store, the project on top of it, the controllers that work on the project's edit
 * session, and then the QML engine with its context properties and image providers. Callers then
 * load the window, open a project, apply settings, start and run. Many links are raw pointers, so
 * the order of destruction matters as much as the order of construction.
 */
#include "app/editor.h"

#include "app/errorreport.h"
#include "app/savedialogsuffix.h"
#include "app/updater.h"
#include "document/lutpath.h"
#include "export/jobfolder.h"
#include "media/frameprovider.h"
#include "media/localmedia.h"
#include "media/lutprovider.h"
#include "media/mediastore.h"
#include "media/scopes.h"
#include "media/waveformprovider.h"
#include "platform/rendererinfo.h"
#include "studio/project.h"
#include "studio/trackingservices.h"
#include "studio/transcriptionservices.h"
#include "speech/transcribecontroller.h"
#include "tracking/trackingcontroller.h"
#include "workspace/sharedlibrary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>


namespace Studio {
namespace {

// The project's LUT table as the "lut" provider sees it. The provider resolves
// on Qt Quick's image-loading thread, which must not read the project's
// document while the GUI thread changes it; the table is copied on the GUI
// thread after every change instead.
struct LutTable {
    QMutex mutex;
    QJsonArray luts;
};

// Reports critical and fatal messages, plus any text containing "Error" with that capital. A plain
// warning thus passes as "Main.qml:12 ReferenceError: x is not defined", with only the file name
// kept from the URL.
void reportQmlWarnings(const QList<QQmlError>& warnings)
{
    for (const QQmlError& error : warnings) {
        const bool severe = error.messageType() == QtCriticalMsg || error.messageType() == QtFatalMsg;
        if (!severe && !error.description().contains(QStringLiteral("Error")))
            continue;
        const QString detail = error.url().fileName(QUrl::FullyDecoded) + u':' + QString::number(error.line())
                               + u' ' + error.description();
        ErrorReport::report(QStringLiteral("studio_ui"), QStringLiteral("runtime"), QStringLiteral("qml"), detail, 0);
    }
}

} // namespace

Editor::Editor(const StartupArguments& startupArguments)
    : Editor(startupArguments, UpdateService::builtIn())
{
}

Editor::Editor(const StartupArguments& startupArguments, const UpdateService& updates,
               const TrackingSetup& trackingSetup)
    : arguments(startupArguments)
{
    // An editor that died during an export left its worker's partial output
    // in the user's folder; its job folder still names it.
    removeUnfinishedJobOutputs(jobsFolder());

    media = std::make_shared<MediaStore>();
    project = std::make_unique<Project>(media);

    settings = std::make_unique<QSettings>();
    AudioMonitor& monitor = project->monitor();
    monitor.loadSettings(*settings);
    // Connected after loadSettings(), so loading writes nothing back. The slot opens its own
    // QSettings because the settings member is released before the project that owns this
    // connection.
    QObject::connect(&monitor, &AudioMonitor::preferencesChanged, project.get(), [&monitor] {
        QSettings store;
        monitor.saveSettings(store);
    });

    EditSession* session = &project->editSession();
    tracking = std::make_unique<TrackingController>(session, trackingSetup);
    tracking->setServices(trackingServices(*project));
    transcriber = std::make_unique<TranscribeController>(session);
    transcriber->setServices(transcriptionServices(*project));
    scopes = std::make_unique<Scopes>();

    TrackingController* tracker = tracking.get();
    localMedia = std::make_unique<LocalMedia>(session, &project->projectFiles());
    LocalMedia* copies = localMedia.get();
    // The hooks let the project reach the tracker and the local copies without owning them. The
    // captured pointers are raw, so the hooks must be emptied before those objects go.
    ProjectHooks hooks;
    hooks.trackingAnalysisHook = [tracker](const QString& clipId, double from, double to) {
        return tracker->requestFaceMosaic(clipId, from, to);
    };
    hooks.trackingStatusHook = [tracker] { return tracker->automationState(); };
    hooks.matteRequestHook = [tracker](const QString& clipId) { return tracker->requestMatte(clipId); };
    hooks.assetFileHook = [copies](const QString& assetId, const QString& path) { copies->enqueue(assetId, path); };
    project->setHooks(std::move(hooks));

    updater = std::make_unique<Updater>(updates);
    engine = std::make_unique<QQmlApplicationEngine>();

    // Connected before anything is loaded, so errors raised while the main file loads are reported
    // too.
    QObject::connect(engine.get(), &QQmlEngine::warnings, ErrorReport::instance(), &reportQmlWarnings);

    // Shared by the copying slot and the provider's lookup, so the table lives until both have let
    // go of it.
    auto lutTable = std::make_shared<LutTable>();
    auto copyLuts = [lutTable, p = project.get()] {
        const QJsonArray luts = p->editSession().document().value("luts").toArray();
        QMutexLocker lock(&lutTable->mutex);
        lutTable->luts = luts;
    };
    // The first copy is made by hand, because the connection below only covers later changes.
    copyLuts();
    QObject::connect(project.get(), &Project::changed, project.get(), copyLuts);

    // The engine takes ownership of its image providers, hence the bare new. The context
    // properties below stay owned by this class and are set before loading, so bindings find them
    // at once.
    engine->addImageProvider(QStringLiteral("frames"), new FrameProvider(media));
    engine->addImageProvider(QStringLiteral("waveform"), new WaveformProvider(media));
    engine->addImageProvider(QStringLiteral("lut"), new LutProvider([lutTable](const QString& id) {
                                 QMutexLocker lock(&lutTable->mutex);
                                 return lutPathIn(lutTable->luts, id);
                             }));
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("studio"), project.get());
    library = std::make_unique<Vornhelm::SharedLibrary>();
    context->setContextProperty(QStringLiteral("library"), library.get());
    context->setContextProperty(QStringLiteral("tracking"), tracking.get());
    context->setContextProperty(QStringLiteral("transcriber"), transcriber.get());
    context->setContextProperty(QStringLiteral("scopes"), scopes.get());
    engine->addImageProvider(QStringLiteral("scopes"), new ScopesProvider(scopes.get()));
    context->setContextProperty(QStringLiteral("localMedia"), localMedia.get());
    context->setContextProperty(QStringLiteral("updater"), updater.get());

    // The cast gives null under a plain QGuiApplication, which cannot show widget dialogs and so
    // needs no filter.
    if (auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        saveDialogs = std::make_unique<SaveDialogSuffix>();
        widgets->installEventFilter(saveDialogs.get());
    }

    QObject::connect(updater.get(), &Updater::quitRequested, QCoreApplication::instance(),
                     [] { QTimer::singleShot(300, [] { QCoreApplication::exit(0); }); });
    // Queued because exit() has no effect until the event loop runs; a direct call during load()
    // would be lost.
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, QCoreApplication::instance(),
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

// Defined here because deleting through a unique_ptr needs the complete types, which the header
// only forward-declares. The engine goes before the scopes, tracker and project that its providers
// and QML use. Resetting media drops only the editor's own reference.
Editor::~Editor()
{
    saveDialogs.reset();
    library.reset();
    engine.reset();
    updater.reset();
    localMedia.reset();
    scopes.reset();
    transcriber.reset();
    tracking.reset();
    settings.reset();
    project.reset();
    media.reset();
}

bool Editor::loadMainWindow(const QUrl& url)
{
    engine->load(url);
    if (engine->rootObjects().isEmpty())
        return false;

    if (auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst())) {
        // Emitted on the render thread; the queued call brings the name to the GUI thread.
        QObject::connect(
            window, &QQuickWindow::sceneGraphInitialized, project.get(),
            [window = QPointer<QQuickWindow>(window), p = project.get()] {
                // The window may be destroyed between the signal and the queued call; the QPointer
                // is then null.
                if (window)
                    p->setGpuName(platform::rendererDeviceName(window));
            },
            Qt::QueuedConnection);
    }
    return true;
}

void Editor::openCommandLineProject()
{
    // The demo flag wins over a project file; with neither, the project stays as constructed.
    if (arguments.demo) {
        qInfo() << "opening the demo project";
        project->loadDemo();
    } else if (!arguments.projectFile.isEmpty()) {
        qInfo().noquote() << "opening the project" << arguments.projectFile;
        project->load(arguments.projectFile);
    }
}

// Call this once: a second call would connect the write-back slots again and store later changes
// twice.
void Editor::applySettings()
{
    QSettings stored;
    // Applied before the write-back connections exist, so applying writes nothing back.
    project->setSeparateAudio(stored.value(QStringLiteral("edit/separateAudio"), true).toBool());
    project->setTimelineViewMinutes(stored.value(QStringLiteral("timeline/viewMinutes"), 10).toInt());

    Project* p = project.get();
    QObject::connect(p, &Project::timelineViewMinutesChanged, p, [p] {
        QSettings store;
        store.setValue(QStringLiteral("timeline/viewMinutes"), p->timelineViewMinutesValue());
    });
    QObject::connect(p, &Project::separateAudioChanged, p, [p] {
        QSettings store;
        store.setValue(QStringLiteral("edit/separateAudio"), p->separateAudioEnabled());
    });
}

void Editor::start()
{
    updater->start();

    if (!arguments.screenshot)
        return;
    const QString file = arguments.screenshotFile;
    // The timer can fire only while the event loop runs, at least 2000 ms after this call. The
    // QPointer is null if the engine has gone by then. Saving the image does not end the editor.
    QTimer::singleShot(2000, QCoreApplication::instance(), [engine = QPointer<QQmlApplicationEngine>(engine.get()), file] {
        if (!engine || engine->rootObjects().isEmpty())
            return;
        if (auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst()))
            window->grabWindow().save(file);
    });
}

int Editor::run()
{
    const int result = QGuiApplication::exec();
    // Done before returning, since the caller may destroy the editor next and the controllers go
    // before the project.
    clearHooks();
    return result;
}

void Editor::clearHooks()
{
    project->clearHooks();
}

} // namespace Studio
