#pragma once

#include "common/renderharness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include <functional>

#include <memory>

class QQuickItem;

namespace Studio {
class MediaStore;
class Project;
} // namespace Studio

namespace StudioTest {

// A real project with a small canvas, published as "studio" to an offscreen
// render harness together with a "frames" provider over the project's own
// media store: what the compositor's tests and benchmarks draw with.
class CompositorFixture
{
public:
    explicit CompositorFixture(int canvasWidth = 128, int canvasHeight = 72, int fps = 30);
    ~CompositorFixture();

    // Replaces the main composition's tracks (that many video tracks) and its
    // clips in one validated edit; false with the validator's message otherwise.
    bool setClips(const QJsonArray& clips, int videoTracks = 4, QString* error = nullptr);
    // Adds or replaces a further composition (for nested composition clips).
    bool setComposition(const QString& id, const QJsonArray& clips, int videoTracks = 2, int duration = 600,
                        QString* error = nullptr);
    // Adds an asset record and registers its file with the media store.
    bool addAsset(const QJsonObject& asset, QString* error = nullptr);
    // Applies one change to the document in one validated edit.
    bool edit(const std::function<void(QJsonObject& document)>& change, QString* error = nullptr);

    // Loads "qrc:/qml/Scene.qml" at the canvas size.
    QQuickItem* loadScene(const QVariantMap& initialProperties = {});
    QQuickItem* scene() const;
    QQuickItem* layerStack() const;
    // The scene's layer of a clip id (Scene.layerById), or null.
    QQuickItem* layer(const QString& clipId) const;

    // Draws frames 0 .. count - 1 of the loaded scene one after the other,
    // reading each back; the seconds it took.
    double renderFrames(int count);

    int canvasWidth() const { return width; }
    int canvasHeight() const { return height; }

    std::shared_ptr<Studio::MediaStore> media;
    std::unique_ptr<Studio::Project> project;
    RenderHarness harness;

private:
    int width;
    int height;
};

// A shape clip record filling w x h pixels in the middle of the canvas, with
// square corners (the "radius" parameter's default rounds them).
QJsonObject shapeClip(const QString& id, int track, const QString& color, int w, int h, int start = 0,
                      int duration = 300);
// The clip with these parameter values added to its "params".
QJsonObject withParams(QJsonObject clip, const QJsonObject& params);
// n video tracks named "V1".. "Vn".
QJsonArray videoTracks(int n);

} // namespace StudioTest
