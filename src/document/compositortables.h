#pragma once

// The names the compositor turns into shader codes: a clip's "blendMode", the
// colour stages of its "effectOrder" and its "particleStyle". The validator, the compositor's QML
// (through the tables handed to it) and the shaders (through the codes alone)
// all read these lists. Pure.

#include <QStringList>

namespace Studio {

// The blend modes, in the order of their codes: a mode's code is its index,
// and "normal" (0) draws without a break.
const QStringList& blendModeNames();

// The colour stages of the grade pass in their default order: a stage's code
// is its index plus one (0 ends a list of codes).
const QStringList& gradeStageNames();

// The particle styles, in the order of their codes: a style's code is its
// index (an unknown name draws as code 0, snow).
const QStringList& particleStyleNames();

} // namespace Studio
