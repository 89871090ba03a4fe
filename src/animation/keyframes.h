#pragma once

// Editing the keys of the selected clip's parameters, each one undoable edit
// through the session. Keys stay in rising frame order; values are clamped to
// the parameter's range; unknown names and non-finite numbers change nothing.

#include <QString>

namespace Studio {

class EditSession;

// Sets or replaces the key at frame (a bezier key keeps its curve).
void updateKeyframe(EditSession& session, const QString& name, int frame, double value, const QString& easing);
// A key at the playhead with the value the parameter shows there.
void addKeyframe(EditSession& session, const QString& name, const QString& easing);
// Moves the key at frame towards toFrame, never past its neighbours.
void moveKeyframe(EditSession& session, const QString& name, int frame, int toFrame, double value);
void removeKeyframe(EditSession& session, const QString& name, int frame);
// Makes the key at frame a bezier key with the given handles.
void setKeyframeCurve(EditSession& session, const QString& name, int frame, double x1, double y1, double x2,
                      double y2);

} // namespace Studio
