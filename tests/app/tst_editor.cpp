// The editor's object graph, made in-process as start-up makes it.
#include "app/editor.h"
#include "app/errorreport.h"
#include "app/logfile.h"
#include "app/startup.h"
#include "app/updater.h"
#include "common/testfiles.h"
#include "media/localmedia.h"
#include "media/mediastore.h"
#include "media/scopes.h"
#include "studio/project.h"
#include "speech/transcribecontroller.h"
#include "tracking/trackingcontroller.h"
#include "workspace/sharedlibrary.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Studio;

namespace {

// Parses the recorder's file line by line. init() removes the folder before a case, so the records
// found here come from the running case.
QList<QJsonObject> diagnostics()
{
    return fixtures::jsonLines(logsFolder() + "/diagnostics.jsonl");
}

// Clears the store that default-constructed QSettings objects use. sync() writes the removal out,
// so the editor made next starts from its built-in defaults.
void resetSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

} // namespace

// Settings, log folder and application object are shared by the whole process, so init() clears
// the first two before a case. Qt Test runs the slots in the order they are declared; what
// prepareApplication() sets on the application in the first case, such as font and translations,
// therefore still holds in the later ones.
class EditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void mapsMediaBackendAtStart();
    void publishesServices();
    void shutsDownInReverseOrder();
    void appliesSettings_data();
    void appliesSettings();
    void savesAudioPreferences();
    void takesGpuNameFromRenderer();
    void reportsQmlWarnings_data();
    void reportsQmlWarnings();
    void updaterStartsIdle();
};

void EditorTest::init()
{
    resetSettings();
    QDir(logsFolder()).removeRecursively();
}

