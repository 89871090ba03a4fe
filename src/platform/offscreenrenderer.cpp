/*
 * Renders a QQuickWindow into a texture through QQuickRenderControl instead of onto a screen.
 * initialize must succeed first, since the other steps use its control and window. setTarget then
 * builds the texture and its attachments, and each frame is polish followed by render or
 * renderAndReadBack. Without an OpenGL QRhi there is no target, and reading back returns false.
 */
#include "platform/offscreenrenderer.h"

#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGui/private/qrhi_p.h>

namespace Studio::platform {

struct OffscreenRenderer::Private {
    std::unique_ptr<QQuickRenderControl> control;
    std::unique_ptr<QQuickWindow> window;
    // Borrowed from the scene graph, never deleted here; null when initialize found no OpenGL
    // renderer.
    QRhi* rhi = nullptr;
    std::unique_ptr<QRhiTexture> texture;
    std::unique_ptr<QRhiRenderBuffer> depthStencil;
    std::unique_ptr<QRhiTextureRenderTarget> target;
    std::unique_ptr<QRhiRenderPassDescriptor> pass;
    QSize size;

    // Leaves the frame open, so a caller can still record commands before it calls endFrame.
    void frame()
    {
        control->beginFrame();
        control->sync();
        control->render();
    }
};

OffscreenRenderer::OffscreenRenderer()
    : d(std::make_unique<Private>())
{
}

OffscreenRenderer::~OffscreenRenderer()
{
    // The target's objects were made by the control's QRhi, so they go before the control is
    // invalidated. The window goes before the control it was built on.
    releaseTarget();
    if (d->control)
        d->control->invalidate();
    d->window.reset();
    d->control.reset();
}

bool OffscreenRenderer::initialize()
{
    // This choice is process-wide and must be made before the scene graph starts, hence ahead of
    // the window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    d->control = std::make_unique<QQuickRenderControl>();
    d->window = std::make_unique<QQuickWindow>(d->control.get());
    d->window->setColor(Qt::transparent);
    if (!d->control->initialize())
        return false;
    QSGRendererInterface* renderer = d->window->rendererInterface();
    // Another backend still lets initialize return true; hasRhi tells the difference.
    if (renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL)
        d->rhi = static_cast<QRhi*>(renderer->getResource(d->window.get(), QSGRendererInterface::RhiResource));
    return true;
}

bool OffscreenRenderer::hasRhi() const
{
    return d->rhi != nullptr;
}

QString OffscreenRenderer::driverDescription() const
{
    return d->rhi ? QString::fromUtf8(d->rhi->driverInfo().deviceName) : QString();
}

// renderAndReadBack hands rows over as they lie in the texture, so its caller needs this to know
// which row comes first.
bool OffscreenRenderer::isYUpInFramebuffer() const
{
    return d->rhi && d->rhi->isYUpInFramebuffer();
}

QQuickWindow* OffscreenRenderer::window() const
{
    return d->window.get();
}

OffscreenRenderer::TargetResult OffscreenRenderer::setTarget(const QSize& size, bool sixteenBit)
{
    releaseTarget();
    if (!d->rhi)
        return TargetResult::NoTexture;
    // UsedAsTransferSource is what permits the read-back. A 1920 x 1080 target takes 8,294,400
    // bytes as RGBA8 and twice that as RGBA16F.
    d->texture.reset(d->rhi->newTexture(sixteenBit ? QRhiTexture::RGBA16F : QRhiTexture::RGBA8, size, 1,
                                        QRhiTexture::RenderTarget | QRhiTexture::UsedAsTransferSource));
    if (!d->texture->create()) {
        d->texture.reset();
        return TargetResult::NoTexture;
    }
    // The scene graph's clips and opaque batches need depth and stencil.
    d->depthStencil.reset(d->rhi->newRenderBuffer(QRhiRenderBuffer::DepthStencil, size, 1));
    QRhiTextureRenderTargetDescription description{QRhiColorAttachment(d->texture.get())};
    description.setDepthStencilBuffer(d->depthStencil.get());
    d->target.reset(d->rhi->newTextureRenderTarget(description));
    // The target needs its render pass descriptor set before create is called.
    d->pass.reset(d->target->newCompatibleRenderPassDescriptor());
    d->target->setRenderPassDescriptor(d->pass.get());
    // The depth-stencil buffer is created first because the target is built from it. On failure
    // everything is dropped and targetSize stays empty.
    if (!d->depthStencil->create() || !d->target->create()) {
        releaseTarget();
        return TargetResult::NoRenderTarget;
    }
    d->size = size;
    d->window->setRenderTarget(QQuickRenderTarget::fromRhiRenderTarget(d->target.get()));
    d->window->setGeometry(0, 0, size.width(), size.height());
    // Set directly, so the root item has the new size without waiting for a resize event.
    d->window->contentItem()->setSize(size);
    return TargetResult::Ok;
}

QSize OffscreenRenderer::targetSize() const
{
    return d->size;
}

void OffscreenRenderer::polish()
{
    d->control->polishItems();
}

void OffscreenRenderer::render()
{
    d->frame();
    d->control->endFrame();
}

bool OffscreenRenderer::renderAndReadBack(QByteArray* bytes)
{
    if (!d->texture)
        return false;
    d->frame();
    bool completed = false;
    QRhiReadbackResult result;
    // The caller's buffer, when it has room and nobody else holds it, takes
    // the pixels without new memory.
    result.data = std::move(*bytes);
    result.completed = [&completed] { completed = true; };
    auto* commands = static_cast<QRhiCommandBuffer*>(
        d->window->rendererInterface()->getResource(d->window.get(), QSGRendererInterface::RhiRedirectCommandBuffer));
    // Recorded after the scene's drawing and before endFrame, so the copy holds this frame.
    // Without a command buffer nothing is recorded and completed stays false.
    if (commands) {
        QRhiResourceUpdateBatch* batch = d->rhi->nextResourceUpdateBatch();
        batch->readBackTexture(QRhiReadbackDescription(d->texture.get()), &result);
        commands->resourceUpdate(batch);
    }
    d->control->endFrame();
    // Waits for the GPU and runs the completion callback. Both result and completed are locals, so
    // the read-back must not outlive this call.
    d->rhi->finish();
    if (!completed)
        return false;
    *bytes = result.data;
    return true;
}

void OffscreenRenderer::releaseTarget()
{
    // The window must let go of the target before it is deleted; the target then goes before the
    // attachments it refers to.
    if (d->window && d->target)
        d->window->setRenderTarget(QQuickRenderTarget());
    d->target.reset();
    d->pass.reset();
    d->depthStencil.reset();
    d->texture.reset();
    d->size = {};
}

void OffscreenRenderer::invalidate()
{
    if (d->control)
        d->control->invalidate();
}

} // namespace Studio::platform
