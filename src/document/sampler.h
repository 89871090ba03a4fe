#pragma once

// The per-frame clip sampler: a clip's parameter values at one timeline frame,
// from defaults, static values and keys, then expressions, follow, the mask
// track, and last transitions, text animation and reframing. A fresh map per
// call; it never fails. Pure: it reads only the document and clip it is given.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace Studio {

QVariantMap evaluateClip(const QJsonObject& document, const QJsonObject& clip, double frame);

// The same for a clip in the variant form QML hands over; its keys are sampled
// from that form directly.
QVariantMap evaluateClip(const QJsonObject& document, const QVariantMap& clip, double frame);

// One parameter's keyframed value (keys, static value or default) at a timeline frame.
double keyframedValue(const QJsonObject& clip, const QString& name, int frame);

} // namespace Studio