void EditorTest::mapsMediaBackendAtStart()
{
    QSettings().setValue("audio/backend", "windows");
    // Both the environment and the stored setting name another backend than the expected one. The
    // checks below show that "ffmpeg" wins over both and that the user's stored word is left as it
    // was.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");

    // Installing null is the way to get hold of the current handler, which is the test library's
    // own. It is put back after prepareApplication(), whatever that call installs, so that later
    // messages reach the test log again.
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    prepareApplication();
    qInstallMessageHandler(previous);
    setLogPath(QString());

    QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
    QCOMPARE(QSettings().value("audio/backend").toString(), QStringLiteral("windows"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Tavimor Studio"));
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Yu Gothic UI"));
    QCOMPARE(QGuiApplication::font().pointSize(), 10);
    QVERIFY(!QGuiApplication::windowIcon().isNull());
    // init() removed this folder, so its presence shows that the preparation created it.
    QVERIFY(QDir(logsFolder()).exists());
    // Qt's own texts are Japanese from the start, whatever the system's language.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    // Looks only for the word, because the translated button text may carry a shortcut letter as
    // well.
    QVERIFY(QCoreApplication::translate("QFileDialog", "&Save").contains(QStringLiteral("保存")));
}

void EditorTest::publishesServices()
{
    Editor editor{StartupArguments{}};
    QQmlContext* context = editor.engine->rootContext();
    // The names QML uses, each with the object it must stand for. A renamed context property
    // breaks the bindings in the window, and this table shows it first.
    const QList<std::pair<const char*, QObject*>> published = {
        {"studio", editor.project.get()},         {"library", editor.library.get()},
        {"tracking", editor.tracking.get()},      {"transcriber", editor.transcriber.get()},
        {"scopes", editor.scopes.get()},          {"localMedia", editor.localMedia.get()},
        {"updater", editor.updater.get()},
    };
    for (const auto& [name, object] : published) {
        // An unknown context property reads as a null pointer. Without this check a missing object
        // and a missing property would compare equal and pass.
        QVERIFY(object);
        QCOMPARE(context->contextProperty(QString::fromLatin1(name)).value<QObject*>(), object);
    }
    for (const char* provider : {"frames", "waveform", "lut", "scopes"})
        QVERIFY2(editor.engine->imageProvider(QString::fromLatin1(provider)), provider);

    // The project reaches tracking only through these hooks. The hook is tested before it is
    // called, because an empty one cannot be called.
    QVERIFY(editor.project->hooks().trackingStatusHook);
    QCOMPARE(editor.project->hooks().trackingStatusHook(), editor.tracking->automationState());
    // In a fresh editor the analysis hook answers with a reason word that the caller can pass on.
    QCOMPARE(editor.project->hooks().trackingAnalysisHook("c", 0, 1), QStringLiteral("analysis_unavailable"));
}

void EditorTest::shutsDownInReverseOrder()
{
    // Declared outside the block because the handlers below write to these while the editor is
    // torn down at its closing brace. The pointer is weak so that the test does not count as a
    // holder of the store.
    std::weak_ptr<MediaStore> store;
    QStringList order;
    QList<long> storeHolders;
    bool hooksEmptyAtFirst = false;
    {
        Editor editor{StartupArguments{}};
        QVERIFY(editor.loadMainWindow());
        store = editor.media;
        QCOMPARE(store.use_count(), 4L); // main, the project, "frames" and "waveform"

        Project* project = editor.project.get();
        // Notes an object's name and the number of store holders when it is destroyed. The name is
        // captured by value, since the parameter is gone by then. The project pointer is used only
        // on the first signal, when the project, the last to go, is still alive.
        auto watch = [&](QObject* object, const QString& name) {
            QObject::connect(object, &QObject::destroyed, [&, project, name] {
                // Only the first destruction matters: the hooks must be empty before any service
                // goes, or the project could still call into one that no longer exists.
                if (order.isEmpty())
                    hooksEmptyAtFirst = !project->hooks().trackingAnalysisHook && !project->hooks().trackingStatusHook
                                        && !project->hooks().matteRequestHook && !project->hooks().assetFileHook;
                order << name;
                storeHolders << store.use_count();
            });
        };
        watch(editor.library.get(), "library");
        // The window exists only after loadMainWindow(), so that call has to come before the
        // watching.
        watch(editor.engine->rootObjects().constFirst(), "window");
        watch(editor.engine.get(), "engine");
        watch(editor.updater.get(), "updater");
        watch(editor.localMedia.get(), "localMedia");
        watch(editor.scopes.get(), "scopes");
        watch(editor.transcriber.get(), "transcriber");
        watch(editor.tracking.get(), "tracking");
        watch(editor.settings.get(), "settings");
        watch(editor.project.get(), "project");

        const ProjectHooks& hooks = project->hooks();
        // Shows that the hooks are set while the editor runs; otherwise finding them empty at the
        // end would prove nothing.
        QVERIFY(hooks.trackingAnalysisHook && hooks.trackingStatusHook && hooks.matteRequestHook
                && hooks.assetFileHook);
        // Fires as soon as run() starts its event loop. The odd exit code shows that run() returns
        // the loop's own result.
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        QCOMPARE(editor.run(), 7);
    }

    QCOMPARE(order, (QStringList{"library", "window", "engine", "updater", "localMedia", "scopes", "transcriber",
                                 "tracking", "settings", "project"}));
    QVERIFY(hooksEmptyAtFirst);
    // The image providers let go of the store with the engine, the project before main does.
    QCOMPARE(storeHolders.at(order.indexOf("updater")), 2L);
    // destroyed() comes from the QObject base, after the project's own members are gone. Its share
    // of the store is already released, which leaves the editor's alone.
    QCOMPARE(storeHolders.at(order.indexOf("project")), 1L);
    QVERIFY(store.expired());
    // The diagnostics recorder belongs to the application object and outlives the graph.
    QVERIFY(ErrorReport::instance());
}

void EditorTest::appliesSettings_data()
{
    QTest::addColumn<QVariant>("storedMinutes"); // invalid: absent
    QTest::addColumn<QVariant>("storedSeparate");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("separate");

    // An invalid QVariant means that the key is not written at all, which is not the same as
    // storing an empty value. The defaults are then 10 minutes and separate audio.
    QTest::newRow("absent") << QVariant() << QVariant() << 10 << true;
    QTest::newRow("the defaults") << QVariant(10) << QVariant(true) << 10 << true;
    QTest::newRow("30 minutes") << QVariant(30) << QVariant() << 30 << true;
    QTest::newRow("0 becomes 1") << QVariant(0) << QVariant() << 1 << true;
    QTest::newRow("-5 becomes 1") << QVariant(-5) << QVariant() << 1 << true;
    // Text converts to the number 0, which is raised to 1 like the stored 0 above. The limits are
    // 1 and 120.
    QTest::newRow("text becomes 1") << QVariant("abc") << QVariant() << 1 << true;
    QTest::newRow("500 becomes 120") << QVariant(500) << QVariant() << 120 << true;
    QTest::newRow("no separate audio") << QVariant() << QVariant(false) << 10 << false;
}

void EditorTest::appliesSettings()
{
    QFETCH(QVariant, storedMinutes);
    QFETCH(QVariant, storedSeparate);
    QFETCH(int, minutes);
    QFETCH(bool, separate);

    {
        QSettings stored;
        if (storedMinutes.isValid())
            stored.setValue("timeline/viewMinutes", storedMinutes);
        if (storedSeparate.isValid())
            stored.setValue("edit/separateAudio", storedSeparate);
    }

    Editor editor{StartupArguments{}};
    Project* project = editor.project.get();
    // The spies are set up after construction, so they count only what applySettings() itself
    // changes.
    QSignalSpy minutesSpy(project, &Project::timelineViewMinutesChanged);
    QSignalSpy separateSpy(project, &Project::separateAudioChanged);
    editor.applySettings();

    QCOMPARE(project->timelineViewMinutesValue(), minutes);
    QCOMPARE(project->separateAudioEnabled(), separate);
    // Setting a value that is already in force sends no signal: a stored 30 gives one change, a
    // stored 10 none.
    QCOMPARE(minutesSpy.size(), minutes != 10 ? 1 : 0);
    QCOMPARE(separateSpy.size(), separate ? 0 : 1);
    // Applying writes nothing back.
    QCOMPARE(QSettings().value("timeline/viewMinutes"), storedMinutes);
    QCOMPARE(QSettings().value("edit/separateAudio"), storedSeparate);

    // Every later change is written back.
    project->setTimelineViewMinutes(45);
    // Both new values differ from what the row applied: 45 is none of 10, 30, 1 and 120, and the
    // other is flipped. The change signals that lead to saving therefore do come.
    project->setSeparateAudio(!separate);
    QCOMPARE(QSettings().value("timeline/viewMinutes").toInt(), 45);
    QCOMPARE(QSettings().value("edit/separateAudio").toBool(), !separate);
}

void EditorTest::savesAudioPreferences()
{
    {
        QSettings stored;
        // Both stored values are out of bounds: 1.7 is held to 1.0 and "Windows" falls back to
        // "ffmpeg". The store keeps them until the first real change.
        stored.setValue("audio/volume", 1.7);
        stored.setValue("audio/backend", "Windows");
    }
    Editor editor{StartupArguments{}};
    AudioMonitor& monitor = editor.project->monitor();
    QCOMPARE(monitor.volume(), 1.0);
    QCOMPARE(monitor.backend(), QStringLiteral("ffmpeg"));
    QCOMPARE(QSettings().value("audio/volume").toDouble(), 1.7); // loading writes nothing

    monitor.setVolume(0.25);
    QSettings saved;
    // One change saves the whole set, not just the volume. The corrected backend replaces the
    // stored "Windows", and the untouched preferences are written with their current values.
    QCOMPARE(saved.value("audio/volume").toDouble(), 0.25);
    QCOMPARE(saved.value("audio/backend").toString(), QStringLiteral("ffmpeg"));
    QCOMPARE(saved.value("audio/muted").toBool(), false);
    QCOMPARE(saved.value("audio/deviceId").toString(), QString());
    QCOMPARE(saved.value("audio/deviceName").toString(), QStringLiteral("保存した出力先"));

    monitor.setMuted(true);
    QCOMPARE(QSettings().value("audio/muted").toBool(), true);
}

void EditorTest::takesGpuNameFromRenderer()
{
    Editor editor{StartupArguments{}};
    // The text shown before a renderer exists. The spy is set up before the window loads, so the
    // signal cannot be missed.
    const QString placeholder = editor.project->gpuNameText();
    QSignalSpy spy(editor.project.get(), &Project::gpuChanged);
    QVERIFY(editor.loadMainWindow());
    // Waits for exactly one change, up to 10 seconds. A second signal before the check is met
    // would make it fail as surely as none.
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, 10000);
    QVERIFY(!editor.project->gpuNameText().isEmpty());
    QVERIFY(editor.project->gpuNameText() != placeholder);
}

void EditorTest::reportsQmlWarnings_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("root");
    QTest::addColumn<QStringList>("details");

    QTest::newRow("runtime error") << QByteArray("import QtQuick\nItem {\n  Component.onCompleted: missingFunction()\n}\n")
                                   << true
                                   << QStringList{"broken window.qml:3 ReferenceError: missingFunction is not defined"};
    // Text given to a numeric property keeps the component from being created. The load returns
    // false and no record is expected.
    QTest::newRow("no root object") << QByteArray("import QtQuick\nItem {\n  width: \"wide\"\n}\n") << false
                                    << QStringList{};
}

