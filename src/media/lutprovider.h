#pragma once

#include <QQuickImageProvider>

#include <functional>

namespace Studio {

// The image provider "lut": "image://lut/white", "image://lut/curve:<master>/<red>/<green>/<blue>"
// and "image://lut/<LUT id>", the textures of the grade shader. The resolver
// turns a LUT id into its ".cube" file path (empty when unknown).
class LutProvider : public QQuickImageProvider
{
public:
    using Resolver = std::function<QString(const QString& lutId)>;

    explicit LutProvider(Resolver resolver);
    ~LutProvider() override;

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    Resolver resolver;
};

} // namespace Studio
