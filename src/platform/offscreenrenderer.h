#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

class QQuickWindow;

namespace Studio::platform {

// One Qt Quick window drawn offscreen on the GPU, through Qt's rendering
// hardware interface (OpenGL here), into a texture that is read back to
// memory: the set-up the render worker exports with and the tests render
// with. Needs a QGuiApplication whose platform gives an OpenGL context. The
// one user of Qt's private QRhi interface beside the renderer's name.
//
// Use: initialize, setTarget, put items under window()->contentItem(), then
// per frame (after the caller's events) polish and render or renderAndReadBack.
class OffscreenRenderer
{
public:
    OffscreenRenderer();
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // Makes the render control and its window (transparent) and starts the
    // scene graph on OpenGL. False when it does not start.
    bool initialize();
    // Whether the started scene graph has its rendering interface.
    bool hasRhi() const;
    // The rendering interface's device description, e.g. "llvmpipe (LLVM ...)".
    QString driverDescription() const;
    // True when read-back rows come bottom row first (OpenGL).
    bool isYUpInFramebuffer() const;
    QQuickWindow* window() const;

    enum class TargetResult { Ok, NoTexture, NoRenderTarget };
    // Makes the colour texture (RGBA8, or RGBA16F for sixteenBit) of that size
    // with its render target, and sizes the window to it. An earlier target is
    // released first.
    TargetResult setTarget(const QSize& size, bool sixteenBit);
    QSize targetSize() const;

    // Polishes the window's items; run after the caller has processed events.
    void polish();
    // One whole frame whose picture is not read.
    void render();
    // One whole frame, its texture read back and the GPU waited for: the
    // bytes as the texture holds them, W x H x 4 (RGBA8) or W x H x 8 (four
    // half-floats a pixel). False when the readback did not complete. The
    // bytes' earlier buffer is written into when it is not shared and large
    // enough.
    bool renderAndReadBack(QByteArray* bytes);

    // Gives the window an empty render target and releases the texture and
    // the target.
    void releaseTarget();
    // Releases the scene graph's graphics resources.
    void invalidate();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Studio::platform
