#include "media/mediaregistration.h"

#include "media/mediastore.h"
#include "media/playback.h"

#include <QJsonArray>
#include <QSet>

namespace Studio {

void registerDocumentMedia(MediaStore& store, Playback& playback, const QJsonObject& document,
                           const std::function<QString(const QJsonObject& asset)>& pathOf, bool reset)
{
    if (reset) {
        playback.removeAllPlayers();
        store.clear();
    }
    playback.pausePreviewPlayers();

    QSet<QString> keep;
    const QJsonArray assets = document.value("assets").toArray();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString id = asset.value("id").toString();
        store.setPath(id, pathOf(asset));
        keep.insert(id);
    }
    const QJsonArray mattes = document.value("mattes").toArray();
    for (const QJsonValue& value : mattes) {
        const QJsonObject matte = value.toObject();
        const QString key = QStringLiteral("matte:") + matte.value("id").toString();
        store.setPath(key, matte.value("path").toString());
        keep.insert(key);
    }
    store.retain(keep);

    QSet<QString> clipIds;
    const QJsonObject compositions = document.value("compositions").toObject();
    for (const QJsonValue& comp : compositions) {
        const QJsonArray clips = comp.toObject().value("clips").toArray();
        for (const QJsonValue& clip : clips)
            clipIds.insert(clip.toObject().value("id").toString());
    }
    playback.dropPlayers([&](const QString& key, const Playback::PreviewPlayer&) { return !clipIds.contains(key); });
}

} // namespace Studio
