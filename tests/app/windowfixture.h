#pragma once

// The editor's real main window for view tests: the object graph that start-up
// makes, "qrc:/qml/Main.qml" on its QML engine under the test's X display,
// every QML warning collected, and the user's ways in (mouse, keys, menus,
// dialog buttons) as QTest events.

#include "app/editor.h"
#include "app/startup.h"
#include "app/updater.h"
#include "common/renderharness.h"
#include "document/params.h"
#include "media/mediastore.h"
#include "project/projectfixtures.h"
#include "project/workflowfolder.h"
#include "studio/project.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace windowtest {

// Autosaves of earlier tests would be offered by the window one second after
// it shows; every test starts without them.
inline void removeRecoveries()
{
    QDir(Studio::workflowFolder() + QStringLiteral("/recovery")).removeRecursively();
}

// A small video made with ffmpeg, or an empty path when ffmpeg failed.
inline QString makeVideo(const QString& path, int width = 64, int height = 36, double seconds = 4)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3").arg(width).arg(height).arg(seconds),
                  "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// A small video with a sine sound, or an empty path when ffmpeg failed.
inline QString makeVideoWithSound(const QString& path, int width = 64, int height = 36, double seconds = 4)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3").arg(width).arg(height).arg(seconds), "-f",
                  "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                  "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

inline QJsonObject videoAsset(const QString& id, const QString& path, int width = 64, int height = 36,
                              double seconds = 4, bool hasAudio = false)
{
    return QJsonObject{{"id", id},       {"type", "video"},       {"name", "clip.mp4"}, {"path", path},
                       {"width", width}, {"height", height},      {"duration", seconds}, {"fps", 30},
                       {"codec", "h264"}, {"hasAudio", hasAudio}};
}

class WindowFixture
{
public:
    WindowFixture()
        : WindowFixture(Studio::UpdateService::builtIn())
    {
    }

    // The same window with the updater talking to the given update service.
    explicit WindowFixture(const Studio::UpdateService& updates,
                           const Studio::TrackingSetup& tracking = Studio::TrackingSetup())
        : editor(Studio::StartupArguments{}, updates, tracking)
    {
        QObject::connect(editor.engine.get(), &QQmlEngine::warnings, editor.engine.get(),
                         [this](const QList<QQmlError>& list) {
                             for (const QQmlError& error : list)
                                 warnings << error.toString();
                         });
        if (editor.loadMainWindow())
            window = qobject_cast<QQuickWindow*>(editor.engine->rootObjects().constFirst());
    }

    // The window shown, exposed and active, so that its shortcuts reach it.
    bool show()
    {
        if (!window || !QTest::qWaitForWindowExposed(window))
            return false;
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

    Studio::Project& project() { return *editor.project; }
    Studio::EditSession& session() { return editor.project->editSession(); }

    // A document opened from a project file, as the user opens one: clean, with
    // no undo history and its media registered.
    bool open(const QJsonObject& document)
    {
        const QString file = folder.filePath(QStringLiteral("project-%1.vstudio").arg(++opened));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
        out.close();
        return project().load(file);
    }

    // The default document with these clips and assets on its main composition.
    static QJsonObject document(const QJsonArray& clips, const QJsonArray& assets = {})
    {
        QJsonObject document = Studio::defaultDocument();
        QJsonObject compositions = document.value("compositions").toObject();
        QJsonObject main = compositions.value("main").toObject();
        main["clips"] = clips;
        int end = 1;
        for (const QJsonValue& clip : clips)
            end = std::max(end, clip["start"].toInt() + clip["duration"].toInt());
        main["duration"] = end;
        compositions["main"] = main;
        document["compositions"] = compositions;
        document["assets"] = assets;
        return document;
    }

    // A clip record of the session's defaults with these members on top.
    QJsonObject clip(const QString& type, const QJsonObject& members) const
    {
        QJsonObject record = editor.project->editSession().newClip(type);
        for (auto it = members.begin(); it != members.end(); ++it)
            record[it.key()] = it.value();
        return record;
    }

    // Any object of the window by its object name: items, popups, actions.
    QObject* object(const QString& name) const
    {
        if (!window)
            return nullptr;
        if (QObject* found = window->findChild<QObject*>(name))
            return found;
        return StudioTest::findItem(window->contentItem(), name);
    }
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(object(name)); }

    // A QML expression in the window file's scope, where its ids are known;
    // scope gives "this".
    QVariant eval(const QString& expression, QObject* scope = nullptr) const
    {
        QQmlExpression e(qmlContext(window), scope ? scope : window, expression);
        const QVariant value = e.evaluate();
        if (e.hasError())
            qWarning().noquote() << "expression failed:" << expression << e.error().toString();
        return value;
    }

    QPoint centreOf(const QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    void click(const QQuickItem* item, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(window, Qt::LeftButton, modifiers, centreOf(item));
    }

    void key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(window, Qt::Key(key), modifiers); }

    // Types ASCII text into whatever has the keyboard focus.
    void typeText(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(window, char(c.toLatin1()));
    }

