#pragma once

// Rows of the read models kept from the last refresh, so that a change of one
// clip converts that clip instead of all of them. Pure: no project header.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

// What every render layer of a document depends on besides its own clip and
// asset. When any of it changes, no cached layer is reused.
struct LayerContext {
    QJsonArray mattes;
    QString language;
    int canvasWidth = 0;
    int canvasHeight = 0;

    bool operator==(const LayerContext& other) const
    {
        return canvasWidth == other.canvasWidth && canvasHeight == other.canvasHeight
               && language == other.language && mattes == other.mattes;
    }
};

// One clip as it is drawn: its render layer, whose "childLayers" is an empty
// list until its children are known, and which composition those come from.
struct LayerEntry {
    QVariantMap layer;
    bool nests = false;
    QString childComposition;
    bool childMulticam = false; // only the children on track childAngle
    int childAngle = 0;
};

// One clip's layer and what it was made from.
struct CachedLayer {
    QJsonObject clip;
    int track = 0;         // its "track", read once
    bool drawable = false; // neither sound nor a controller
    int assetWidth = 0;
    int assetHeight = 0;
    LayerEntry entry;
};

// Unchanged clips share their JSON with the document, so telling them apart
// from changed ones is cheap, and their rows are handed out again as they are,
// so the models compare them cheaply too.
struct RowCache {
    LayerContext context;
    QJsonArray assets; // while unchanged, an unchanged clip keeps its asset size
    // By composition id, each clip's layer at the clip's index in "clips".
    QHash<QString, QList<CachedLayer>> layers;
    // The clips the clip rows were made from, in order.
    QList<QJsonObject> clips;
    QVariantList clipRows;
};

} // namespace Studio
