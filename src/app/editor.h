#pragma once

#include "app/arguments.h"
#include "tracking/trackingcontroller.h"

#include <QUrl>

#include <memory>

class QQmlApplicationEngine;
class QSettings;

namespace Vornhelm {
class SharedLibrary;
}

namespace Studio {

class LocalMedia;
class SaveDialogSuffix;
class MediaStore;
class Project;
class Scopes;
class TranscribeController;
class Updater;
struct UpdateService;

// The editor's long-lived service objects, wired together and published to
// QML. They are made in the order of the members below and destroyed in the
// reverse order, so nothing outlives what it reads: the QML scene and its image
// providers go before the services, the project before the media store.
class Editor
{
public:
    // Makes the object graph, fills the project's hooks, publishes the context
    // properties and registers the image providers.
    explicit Editor(const StartupArguments& arguments);
    // The same with the updater talking to the given update service and the
    // tracking controller set up as given (tests).
    Editor(const StartupArguments& arguments, const UpdateService& updates,
           const TrackingSetup& tracking = TrackingSetup());
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Loads the main window; false when it yields no root object.
    bool loadMainWindow(const QUrl& url = QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    // Opens the demo project or the first ".vstudio" argument.
    void openCommandLineProject();
    // Applies the remembered editor settings, then writes them back on every change.
    void applySettings();
    // Starts the updater and the screenshot timer.
    void start();
    // Runs the event loop and empties the project's hooks when it returns.
    int run();
    // Empties the project's hooks, so nothing reaches the services while they go.
    void clearHooks();

    std::shared_ptr<MediaStore> media;
    std::unique_ptr<Project> project;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<TrackingController> tracking;
    std::unique_ptr<TranscribeController> transcriber;
    std::unique_ptr<Scopes> scopes;
    std::unique_ptr<LocalMedia> localMedia;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<Vornhelm::SharedLibrary> library;
    // Qt's widget save dialogs, where the desktop offers none of its own.
    std::unique_ptr<SaveDialogSuffix> saveDialogs;

private:
    StartupArguments arguments;
};

} // namespace Studio
