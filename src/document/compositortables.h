#pragma once

// The names the compositor turns into shader codes: a clip's "blendMode" and
// the colour stages of its "effectOrder". The validator, the compositor's QML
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

} // namespace Studio
