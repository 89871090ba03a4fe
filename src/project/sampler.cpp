#include "project/project.h"

#include "animation/masktrack.h"
#include "edit/transitions.h"
#include "project/jsonread.h"
#include "project/keyframevalue.h"
#include "project/params.h"
#include "tracking/follow.h"

namespace Studio {
namespace {

using json::readInt;

// The clip's local frame: the animation time base of its keys.
double localFrame(const QJsonObject& clip, double frame)
{
    return frame - readInt(clip.value("start"), 0) + readInt(clip.value("animationOffset"), 0);
}

struct ParamDefault {
    QString name;
    double value;
};

// The parameter table in its key order (alphabetical), built once.
const QList<ParamDefault>& parameterDefaults()
{
    static const QList<ParamDefault> table = [] {
        QList<ParamDefault> rows;
        const QJsonObject defaults = defaultParams();
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
            rows.append({it.key(), it.value().toDouble()});
        return rows;
    }();
    return table;
}

// The parameters from keys, static values or defaults.
template <typename Clip>
QVariantMap keyframedValues(const Clip& clip, double local)
{
    const ClipParameters parameters(clip);
    QVariantMap sample;
    for (const ParamDefault& param : parameterDefaults())
        sample.insert(param.name, parameters.valueAt(param.name, local, param.value));
    return sample;
}

} // namespace

QVariantMap Project::evaluateClip(const QJsonObject& clip, double frame) const
{
    QVariantMap sample = keyframedValues(clip, localFrame(clip, frame));
    applyExpressions(clip, frame, sample);
    applyFollow(document, clip, frame, sample);
    applyMaskTrack(document, clip, frame, sample);
    applyClipTransitions(document, clip, frame, sample);
    return sample;
}

QVariantMap Project::evaluateClip(const QVariantMap& clip, double frame) const
{
    // The keys are sampled from the variant form directly: converting the lists
    // would cost time linear in the number of keys on every frame. No later
    // stage reads the clip's own keyframes, and only reframing reads its own
    // motion tracks, which can hold tens of thousands of samples.
    QVariantMap rest = clip;
    rest.remove(QStringLiteral("keyframes"));
    if (!clip.contains(QStringLiteral("reframe")))
        rest.remove(QStringLiteral("motionTracks"));
    const QJsonObject json = QJsonObject::fromVariantMap(rest);

    QVariantMap sample = keyframedValues(clip, localFrame(json, frame));
    applyExpressions(json, frame, sample);
    applyFollow(document, json, frame, sample);
    applyMaskTrack(document, json, frame, sample);
    applyClipTransitions(document, json, frame, sample);
    return sample;
}

double Project::evaluated(QString name)
{
    const QJsonObject clip = selectedClip();
    const QJsonValue fallback = defaultParams().value(name);
    const int local = frame + readInt(clip.value("animationOffset"), 0) - readInt(clip.value("start"), 0);
    return paramValueAt(clip, name, local, fallback.toDouble(0));
}

QVariantMap Project::sample(QVariantMap clip, double frame)
{
    if (!clip.contains(QStringLiteral("parentBinding")))
        return evaluateClip(clip, frame);
    // pending: layer parenting (the clip index, the per-frame parent cache and the
    // parent chain); until then a parented clip keeps its own transform and says
    // that its parenting could not be applied.
    QVariantMap result = evaluateClip(clip, frame);
    result.insert(QStringLiteral("parentingError"), QStringLiteral("親レイヤーの変形を計算できません"));
    return result;
}

} // namespace Studio
