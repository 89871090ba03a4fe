#pragma once

#include "document/expression.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace Studio {

class EditSession;

// Clip animation on the open project: masks, expressions, layer parenting and
// time remapping, and the per-frame sample QML draws from (the document's
// sampler plus the parent chain).
class ClipAnimation
{
public:
    // What clip animation needs from the floors above; an empty entry is never called.
    struct Services {
        // The prepared audio preview mix is dropped (the document's sound changes).
        std::function<void()> discardAudioPreview;
        // Places a clip on the current composition as one undoable edit and
        // selects it; false with the reason told when refused.
        std::function<bool(const QJsonObject& clip)> appendClip;
    };

    explicit ClipAnimation(EditSession& session);
    ClipAnimation(const ClipAnimation&) = delete;
    ClipAnimation& operator=(const ClipAnimation&) = delete;

    void setServices(Services services);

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

    // How often the clip index was built and parents were sampled, for checks
    // of the caching.
    int clipIndexBuilds() const { return indexBuilds; }
    int parentEvaluations() const { return parentSamples; }

private:
    // The clip of that id in the current document, or null.
    const QJsonObject* documentClip(const QString& id);
    void rebuildClipIndex();
    QVariantMap evaluate(const QVariantMap& clip, double frame);
    // result (the clip's own sample) moved by the chain above the binding.
    QVariantMap withParents(QVariantMap result, const QString& childId, const QVariantMap& binding, double frame,
                            int depth);
    // The clip of the current composition, empty when missing; found tells.
    QJsonObject currentClip(const QString& id, bool* found = nullptr) const;
    // editClip with undo; true when the clip, read again, is what edit made of it.
    bool editCurrentClip(const QString& id, const std::function<void(QJsonObject&)>& edit);
    // The clip's mask list edited by edit (given the list, false: nothing to do).
    bool editMasks(const QString& id, const std::function<bool(QJsonArray&)>& edit);
    // Whether an expression may be set on the clip: not audio, track unlocked.
    bool expressionEditable(const QJsonObject& clip) const;
    // The clip frame of the playhead on the animation time base.
    double playheadLocal(const QJsonObject& clip) const;

    EditSession& session;
    Services services;
    int indexBuilds = 0;
    int parentSamples = 0;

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
