#include "document/sampler.h"

#include "document/cliptransitions.h"
#include "document/clipview.h"
#include "document/expressionstage.h"
#include "document/masktrack.h"
#include "document/jsonread.h"
#include "document/keyframevalue.h"
#include "document/params.h"
#include "document/follow.h"

namespace Studio {
namespace {

using json::readInt;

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

QVariantMap evaluateClip(const QJsonObject& document, const QJsonObject& clip, double frame,
                         ExpressionPrograms* programs, const ClipPrograms* prepared)
{
    QVariantMap sample = keyframedValues(clip, ClipView(clip).localFrame(frame));
    applyExpressions(document, clip, frame, sample, programs, prepared);
    applyFollow(document, clip, frame, sample);
    applyMaskTrack(document, clip, frame, sample);
    applyClipTransitions(document, clip, frame, sample);
    return sample;
}

QVariantMap evaluateClip(const QJsonObject& document, const QVariantMap& clip, double frame,
                         ExpressionPrograms* programs)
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

    QVariantMap sample = keyframedValues(clip, ClipView(json).localFrame(frame));
    applyExpressions(document, json, frame, sample, programs);
    applyFollow(document, json, frame, sample);
    applyMaskTrack(document, json, frame, sample);
    applyClipTransitions(document, json, frame, sample);
    return sample;
}

double keyframedValue(const QJsonObject& clip, const QString& name, int frame)
{
    const QJsonValue fallback = defaultParams().value(name);
    // Frame numbers are added in 64 bits: the offset alone may be as large as a frame.
    const ClipView view(clip);
    const qint64 local = qint64(frame) + view.animationOffset() - view.start();
    return paramValueAt(clip, name, double(local), fallback.toDouble(0));
}

} // namespace Studio
