// The main window on a 1280 × 720 screen, smaller than the window's own
// minimum size: the whole window lies on the screen, and the last entry of the
// longest menu is reached and triggered with the mouse alone. ctest runs this
// program on an X display of its own with that screen.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "project/projectfixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

const QSize kScreen(1280, 720);

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// One notch of the mouse wheel, turned towards the user.
void wheelDown(QQuickWindow* window, const QPointF& at)
{
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
}

} // namespace

class SmallScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void windowFitsTheScreen();
    void lastEditEntryIsReachable();
};

void SmallScreenTest::initTestCase()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QVERIFY2(screen->size() == kScreen,
             qPrintable(QString("this test needs a %1 × %2 screen, not %3 × %4")
                            .arg(kScreen.width()).arg(kScreen.height())
                            .arg(screen->size().width()).arg(screen->size().height())));
}

void SmallScreenTest::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

void SmallScreenTest::windowFitsTheScreen()
{
    WindowFixture f;
    QVERIFY(f.show());
    const QRect room = f.window->screen()->availableGeometry();
    QVERIFY2(room.contains(f.window->frameGeometry()),
             qPrintable(QString("window %1,%2 %3 × %4")
                            .arg(f.window->x()).arg(f.window->y()).arg(f.window->width()).arg(f.window->height())));
    QVERIFY(f.window->minimumWidth() <= room.width());
    QVERIFY(f.window->minimumHeight() <= room.height());
    // The window's own minimum still holds where the screen has room for it.
    QCOMPARE(f.window->minimumWidth(), 1220);
    QCOMPARE(f.window->minimumHeight(), kScreen.height());

    // The status bar and the timeline below the monitor are inside the window.
    const QRectF window(0, 0, f.window->width(), f.window->height());
    for (const char* name : {"statusBar", "saveState", "timeline"}) {
        QQuickItem* item = f.item(name);
        QVERIFY2(item && item->isVisible(), name);
        QVERIFY2(window.contains(sceneRect(item)), name);
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void SmallScreenTest::lastEditEntryIsReachable()
{
    WindowFixture f;
    QVERIFY(f.show());
    const bool before = f.project().separateAudioEnabled();

    QVERIFY(f.openMenu("編集"));
    const QString last = QStringLiteral("動画の音声を分離して配置");
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = f.menuEntry(last)) != nullptr);
    QObject* menu = entry->property("menu").value<QObject*>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    f.settle();

    // What the pointer can reach of the menu: its list, cut to the window.
    auto* list = menu->property("contentItem").value<QQuickItem*>();
    QVERIFY(list);
    const QRectF window(0, 0, f.window->width(), f.window->height());
    const QRectF reachable = sceneRect(list).intersected(window);
    QVERIFY(!reachable.isEmpty());
    const auto entryCentre = [&] { return sceneRect(entry).center(); };
    QVERIFY2(!reachable.contains(entryCentre()), "the menu fits the window: nothing to scroll");

    for (int notch = 0; notch < 40 && !reachable.contains(entryCentre()); ++notch) {
        const QPointF was = entryCentre();
        wheelDown(f.window, reachable.center());
        // Each notch moves the list; the next one goes once it has.
        QVERIFY2(QTest::qWaitFor([&] { return entryCentre() != was; }, 2000),
                 qPrintable(QString("notch %1 did not scroll the menu").arg(notch)));
    }
    QTRY_VERIFY(reachable.contains(entryCentre()));
    f.settle();
    QTest::mouseClick(f.window, Qt::LeftButton, {}, entryCentre().toPoint());
    QTRY_COMPARE(f.project().separateAudioEnabled(), !before);
    QTRY_VERIFY(!menu->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<SmallScreenTest>(argc, argv);
}

#include "tst_smallscreen.moc"
