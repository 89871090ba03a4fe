#pragma once

// The sampler's expression stage: each expression of a clip replaces its
// parameter's keyframed value, clamped to the parameter's range; runtime faults
// keep the keyframed value and are listed under "expressionErrors". Pure.

#include <QJsonObject>
#include <QVariantMap>

namespace Studio {

void applyExpressions(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample);

} // namespace Studio
