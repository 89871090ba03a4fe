#pragma once

// The sampler's expression stage: each expression of a clip replaces its
// parameter's keyframed value, clamped to the parameter's range; runtime faults
// keep the keyframed value and are listed under "expressionErrors". Pure.

#include "document/expression.h"

#include <QJsonObject>
#include <QVariantMap>

namespace Studio {

// programs: where compiled programs are kept across frames; without it, the
// calling thread's cache of compileExpression. prepared: the clip's programs
// already compiled (then its "expressions" member is not read).
void applyExpressions(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample,
                      ExpressionPrograms* programs = nullptr, const ClipPrograms* prepared = nullptr);

} // namespace Studio
