/*
 * Brings the media store and the preview players in line with a document. Paths are registered
 * first, then store entries the document did not name are dropped, and last the players without a
 * clip; without reset, an asset whose path is unchanged can keep its open decoder.
 */
#include "media/mediaregistration.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/matteview.h"
#include "media/mediastore.h"
#include "media/playback.h"

#include <QJsonArray>
#include <QSet>

namespace Studio {

void registerDocumentMedia(MediaStore& store, Playback& playback, const QJsonObject& document,
                           const std::function<QString(const QJsonObject& asset)>& pathOf, bool reset)
{
    // Must come before the registration below, since clearing the store also forgets its paths.
    if (reset) {
        playback.removeAllPlayers();
        store.clear();
    }
    playback.pausePreviewPlayers();

    QSet<QString> keep;
    const DocumentView root(document);
    const QJsonArray assets = root.assets();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString id = AssetView(asset).id();
        store.setPath(id, pathOf(asset));
        keep.insert(id);
    }
    const QJsonArray mattes = root.mattes();
    for (const QJsonValue& value : mattes) {
        const QJsonObject matte = value.toObject();
        // The prefix keeps the two kinds apart in one store: asset "7" stays "7", matte "7"
        // becomes "matte:7".
        const QString key = QStringLiteral("matte:") + MatteView(matte).id();
        store.setPath(key, MatteView(matte).path());
        keep.insert(key);
    }
    // Needs the full set, mattes included; dropping even one entry empties the whole picture
    // cache.
    store.retain(keep);

    // Clips of every composition count, not just those of one.
    QSet<QString> clipIds;
    const QJsonObject compositions = root.compositions();
    for (const QJsonValue& comp : compositions) {
        const QJsonObject composition = comp.toObject();
        const QJsonArray clips = CompositionView(composition).clips();
        for (const QJsonValue& clip : clips)
            clipIds.insert(clip.toObject().value(ClipView::kId).toString());
    }
    playback.dropPlayers([&](const QString& key, const Playback::PreviewPlayer&) { return !clipIds.contains(key); });
}

} // namespace Studio
