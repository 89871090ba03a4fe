#pragma once

// The per-clip tests of the document validator. Pure: no project header.

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace Studio {

// What the clip tests need of the whole document, gathered once per validation
// by the document's earlier steps.
struct ClipRulesContext {
    QJsonObject compositions;
    double fps = 0;
    QSet<QString> assetIds;
    QHash<QString, double> assetSeconds; // the "duration" of each asset, by id
    QSet<QString> videoAssetIds;
    QSet<QString> lutIds;
    QSet<QString> matteIds;
    QSet<QString> clipIds; // one id space for the whole document; grows clip by clip
};

// Runs every test of one clip in its fixed order. The first failure writes its
// message (when error is not null) and returns false. A clip that passes its id
// test has its id added to the context's clip ids.
bool validateClip(const QJsonObject& clip, int trackCount, ClipRulesContext& context, QString* error);

// The first of those tests alone, for a clip known to pass all the others: its
// id (the clip's "id" as text), unique across the whole document, then added
// to the context's clip ids.
bool claimClipId(const QString& id, ClipRulesContext& context, QString* error);

} // namespace Studio
