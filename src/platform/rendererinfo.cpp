/*
 * Reaches the device name through the window's scene graph interface; a null at the window, the
 * interface or its resource gives an empty string instead of a dereference.
 */
#include "platform/rendererinfo.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGui/private/qrhi_p.h>

namespace Studio::platform {

QString rendererDeviceName(QQuickWindow* window)
{
    QSGRendererInterface* renderer = window ? window->rendererInterface() : nullptr;
    auto* rhi = renderer ? static_cast<QRhi*>(renderer->getResource(window, QSGRendererInterface::RhiResource))
                         : nullptr;
    if (!rhi)
        return {};
    return QString::fromUtf8(rhi->driverInfo().deviceName);
}

} // namespace Studio::platform
