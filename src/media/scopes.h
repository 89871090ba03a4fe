#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>

namespace Studio {

// The video scopes of the program monitor: luma waveform, RGB parade and
// vectorscope, computed together from one grabbed frame.
class Scopes : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY updated)
public:
    explicit Scopes(QObject* parent = nullptr);

    Q_INVOKABLE void analyze(QImage frame);
    int revision() const;

    // A copy of the picture of mode ("parade", "vectorscope", else the waveform);
    // null before the first analysis.
    QImage picture(const QString& mode) const;

Q_SIGNALS:
    void updated();

private:
    mutable QMutex mutex;
    QImage waveform;
    QImage parade;
    QImage vectorscope;
    int currentRevision = 0;
};

// The image provider "scopes": "image://scopes/<mode>/<revision>".
class ScopesProvider : public QQuickImageProvider
{
public:
    explicit ScopesProvider(Scopes* scopes);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    Scopes* scopes;
};

} // namespace Studio
