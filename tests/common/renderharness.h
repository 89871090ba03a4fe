#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickImageProvider;

namespace StudioTest {

// Renders QML offscreen and reads the picture back through the render worker's
// own set-up (platform::OffscreenRenderer, the OpenGL scene graph). Needs a
// QGuiApplication on a platform with OpenGL (xcb under Xvfb here): the
// "offscreen" platform falls back to the software scene graph, which silently
// draws no ShaderEffect, so the harness refuses it.
//
// Typical use:
//   RenderHarness harness;
//   harness.setContextObject("studio", &project);
//   harness.loadScene({64, 36}, {{"exportMode", true}});
//   QImage picture = harness.render();
class RenderHarness
{
public:
    RenderHarness();
    ~RenderHarness();
    RenderHarness(const RenderHarness&) = delete;
    RenderHarness& operator=(const RenderHarness&) = delete;

    // False (with errorString) when no OpenGL scene graph could be set up.
    bool isValid() const;
    QString errorString() const;

    QQmlEngine* engine() const;
    void setContextObject(const QString& name, QObject* object);
    // The engine takes ownership of the provider.
    void addImageProvider(const QString& name, QQuickImageProvider* provider);

    // Creates the component with the initial properties (width and height are
    // added from size) as the only root item, replacing an earlier one, and
    // sizes the render target to size. Returns null on failure; errors and QML
    // warnings are in warnings().
    QQuickItem* load(const QUrl& url, const QSize& size, const QVariantMap& initialProperties = {});
    QQuickItem* loadData(const QByteArray& qml, const QSize& size, const QVariantMap& initialProperties = {},
                         const QUrl& baseUrl = QUrl(QStringLiteral("qrc:/qml/TestScene.qml")));
    // "qrc:/qml/Scene.qml", as the monitor and the render worker load it.
    QQuickItem* loadScene(const QSize& size, const QVariantMap& initialProperties = {});
    QQuickItem* root() const;

    // One frame: events, polish, sync, render, read back. Premultiplied RGBA,
    // rows top-down, size as loaded.
    QImage render();
    // Renders until no image in the tree is loading any more (asynchronous
    // frames in preview), then returns that frame.
    QImage renderSettled(int timeoutMs = 10000);

    // QML warnings and errors seen since construction (or the last clear).
    QStringList warnings() const;
    void clearWarnings();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The first item named objectName in the visual tree below root (depth
// first), or null. Items made by repeaters and instantiators are found too,
// which QObject::findChild misses.
QQuickItem* findItem(QQuickItem* root, const QString& objectName);

// Largest difference of one channel between two pictures of the same size,
// in 0..255; 256 when the sizes differ.
int maxChannelDifference(const QImage& a, const QImage& b);

// Premultiplied RGBA of one pixel as four values in 0..255.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};
Rgba pixelAt(const QImage& image, int x, int y);
QString describe(const Rgba& c);

} // namespace StudioTest

// In a Qt Test function: fails when the harness saw any QML warning or error.
#define STUDIO_VERIFY_NO_QML_WARNINGS(harness) \
    QVERIFY2((harness).warnings().isEmpty(), qPrintable((harness).warnings().join(QLatin1Char('\n'))))
