#pragma once

// The names a clip's "transitionIn"/"transitionOut" "type" and its
// "textAnimation" "in"/"out" may take. One list serves the document check, the
// sampler and the views. Pure: no project header.

#include <QStringList>

namespace Studio {

// The 17 transition names, in the order the views list them.
inline const QStringList& transitionTypes()
{
    static const QStringList names{
        "dissolve",   "dip",  "wipe",  "slide", "zoom", "blur",      "wipeUp", "slideUp", "slideDown",
        "slideRight", "iris", "clock", "spin",  "whip", "crossZoom", "glitch", "flash",
    };
    return names;
}

// The 10 text animation names, "none" first.
inline const QStringList& textAnimationNames()
{
    static const QStringList names{
        "none", "fade", "slideUp", "pop", "typewriter", "charFade", "wipe", "charRise", "charPop", "charDrop",
    };
    return names;
}

} // namespace Studio
