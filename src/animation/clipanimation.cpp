#include "animation/clipanimation.h"

#include "document/cliptime.h"
#include "document/sampler.h"
#include "project/editsession.h"
#include "project/pending.h"

#include <QJsonArray>
#include <QStringList>

namespace Studio {

ClipAnimation::ClipAnimation(EditSession& owner)
    : session(owner)
{
}

const QJsonObject* ClipAnimation::documentClip(const QString& id)
{
    if (!clipIndexValid || clipIndexStamp != session.stateStamp()) {
        clipIndex.clear();
        clipComposition.clear();
        const QJsonObject compositions = session.document().value("compositions").toObject();
        for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
            const QJsonArray clips = it.value().toObject().value("clips").toArray();
            for (const QJsonValue& value : clips) {
                const QJsonObject clip = value.toObject();
                const QString clipId = clip.value("id").toString();
                clipIndex.insert(clipId, clip);
                clipComposition.insert(clipId, it.key());
            }
        }
        clipIndexStamp = session.stateStamp();
        clipIndexValid = true;
    }
    const auto found = clipIndex.constFind(id);
    return found == clipIndex.constEnd() ? nullptr : &found.value();
}

QVariantMap ClipAnimation::evaluate(const QVariantMap& clip, double frame)
{
    if (clip.contains(QStringLiteral("keyframes")))
        return evaluateClip(session.document(), clip, frame, &programs);

    // The models' rows leave out the key lists: they come from the document's
    // clip of the same id, everything else from the row as it is handed over.
    // An unchanged row is the same map as the last frame's, so its JSON form
    // is made once, not on every frame.
    const QString id = clip.value(QStringLiteral("id")).toString();
    PreparedRow& prepared = preparedRows[id];
    prepared.epoch = rowEpoch;
    if (!prepared.made || !(prepared.row == clip)) {
        QVariantMap rest = clip;
        rest.remove(QStringLiteral("childLayers"));
        // The expressions stay in variant form: they compile to the same
        // programs as long as the row hands over the same map.
        rest.remove(QStringLiteral("expressions"));
        prepared.row = clip;
        prepared.json = QJsonObject::fromVariantMap(rest);
        prepared.made = true;
        prepared.stamp = 0;
    }
    if (prepared.stamp != session.stateStamp() || prepared.stamp == 0) {
        const QJsonObject* stored = documentClip(id);
        for (const QLatin1String key : {QLatin1String("keyframes"), QLatin1String("motionTracks")}) {
            const bool wanted = stored && stored->contains(key)
                                && (key != QLatin1String("motionTracks") || prepared.json.contains(QLatin1String("reframe")));
            if (wanted)
                prepared.json.insert(key, stored->value(key));
            else
                prepared.json.remove(key);
        }
        prepared.stamp = session.stateStamp();
    }
    const QVariant expressions = clip.value(QStringLiteral("expressions"));
    if (!expressions.isValid())
        return evaluateClip(session.document(), prepared.json, frame, &programs);
    const ClipPrograms& compiled = programs.clipPrograms(id, expressions);
    return evaluateClip(session.document(), prepared.json, frame, &programs, &compiled);
}

QVariantMap ClipAnimation::sample(const QVariantMap& clip, double frame)
{
    if (session.frame() != programsFrame) {
        // A new picture: what the last one did not use goes.
        programs.nextFrame();
        for (auto it = preparedRows.begin(); it != preparedRows.end();)
            it = it->epoch == rowEpoch ? std::next(it) : preparedRows.erase(it);
        ++rowEpoch;
        programsFrame = session.frame();
    }
    if (!clip.contains(QStringLiteral("parentBinding")))
        return evaluate(clip, frame);
    // pending: layer parenting (the per-frame parent cache and the parent
    // chain); until then a parented clip keeps its own transform and says
    // that its parenting could not be applied.
    QVariantMap result = evaluate(clip, frame);
    result.insert(QStringLiteral("parentingError"), QStringLiteral("親レイヤーの変形を計算できません"));
    return result;
}

