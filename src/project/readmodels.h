#pragma once

#include "project/rowcache.h"
#include "project/variantlistmodel.h"

#include <QJsonObject>
#include <QString>
#include <QVariantList>

namespace Studio {

class EditSession;

// The lists QML reads: the render layers and the clips of the current
// composition as list models, refreshed by the least change after every kept
// change, and the plain readers of assets, tracks and compositions.
//
// A row holds what the views show of its clip: the clip without its key lists
// ("keyframes") and motion tracks, which can make up most of a large document
// and would be copied into every row twice over; the sampler and the editors
// read those from the document.
class ReadModels
{
public:
    // Brings both models up to the session's state; rows of unchanged clips are reused.
    void sync(const EditSession& session);

    // The render layers of a composition in drawing order, nested up to the
    // document's nesting depth.
    QVariantList layers(const QJsonObject& document, const QString& compositionId, int depth) const;

    static QVariantList assets(const EditSession& session);
    static QVariantList clips(const EditSession& session);
    static QVariantList tracks(const EditSession& session);
    static QVariantList compositions(const EditSession& session);

    VariantListModel& layerModel() { return layerListModel; }
    VariantListModel& clipModel() { return clipListModel; }
    const VariantListModel& layerModel() const { return layerListModel; }
    const VariantListModel& clipModel() const { return clipListModel; }

private:
    VariantListModel layerListModel;
    VariantListModel clipListModel;
    // rows of the models from the last refresh, reused for unchanged clips
    mutable RowCache rowCache;
};

} // namespace Studio
