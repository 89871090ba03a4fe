/*
 * Runs a QML engine on an offscreen renderer and turns one root item at a time into a QImage. The
 * constructor sets things up in a fixed order and stops at the first failure; load, loadData and
 * render then give null results. Both loaders replace the component and share instantiate(), which
 * sizes the target and places the root in the renderer's window. render() draws one frame, and
 * renderSettled() repeats it while images or loaders are busy. Engine warnings and component
 * errors end up in one list. The free functions find items and compare pictures.
 */
#include "renderharness.h"

#include "platform/offscreenrenderer.h"
#include "studio/compositortables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace StudioTest {

// Members are destroyed in reverse order, so the renderer and its window outlive the engine and
// the component. The root item is owned through a plain pointer, which dropRoot() frees.
struct RenderHarness::Private {
    Studio::platform::OffscreenRenderer renderer;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQmlComponent> component;
    QQuickItem* root = nullptr;
    QString error;
    QStringList warnings;
    bool initialized = false;

    // The item goes before the component that made it. Both pointers end up null, so a second call
    // does nothing.
    void dropRoot()
    {
        delete root;
        root = nullptr;
        component.reset();
    }

    // Creates the loaded component's root item at the given size; errors go to
    // the warnings, and a component that is not an item gives null.
    QQuickItem* instantiate(const QSize& size, const QVariantMap& initialProperties)
    {
        auto recordErrors = [this] {
            for (const QQmlError& e : component->errors())
                warnings.append(e.toString());
        };
        if (!component->isReady()) {
            recordErrors();
            return nullptr;
        }
        QVariantMap properties = initialProperties;
        // insert() overwrites, so size wins over a width or height the caller passed: a width of
        // 10 with a size of 64x36 becomes 64.
        properties.insert(QStringLiteral("width"), size.width());
        properties.insert(QStringLiteral("height"), size.height());
        QObject* object = component->createWithInitialProperties(properties);
        root = qobject_cast<QQuickItem*>(object);
        if (!root) {
            recordErrors();
            // An object that is not an item, such as a QtObject, has no other owner and must be
            // freed here. When creation itself failed the pointer is null and delete does nothing.
            delete object;
            return nullptr;
        }
        resizeTarget(size);
        // This sets the visual parent, without which the item would not be part of the window's
        // scene. It is not the QObject parent, so deleting the root remains the job of dropRoot().
        root->setParentItem(renderer.window()->contentItem());
        return root;
    }

    void resizeTarget(const QSize& pixels)
    {
        // An unchanged size keeps the present target. A failed change is only noted in the
        // warnings, so a load can return an item and still have added one.
        if (pixels == renderer.targetSize())
            return;
        if (renderer.setTarget(pixels, false) != Studio::platform::OffscreenRenderer::TargetResult::Ok)
            warnings.append(QStringLiteral("no render target of %1x%2").arg(pixels.width()).arg(pixels.height()));
    }

    // The picture of one frame, rows top-down, as the GPU left it.
    QImage renderImage()
    {
        const QSize size = renderer.targetSize();
        QByteArray bytes;
        // Four bytes per pixel are expected, so 64x36 must give exactly 9216; with any other
        // length the copy below would not match the rows, and a null image is returned. The
        // qsizetype cast keeps the product from overflowing int.
        if (!renderer.renderAndReadBack(&bytes) || bytes.size() != qsizetype(size.width()) * size.height() * 4)
            return {};
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        const bool yUp = renderer.isYUpInFramebuffer();
        const qsizetype rowBytes = qsizetype(size.width()) * 4;
        for (int row = 0; row < size.height(); ++row) {
            // When the framebuffer's y axis points up, the bottom row comes first in the bytes. At
            // height 36, picture row 0 is then read from row 35 and row 35 from row 0.
            const int from = yUp ? size.height() - 1 - row : row;
            std::memcpy(image.scanLine(row), bytes.constData() + from * rowBytes, size_t(rowBytes));
        }
        return image;
    }
};

// Each early return leaves an error text, initialized at false and no engine. The other methods
// test one of the last two before they touch the engine or the renderer.
RenderHarness::RenderHarness()
    : d(std::make_unique<Private>())
{
    // The compositor's QML reads its tables from C++, as in the editor.
    Studio::registerCompositorTables();
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        d->error = QStringLiteral("platform \"%1\" has no OpenGL scene graph; run under Xvfb with xcb").arg(platform);
        return;
    }
    // grey text edges in textures, as the editor sets before its scene graph exists
    qputenv("QSG_DISTANCEFIELD_ANTIALIASING", "gray");
    if (!d->renderer.initialize()) {
        d->error = QStringLiteral("QQuickRenderControl::initialize failed");
        return;
    }
    if (!d->renderer.hasRhi()) {
        d->error = QStringLiteral("the scene graph does not run on OpenGL");
        return;
    }

    d->engine = std::make_unique<QQmlEngine>();
    d->engine->setOutputWarningsToStandardError(true);
    // The engine is also the context object of the connection, so the handler, which reaches the
    // list through this harness, is gone once the engine is.
    QObject::connect(d->engine.get(), &QQmlEngine::warnings, d->engine.get(),
                     [this](const QList<QQmlError>& list) {
                         for (const QQmlError& e : list)
                             d->warnings.append(e.toString());
                     });
    // Asynchronous object creation is driven by such a controller; one that the engine already has
    // is kept.
    if (!d->engine->incubationController())
        d->engine->setIncubationController(d->renderer.window()->incubationController());
    // A first target lets render() work before anything is loaded; a load changes it to its own
    // size.
    d->resizeTarget(QSize(64, 36));
    d->initialized = true;
}