bool ClipAnimation::addMask(const QString& id, const QString& kind, const QVariantList& points)
{
    // pending: masks
    logPendingCall("addMask", {id, kind, points});
    return false;
}

bool ClipAnimation::setMaskPoints(const QString& id, int index, const QVariantList& points)
{
    // pending: masks
    logPendingCall("setMaskPoints", {id, index, points});
    return false;
}

bool ClipAnimation::addMaskKey(const QString& id, int index)
{
    // pending: masks
    logPendingCall("addMaskKey", {id, index});
    return false;
}

bool ClipAnimation::removeMask(const QString& id, int index)
{
    // pending: masks
    logPendingCall("removeMask", {id, index});
    return false;
}

bool ClipAnimation::setMaskMode(const QString& id, int index, const QString& mode)
{
    // pending: masks
    logPendingCall("setMaskMode", {id, index, mode});
    return false;
}

bool ClipAnimation::linkMaskTrack(const QString& id, const QString& sourceId, const QString& trackId)
{
    // pending: masks
    logPendingCall("linkMaskTrack", {id, sourceId, trackId});
    return false;
}

bool ClipAnimation::setClipExpression(const QString& id, const QString& parameter, const QString& source)
{
    // pending: clip expressions
    logPendingCall("setClipExpression", {id, parameter, source});
    return false;
}

bool ClipAnimation::bakeClipExpression(const QString& id, const QString& parameter)
{
    // pending: clip expressions
    logPendingCall("bakeClipExpression", {id, parameter});
    return false;
}

QVariantMap ClipAnimation::expressionPreview(const QString& id, const QString& parameter, const QString& source)
{
    // pending: clip expressions
    logPendingCall("expressionPreview", {id, parameter, source});
    return {};
}

bool ClipAnimation::previewTransformEditable(const QString& mode)
{
    QStringList concerned;
    if (mode == QLatin1String("move"))
        concerned = {QStringLiteral("x"), QStringLiteral("y")};
    else if (mode == QLatin1String("scale"))
        concerned = {QStringLiteral("scale")};
    else
        concerned = {QStringLiteral("rotation")};

    const QStringList selected = session.selectedIds();
    const QJsonArray clips = session.composition().value(QStringLiteral("clips")).toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!selected.contains(clip.value(QStringLiteral("id")).toString()))
            continue;
        if (clip.contains(QStringLiteral("parentBinding"))) {
            session.notify(QStringLiteral("親子付け中のレイヤーはインスペクターで元の変形を編集してください。"));
            return false;
        }
        const QJsonObject expressions = clip.value(QStringLiteral("expressions")).toObject();
        for (const QString& name : concerned) {
            if (expressions.contains(name)) {
                session.notify(QStringLiteral("数式で制御している項目は、数式またはインスペクターの元の値を編集してください。"));
                return false;
            }
        }
    }
    return true;
}

QVariantList ClipAnimation::parentCandidates(const QString& id)
{
    // pending: layer parenting
    logPendingCall("parentCandidates", {id});
    return {};
}

bool ClipAnimation::setClipParent(const QString& id, const QString& parent)
{
    // pending: layer parenting
    logPendingCall("setClipParent", {id, parent});
    return false;
}

QString ClipAnimation::addTransformController()
{
    // pending: layer parenting
    logPendingCall("addTransformController");
    return {};
}

double ClipAnimation::sourceTime(const QVariantMap& clip, double frame)
{
    return shownSourceTime(session.document(), QJsonObject::fromVariantMap(clip), frame);
}

QVariantMap ClipAnimation::timeRemapInfo(const QString& id)
{
    // pending: clip source time and time remapping
    logPendingCall("timeRemapInfo", {id});
    return {};
}

QVariantMap ClipAnimation::previewTimeRemap(const QString& id, const QVariantList& points)
{
    // pending: clip source time and time remapping
    logPendingCall("previewTimeRemap", {id, points});
    return {};
}

bool ClipAnimation::setTimeRemap(const QString& id, const QVariantList& points)
{
    // pending: clip source time and time remapping
    logPendingCall("setTimeRemap", {id, points});
    return false;
}

} // namespace Studio
