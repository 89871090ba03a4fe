#pragma once

// The per-frame clip sampler: a clip's parameter values at one timeline frame,
// from defaults, static values and keys, then expressions, follow, the mask
// track, and last transitions, text animation and reframing. A fresh map per
// call; it never fails. Pure: it reads only the document and clip it is given.

#include "document/expression.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace Studio {

// programs (optional) keeps the compiled expressions across frames, prepared
// (optional) holds the clip's own already compiled; the sample is the same
// with or without them.
QVariantMap evaluateClip(const QJsonObject& document, const QJsonObject& clip, double frame,
                         ExpressionPrograms* programs = nullptr, const ClipPrograms* prepared = nullptr);

// The same for a clip in the variant form QML hands over; its keys are sampled
// from that form directly.
QVariantMap evaluateClip(const QJsonObject& document, const QVariantMap& clip, double frame,
                         ExpressionPrograms* programs = nullptr);

// One parameter's keyframed value (keys, static value or default) at a timeline frame.
double keyframedValue(const QJsonObject& clip, const QString& name, int frame);

} // namespace Studio