RenderHarness::~RenderHarness()
{
    // The root and the component go before the engine they were created with, and the engine
    // before the renderer, whose window may supply its incubation controller.
    d->dropRoot();
    d->engine.reset();
}

bool RenderHarness::isValid() const
{
    return d->initialized;
}

QString RenderHarness::errorString() const
{
    return d->error;
}

QQmlEngine* RenderHarness::engine() const
{
    return d->engine.get();
}

void RenderHarness::setContextObject(const QString& name, QObject* object)
{
    if (d->engine)
        d->engine->rootContext()->setContextProperty(name, object);
}

void RenderHarness::addImageProvider(const QString& name, QQuickImageProvider* provider)
{
    // Ownership passes to this call in both cases, so callers can hand over a new provider without
    // checking isValid().
    if (d->engine)
        d->engine->addImageProvider(name, provider);
    else
        delete provider;
}

QQuickItem* RenderHarness::load(const QUrl& url, const QSize& size, const QVariantMap& initialProperties)
{
    if (!d->initialized)
        return nullptr;
    // Dropped before the new component is tried, so after a failed load root() is null and not the
    // former scene.
    d->dropRoot();
    d->component = std::make_unique<QQmlComponent>(d->engine.get(), url, QQmlComponent::PreferSynchronous);
    if (d->component->isLoading()) {
        QElapsedTimer timer;
        timer.start();
        // Loading can go on in the background despite the preferred mode, and needs events to
        // finish. After 10 seconds the wait ends, and a component that is still not ready makes
        // instantiate() return null.
        while (d->component->isLoading() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return d->instantiate(size, initialProperties);
}

QQuickItem* RenderHarness::loadData(const QByteArray& qml, const QSize& size, const QVariantMap& initialProperties,
                                    const QUrl& baseUrl)
{
    if (!d->initialized)
        return nullptr;
    d->dropRoot();
    d->component = std::make_unique<QQmlComponent>(d->engine.get());
    // The base URL is what relative names in the text are resolved against. There is no wait here:
    // a component not ready after this call counts as failed.
    d->component->setData(qml, baseUrl);
    return d->instantiate(size, initialProperties);
}

QQuickItem* RenderHarness::loadScene(const QSize& size, const QVariantMap& initialProperties)
{
    return load(QUrl(QStringLiteral("qrc:/qml/Scene.qml")), size, initialProperties);
}

QQuickItem* RenderHarness::root() const
{
    return d->root;
}

QImage RenderHarness::render()
{
    if (!d->initialized)
        return {};
    // Pending events come first, so that what they change, such as an image that has just arrived,
    // is already in place for the polish and the frame.
    QCoreApplication::processEvents();
    d->renderer.polish();
    return d->renderImage();
}

namespace {

bool anythingLoading(QObject* root)
{
    if (!root)
        return false;
    const QList<QObject*> objects = root->findChildren<QObject*>();
    for (QObject* object : objects) {
        // Image.Loading and Loader.Loading are both 2.
        if ((object->inherits("QQuickImageBase") || object->inherits("QQuickLoader"))
            && object->property("status").toInt() == 2)
            return true;
    }
    return false;
}

} // namespace

QImage RenderHarness::renderSettled(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QImage image = render();
    // Each round draws again before the next check, so loads started by that frame are waited for
    // too. At the time limit the loop ends without an error and the caller gets the picture as it
    // stands.
    while (anythingLoading(d->root) && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        image = render();
    }
    // Swapped pictures and their textures show on the frame after they arrived.
    image = render();
    return image;
}

QStringList RenderHarness::warnings() const
{
    return d->warnings;
}

void RenderHarness::clearWarnings()
{
    d->warnings.clear();
}

QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    // An item is tested before its children, root included, so an outer item wins over one of the
    // same name inside it.
    if (root->objectName() == objectName)
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

int maxChannelDifference(const QImage& a, const QImage& b)
{
    // 256 lies above any real difference, so pictures of unequal size fail every tolerance up to
    // 255.
    if (a.size() != b.size())
        return 256;
    // One common format makes byte i the same channel in both pictures. Pixels of 200 and 197 in
    // red and 10 and 14 in green give 4.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
    return worst;
}

Rgba pixelAt(const QImage& image, int x, int y)
{
    const QImage rgba = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Four bytes per pixel: x = 3 starts at byte 12. The point must lie inside the picture, as
    // nothing here checks it.
    const uchar* p = rgba.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

QString describe(const Rgba& c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.r).arg(c.g).arg(c.b).arg(c.a);
}

} // namespace StudioTest
