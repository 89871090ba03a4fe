// ScopePanel.qml on the real QML engine: it grabs its target, hands the
// pictures to "scopes" and shows the chosen mode from "image://scopes/".

#include "media/scopes.h"

#include "common/renderharness.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Studio;
using StudioTest::findItem;

namespace {

// The grey rectangle is the picture to be grabbed. The panel stands beside it at x 400, clear of
// its 384 pixels, and the alias lets the test reach the panel from the window. The window refuses
// focus so that a test run doesn't take the keyboard.
const char* const kHost = "import QtQuick\nimport QtQuick.Controls\n"
                          "ApplicationWindow { width: 700; height: 600; visible: true\n"
                          "    flags: Qt.Window | Qt.WindowDoesNotAcceptFocus\n"
                          "    property alias panel: panel\n"
                          "    Rectangle { id: picture; width: 384; height: 216; color: '#808080' }\n"
                          "    ScopePanel { id: panel; x: 400; width: 280; target: picture } }";

} // namespace

class TestScopePanel : public QObject
{
    Q_OBJECT

    struct View {
        // Members are destroyed in reverse order, so the window and its items go before the engine
        // that runs their bindings. Keep the engine declared first.
        QQmlEngine engine;
        QStringList warnings;
        std::unique_ptr<QObject> window;
        QQuickItem* panel = nullptr;
    };

    // Builds the host window in view. With null scopes neither the context property nor the image
    // provider is registered, which is the situation withoutScopes() tests. The engine doesn't own
    // scopes, so the caller must keep it alive longer than the view.
    void load(View& view, Scopes* scopes)
    {
        view.engine.setOutputWarningsToStandardError(false);
        // Collected instead of printed, so that a test can end by requiring that no binding
        // complained.
        connect(&view.engine, &QQmlEngine::warnings, this, [&view](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                view.warnings.append(e.toString());
        });
        if (scopes) {
            view.engine.rootContext()->setContextProperty("scopes", scopes);
            // The engine takes ownership of the provider, hence no delete here.
            view.engine.addImageProvider("scopes", new ScopesProvider(scopes));
        }
        QQmlComponent component(&view.engine);
        // The text has no file of its own. This URL places it in qrc:/qml/, and QML looks for the
        // ScopePanel type in that same folder.
        component.setData(kHost, QUrl("qrc:/qml/ScopePanelHost.qml"));
        view.window.reset(component.create());
        QVERIFY2(view.window, qPrintable(component.errorString()));
        // Grabbing an item needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(view.window.get())));
        view.panel = view.window->property("panel").value<QQuickItem*>();
        QVERIFY(view.panel);
    }

private Q_SLOTS:
    void grabsAndShowsTheTarget()
    {
        Scopes scopes;
        View view;
        load(view, &scopes);
        QVERIFY(view.panel->property("available").toBool());
        QCOMPARE(view.panel->property("mode").toString(), QString("waveform"));

        // The grab of mid-grey puts the whole waveform on row 127.
        QTRY_VERIFY_WITH_TIMEOUT(scopes.revision() >= 2, 5000);
        // Level 128 lands on row 255 - 128 = 127. Both edges and a middle column are sampled,
        // because a grab narrower than 256 pixels would leave columns unlit.
        const QImage waveform = scopes.picture("waveform");
        for (int x : {0, 100, 255})
            QVERIFY(waveform.pixel(x, 127) != qRgb(0, 0, 0));
        QCOMPARE(waveform.pixel(100, 120), qRgb(0, 0, 0));

        QQuickItem* image = findItem(view.panel, "scopeImage");
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QVERIFY(image->property("source").toUrl().toString().startsWith("image://scopes/waveform/"));
        QQuickItem* area = findItem(view.panel, "scopeArea");
        QCOMPARE(area->height(), area->width());
        QCOMPARE(findItem(view.panel, "scopeExplanation")->property("text").toString(),
                 QString("横方向は画面の左右、縦方向は明るさ（0〜100%）です。白飛び・黒つぶれの確認に使います。"));

        // Emits the button's signal directly, without a mouse event. The mode changes within the
        // call and can be compared at once; the layout and the image source get time to follow.
        QMetaObject::invokeMethod(findItem(view.panel, "scopeMode_parade"), "clicked");
        QCOMPARE(view.panel->property("mode").toString(), QString("parade"));
        // The parade is three square panels side by side, so its area is a third as high as it is
        // wide.
        QTRY_COMPARE(area->height(), area->width() / 3);
        QTRY_VERIFY(image->property("source").toUrl().toString().startsWith("image://scopes/parade/"));
        QMetaObject::invokeMethod(findItem(view.panel, "scopeMode_vectorscope"), "clicked");
        QTRY_COMPARE(area->height(), area->width());

        // Hidden, it grabs nothing.
        view.panel->setVisible(false);
        // The first wait lets a grab that was already under way arrive. Only then is the revision
        // noted and expected to stand still.
        QTest::qWait(400);
        const int revision = scopes.revision();
        QTest::qWait(700);
        QCOMPARE(scopes.revision(), revision);
        QVERIFY2(view.warnings.isEmpty(), qPrintable(view.warnings.join('\n')));
    }

    void withoutScopes()
    {
        View view;
        load(view, nullptr);
        QVERIFY(!view.panel->property("available").toBool());
        QCOMPARE(findItem(view.panel, "scopeExplanation")->property("text").toString(),
                 QString("スコープを利用できません"));
        // Gives the panel time to run, so that a use of the absent "scopes" name would show up
        // among the warnings.
        QTest::qWait(400);
        QVERIFY2(view.warnings.isEmpty(), qPrintable(view.warnings.join('\n')));
    }
};

QTEST_MAIN(TestScopePanel)
#include "tst_scopepanel.moc"
