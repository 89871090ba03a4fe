#pragma once

// Document rules of a clip's effect records: blend mode, grade stage order,
// switched-off effects and tone curves. Pure: no project header.

#include <QJsonObject>
#include <QString>

namespace Studio {

// Tests "blendMode", "effectOrder", "effectsOff" and "curves" in that order; on
// the first fault writes its message (when error is not null) and returns false.
bool validateClipEffects(const QJsonObject& clip, QString* error);

} // namespace Studio