void EditorTest::reportsQmlWarnings()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, root);
    QFETCH(QStringList, details);

    QTemporaryDir folder;
    const QString file = folder.filePath("broken window.qml");
    {
        QFile qml(file);
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write(source);
    }

    Editor editor{StartupArguments{}};
    QCOMPARE(editor.loadMainWindow(QUrl::fromLocalFile(file)), root);

    QStringList written;
    for (const QJsonObject& record : diagnostics()) {
        QCOMPARE(record.value("stage").toString(), QStringLiteral("studio_ui"));
        QCOMPARE(record.value("code").toString(), QStringLiteral("qml"));
        written << record.value("detail").toString();
    }
    // Compares the complete list, so an extra record fails too. For the row without details the
    // loop above never runs, and this line proves that the log stayed empty.
    QCOMPARE(written, details);
}

// The updater's whole interface is there for the window to bind to; until
// the update service is built it stays idle and offers nothing.
void EditorTest::updaterStartsIdle()
{
    const QMetaObject& meta = Updater::staticMetaObject;
    QStringList methods;
    // Starts after the methods inherited from QObject. A default argument makes moc list a method
    // twice, which is why both "check(bool)" and "check()" are expected.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(methods, (QStringList{"changed()", "readyToInstall()", "quitRequested()", "start()", "check(bool)",
                                   "check()", "download()", "cancel()", "dismiss()", "install()"}));
    QStringList properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        QVERIFY(!property.isWritable());
        properties << QString::fromLatin1(property.name()) + ':' + QString::fromLatin1(property.typeName())
                          + (property.isConstant() ? " constant" : "");
        // A property that can change has to announce it through changed(), or bindings in QML
        // would keep the old value.
        if (!property.isConstant())
            QCOMPARE(QString::fromLatin1(property.notifySignal().methodSignature()), QString("changed()"));
    }
    QCOMPARE(properties, (QStringList{"state:QString", "available:bool", "dismissed:bool", "latest:QString",
                                      "current:QString constant", "notes:QString", "progress:double",
                                      "message:QString", "updatedFrom:QString constant"}));
    // Checked apart from the list above because a method signature does not include its return
    // type.
    QCOMPARE(meta.method(meta.indexOfMethod("install()")).returnType(), int(QMetaType::Bool));

    Updater updater;
    QCOMPARE(updater.state(), QString("idle"));
    QVERIFY(!updater.available());
    QVERIFY(!updater.dismissed());
    QCOMPARE(updater.latest(), QString());
    QCOMPARE(updater.notes(), QString());
    QCOMPARE(updater.progress(), 0.0);
    QCOMPARE(updater.message(), QString());
    QCOMPARE(updater.updatedFrom(), QString());
    QCOMPARE(updater.current(), QCoreApplication::applicationVersion());
    // Nothing is ready to install.
    QSignalSpy changed(&updater, &Updater::changed);
    // With nothing downloaded install() is refused quietly: it returns false, sends no change and
    // leaves the state at idle.
    QVERIFY(!updater.install());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(updater.state(), QString("idle"));
}

// Written out because prepareProcess() has to run before the application object is made, and
// QTEST_MAIN leaves no room for that. The test object comes after the application and so is
// destroyed before it.
int main(int argc, char* argv[])
{
    prepareProcess();
    QApplication app(argc, argv);
    EditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editor.moc"
