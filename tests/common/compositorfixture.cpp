/*
 * Builds a small project in memory, changes its JSON document and draws it through the QML scene.
 * Document changes run through edit(), which hands a callback to the session's commitEdit;
 * setClips, setComposition and addAsset differ in what their callbacks write. JSON objects are
 * values, so these callbacks take a nested object out, change the copy and store it back level by
 * level. Drawing goes to the harness: loadScene() has to succeed before renderFrames(), which uses
 * the scene root directly.
 */
#include "common/sessionfixture.h"
#include "common/compositorfixture.h"
#include "document/lookups.h"

#include "media/frameprovider.h"
#include "media/lutprovider.h"
#include "media/mediastore.h"
#include "studio/project.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QQuickItem>

namespace StudioTest {

QJsonArray videoTracks(int n)
{
    QJsonArray tracks;
    for (int i = 0; i < n; ++i)
        tracks.append(QJsonObject{{"name", QStringLiteral("V%1").arg(i + 1)}, {"type", "video"}});
    return tracks;
}

QJsonObject shapeClip(const QString& id, int track, const QString& color, int w, int h, int start, int duration)
{
    return QJsonObject{{"id", id},
                       {"type", "shape"},
                       {"track", track},
                       {"start", start},
                       {"duration", duration},
                       {"shapeWidth", w},
                       {"shapeHeight", h},
                       {"color", color},
                       {"params", QJsonObject{{"radius", 0}}}};
}

QJsonObject withParams(QJsonObject clip, const QJsonObject& params)
{
    // Keys already in "params" stay unless the new set names them too, in which case the new value
    // wins: {"radius": 0} with {"radius": 8, "x": 5} gives {"radius": 8, "x": 5}.
    QJsonObject merged = clip.value("params").toObject();
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        merged[it.key()] = it.value();
    clip["params"] = merged;
    return clip;
}

CompositorFixture::CompositorFixture(int canvasWidth, int canvasHeight, int fps)
    : media(std::make_shared<Studio::MediaStore>())
    , project(std::make_unique<Studio::Project>(media))
    , width(canvasWidth)
    , height(canvasHeight)
{
    project->configure(canvasWidth, canvasHeight, fps, 1);
    // The context keeps a plain pointer, so the project stays owned by this fixture. It is set
    // here, ahead of loadScene(), so that the scene's bindings find "studio" when they are first
    // evaluated.
    harness.setContextObject(QStringLiteral("studio"), project.get());
    harness.addImageProvider(QStringLiteral("frames"), new Studio::FrameProvider(media));
    // "image://lut/white" is all the compositor asks of it without LUTs
    harness.addImageProvider(QStringLiteral("lut"), new Studio::LutProvider([](const QString&) { return QString(); }));
}

// Defined here because the header only forward-declares Project, and unique_ptr needs the complete
// type to delete it. The harness is declared after the project and so goes first, taking the QML
// engine down while "studio" still exists.
CompositorFixture::~CompositorFixture() = default;

bool CompositorFixture::edit(const std::function<void(QJsonObject&)>& change, QString* error)
{
    Studio::EditSession& session = project->editSession();
    const bool ok = session.commitEdit([&] {
        // The undo push comes before the callback writes, so it sees the document as it was before
        // the edit.
        session.pushUndo();
        change(session.editDocument());
        session.markChanged();
    });
    // The caller's string is written on failure only; after a success it keeps what it held.
    if (!ok && error)
        *error = project->messageText();
    return ok;
}

bool CompositorFixture::setClips(const QJsonArray& clips, int tracks, QString* error)
{
    return edit(
        [&](QJsonObject& document) {
            QJsonObject compositions = document.value("compositions").toObject();
            QJsonObject main = compositions.value("main").toObject();
            main["tracks"] = videoTracks(tracks);
            main["clips"] = clips;
            // Computed once the new tracks and clips are in main, so that it is not worked out
            // from the replaced ones.
            main["duration"] = Studio::compositionDuration(main);
            compositions["main"] = main;
            document["compositions"] = compositions;
        },
        error);
}

bool CompositorFixture::setComposition(const QString& id, const QJsonArray& clips, int tracks, int duration,
                                       QString* error)
{
    return edit(
        [&](QJsonObject& document) {
            QJsonObject compositions = document.value("compositions").toObject();
            // The whole record is replaced, so keys of an earlier composition with this id do not
            // survive. The duration is the caller's, not derived from the clips as in setClips().
            compositions[id] = QJsonObject{{"id", id},
                                           {"name", id},
                                           {"duration", duration},
                                           {"tracks", videoTracks(tracks)},
                                           {"clips", clips}};
            document["compositions"] = compositions;
        },
        error);
}

bool CompositorFixture::addAsset(const QJsonObject& asset, QString* error)
{
    const bool ok = edit(
        [&](QJsonObject& document) {
            QJsonArray assets = document.value("assets").toArray();
            assets.append(asset);
            document["assets"] = assets;
        },
        error);
    // The path is registered after the edit went through, so a rejected asset leaves no entry in
    // the media store.
    if (ok)
        media->setPath(asset.value("id").toString(), asset.value("path").toString());
    return ok;
}

QQuickItem* CompositorFixture::loadScene(const QVariantMap& initialProperties)
{
    return harness.loadScene(QSize(width, height), initialProperties);
}

double CompositorFixture::renderFrames(int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int n = 0; n < count; ++n) {
        scene()->setProperty("currentFrame", n);
        harness.render();
    }
    // Nanoseconds to seconds: 2500000000 gives 2.5. The time includes event handling and the
    // read-back of each frame, not just the drawing.
    return timer.nsecsElapsed() / 1e9;
}

QQuickItem* CompositorFixture::scene() const
{
    return harness.root();
}

QQuickItem* CompositorFixture::layerStack() const
{
    return findItem(scene(), QStringLiteral("layers"));
}

QQuickItem* CompositorFixture::layer(const QString& clipId) const
{
    if (!scene())
        return nullptr;
    QVariant result;
    // A QML function with untyped parameters takes and returns QVariant, hence the wrapped
    // argument. If the call fails, result stays invalid and converts to null.
    QMetaObject::invokeMethod(scene(), "layerById", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, clipId));
    return result.value<QQuickItem*>();
}

} // namespace StudioTest