    // The mouse moved with the button state of the last press or release.
    void moveMouse(const QPoint& at, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers, at);
    }

    // Press, four moves and, unless told otherwise, the release.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = {}, bool release = true)
    {
        QTest::mousePress(window, Qt::LeftButton, modifiers, from);
        for (int step = 1; step <= 4; ++step)
            moveMouse(from + (to - from) * step / 4, modifiers);
        if (release)
            QTest::mouseRelease(window, Qt::LeftButton, modifiers, to);
    }

    // Waits for the next frame, so that positioners and layouts have placed
    // what has just appeared.
    void settle()
    {
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        swapped.wait(1000);
    }

    // Scrolls every view around an item so that the item lies inside it.
    void reveal(QQuickItem* item)
    {
        settle();
        for (QQuickItem* view = item ? item->parentItem() : nullptr; view; view = view->parentItem()) {
            if (!view->inherits("QQuickFlickable"))
                continue;
            auto* content = qvariant_cast<QQuickItem*>(view->property("contentItem"));
            if (!content)
                continue;
            const double top = item->mapToItem(content, QPointF(0, 0)).y();
            const double range = std::max(0.0, view->property("contentHeight").toDouble() - view->height());
            if (top < view->property("contentY").toDouble()
                || top + item->height() > view->property("contentY").toDouble() + view->height())
                view->setProperty("contentY", std::clamp(top - 20, 0.0, range));
        }
    }

    // Opens a combo box by mouse and clicks the entry with that text.
    bool chooseEntry(QQuickItem* box, const QString& text)
    {
        if (!box)
            return false;
        reveal(box);
        click(box);
        QQuickItem* entry = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                entry = visibleItem([&](QQuickItem* item) {
                    return item->inherits("QQuickItemDelegate") && item->property("text").toString() == text;
                });
                return entry != nullptr;
            },
            3000);
        if (!shown)
            return false;
        reveal(entry);
        click(entry);
        return true;
    }

    // Opens a menu of the menu bar by mouse.
    bool openMenu(const QString& title)
    {
        QQuickItem* bar = visibleItem([&](QQuickItem* item) {
            return item->inherits("QQuickMenuBarItem") && item->property("text").toString() == title;
        });
        if (!bar)
            return false;
        click(bar);
        return true;
    }

    // The laid-out entry of an open menu with that text, or null.
    QQuickItem* menuEntry(const QString& text) const
    {
        return visibleItem([&](QQuickItem* item) {
            return item->inherits("QQuickMenuItem") && item->property("text").toString() == text && item->height() > 0;
        });
    }

    // Opens a menu of the menu bar by mouse and clicks one of its entries.
    bool chooseMenu(const QString& title, const QString& entry)
    {
        if (!openMenu(title))
            return false;
        QQuickItem* choice = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                choice = visibleItem([&](QQuickItem* item) {
                    return item->inherits("QQuickMenuItem") && item->property("text").toString() == entry
                           && item->isEnabled() && item->height() > 0;
                });
                return choice && popupOf(choice) && popupOf(choice)->property("opened").toBool();
            },
            3000);
        if (!shown)
            return false;
        click(choice);
        return true;
    }

    // Clicks a standard button of a dialog ("Dialog.Discard", "Dialog.Ok" ...).
    bool clickDialogButton(QObject* dialog, const QString& button)
    {
        if (!dialog || !QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000))
            return false;
        auto* item = qvariant_cast<QQuickItem*>(eval(QStringLiteral("standardButton(%1)").arg(button), dialog));
        if (!item)
            return false;
        click(item);
        return true;
    }

    // Puts the keyboard focus into a text field of its own in the window.
    QQuickItem* focusTextField()
    {
        auto* field = qvariant_cast<QQuickItem*>(
            eval(QStringLiteral("Qt.createQmlObject('import QtQuick.Controls; TextField { width: 200 }', "
                                "window.contentItem, 'testField')")));
        if (!field)
            return nullptr;
        field->forceActiveFocus();
        return field;
    }

    // Drags local files onto an item, as a file manager drops them.
    void dropFiles(const QQuickItem* target, const QList<QUrl>& urls) { dropFilesAt(centreOf(target), urls); }

    // The same at a point of the window.
    void dropFilesAt(const QPoint& at, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
    }

    QString warningText() const { return warnings.join(QLatin1Char('\n')); }

    QTemporaryDir folder;
    Studio::Editor editor;
    QQuickWindow* window = nullptr;
    QStringList warnings;

    // The first visible item of the window's scene that matches, depth first.
    static QQuickItem* findVisible(QQuickWindow* window, const std::function<bool(QQuickItem*)>& match)
    {
        return window ? findVisible(window->contentItem(), match) : nullptr;
    }
    // The same below one item, itself included.
    static QQuickItem* findVisible(QQuickItem* item, const std::function<bool(QQuickItem*)>& match)
    {
        if (!item || !item->isVisible())
            return nullptr;
        if (match(item))
            return item;
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children) {
            if (QQuickItem* found = findVisible(child, match))
                return found;
        }
        return nullptr;
    }

private:
    QQuickItem* visibleItem(const std::function<bool(QQuickItem*)>& match) const { return findVisible(window, match); }

    static QObject* popupOf(QQuickItem* item) { return item->property("menu").value<QObject*>(); }

    int opened = 0;
};

// The whole of a window test's main(): the process prepared as the editor's,
// the application object the window's dialogs need, and the editor's names.
// Tests that close the window and go on keep running past the last window.
template <class Test>
int runWindowTest(int argc, char* argv[], bool quitOnLastWindowClosed = true)
{
    Studio::prepareProcess();
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavimor Studio"));
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
    fixtures::setIdentity();
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace windowtest

// In a Qt Test function: fails when the window saw any QML warning or error.
#define VERIFY_NO_QML_WARNINGS(fixture) QVERIFY2((fixture).warnings.isEmpty(), qPrintable((fixture).warningText()))

