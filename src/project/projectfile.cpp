/*
 * Brings the media store and the preview players in line with the document: asset and matte paths
 * are set first, the ids gathered on the way are handed to the store to retain, then players whose
 * clip is gone are deleted.
 */
#include "project/project.h"

#include "media/mediastore.h"

#include <QAudioOutput>
#include <QJsonArray>
#include <QMediaPlayer>
#include <QSet>

namespace Studio {

void Project::refreshMedia()
{
    pausePreviewPlayers();

    // A missing list reads as an empty array, so a document without assets or mattes passes an
    // empty set to retain.
    QSet<QString> keep;
    const QJsonArray assets = document.value("assets").toArray();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString id = asset.value("id").toString();
        media->setPath(id, effectiveMediaPath(asset));
        keep.insert(id);
    }
    const QJsonArray mattes = document.value("mattes").toArray();
    for (const QJsonValue& value : mattes) {
        const QJsonObject matte = value.toObject();
        // The prefix keeps a matte with id 7 ("matte:7") apart from an asset with id 7.
        const QString key = QStringLiteral("matte:") + matte.value("id").toString();
        media->setPath(key, matte.value("path").toString());
        keep.insert(key);
    }
    media->retain(keep);

    // Clips of every composition count, so a player outlives a switch between compositions.
    QSet<QString> clipIds;
    const QJsonObject compositions = document.value("compositions").toObject();
    for (const QJsonValue& comp : compositions) {
        const QJsonArray clips = comp.toObject().value("clips").toArray();
        for (const QJsonValue& clip : clips)
            clipIds.insert(clip.toObject().value("id").toString());
    }
    for (auto it = previewPlayers.begin(); it != previewPlayers.end();) {
        if (clipIds.contains(it.key())) {
            ++it;
            continue;
        }
        // The map holds plain pointers, so both objects must be deleted before erase drops the
        // entry; erase returns the next one, hence no increment here.
        delete it->player;
        delete it->output;
        it = previewPlayers.erase(it);
    }
}

} // namespace Studio
