/*
 * Builds each name list once, on first call, and hands out a reference to that shared list.
 */
#include "document/compositortables.h"

namespace Studio {

const QStringList& blendModeNames()
{
    // Codes come from positions, so inserting or reordering names changes the code of every name
    // that moves.
    static const QStringList names{
        "normal",    "multiply",  "screen",    "overlay",    "darken",    "lighten", "colorDodge",
        "colorBurn", "hardLight", "softLight", "difference", "exclusion", "add",     "subtract",
    };
    return names;
}

const QStringList& gradeStageNames()
{
    static const QStringList names{"match", "lut", "grade", "wheels", "curves", "invert", "vignette"};
    return names;
}

const QStringList& particleStyleNames()
{
    static const QStringList names{"snow", "sparkle", "confetti", "bubbles", "bokeh"};
    return names;
}

} // namespace Studio
