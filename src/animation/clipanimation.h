#pragma once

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
    EditSession& session;

    // The clip index over all compositions and the parents' samples of one
    // frame, valid for the session state they were built from.
    quint64 clipIndexStamp = 0;
    bool clipIndexValid = false;
    QHash<QString, QJsonObject> clipIndex;
    QHash<QString, QString> clipComposition;
    QHash<QString, QVariantMap> sampleCache;
    double sampleCacheFrame = 0;
};

} // namespace Studio
