#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace Studio {

class MediaStore;
class Playback;

// Registers every asset of document with the store under its id (at the path
// pathOf gives, e.g. a usable proxy) and every person matte under "matte:"
// plus its id; entries the document no longer names are dropped, and so are
// the preview players of clips it no longer has. With reset, every decoder,
// cached picture and preview player goes first.
void registerDocumentMedia(MediaStore& store, Playback& playback, const QJsonObject& document,
                           const std::function<QString(const QJsonObject& asset)>& pathOf, bool reset);

} // namespace Studio
