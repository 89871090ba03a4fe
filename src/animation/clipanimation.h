#pragma once

#include "document/expression.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

class EditSession;

// Clip animation on the open project: masks, expressions, layer parenting and
// time remapping, and the per-frame sample QML draws from (the document's
// sampler plus the parent chain).
class ClipAnimation
{
public:
    explicit ClipAnimation(EditSession& session);
    ClipAnimation(const ClipAnimation&) = delete;
    ClipAnimation& operator=(const ClipAnimation&) = delete;

    // The clip's sample at a timeline frame, with its parents' transforms.
    QVariantMap sample(const QVariantMap& clip, double frame);
    bool addMask(const QString& id, const QString& kind, const QVariantList& points);
    bool setMaskPoints(const QString& id, int index, const QVariantList& points);
    bool addMaskKey(const QString& id, int index);
    bool removeMask(const QString& id, int index);
    bool setMaskMode(const QString& id, int index, const QString& mode);
    bool linkMaskTrack(const QString& id, const QString& sourceId, const QString& trackId);
    bool setClipExpression(const QString& id, const QString& parameter, const QString& source);
    bool bakeClipExpression(const QString& id, const QString& parameter);
    QVariantMap expressionPreview(const QString& id, const QString& parameter, const QString& source);
    bool previewTransformEditable(const QString& mode);
    QVariantList parentCandidates(const QString& id);
    bool setClipParent(const QString& id, const QString& parent);
    QString addTransformController();
    double sourceTime(const QVariantMap& clip, double frame);
    QVariantMap timeRemapInfo(const QString& id);
    QVariantMap previewTimeRemap(const QString& id, const QVariantList& points);
    bool setTimeRemap(const QString& id, const QVariantList& points);

private:
    // The clip of that id in the current document, or null.
    const QJsonObject* documentClip(const QString& id);
    QVariantMap evaluate(const QVariantMap& clip, double frame);

    EditSession& session;

    // The clip index over all compositions and the parents' samples of one
    // frame, valid for the session state they were built from.
    quint64 clipIndexStamp = 0;
    bool clipIndexValid = false;
    QHash<QString, QJsonObject> clipIndex;
    QHash<QString, QString> clipComposition;
    QHash<QString, QVariantMap> sampleCache;
    double sampleCacheFrame = 0;

    // The compiled expressions of the frames drawn, kept from one playhead
    // position to the next (a frame samples clips at their own times, but one
    // playhead position is one picture).
    ExpressionPrograms programs;
    int programsFrame = -1;
    // The JSON form of each row drawn, made again when its row changes; its key
    // lists are the document's at stamp.
    struct PreparedRow {
        QVariantMap row;
        QJsonObject json;
        quint64 stamp = 0;
        quint64 epoch = 0;
        bool made = false;
    };
    QHash<QString, PreparedRow> preparedRows;
    quint64 rowEpoch = 0;
};

} // namespace Studio
