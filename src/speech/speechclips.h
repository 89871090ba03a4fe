#pragma once

// What the speech editing operations share about the clips they work on: the
// clip by id and the undoable
// store of a composition that keeps the document's limits by itself.

#include <QJsonObject>
#include <QString>

namespace Studio {

class EditSession;

namespace speech {

// The entry of composition's "clips" with that id; empty when none.
QJsonObject clipIn(const QJsonObject& composition, const QString& id);

// composition stored as the current one as one undo step, without the
// validator: for edits that keep every limit themselves.
void storeUnchecked(EditSession& session, const QJsonObject& composition);

// The same through the validator: false, with its message shown and nothing
// changed, when the document would break one of its rules.
bool storeChecked(EditSession& session, const QJsonObject& composition);

} // namespace speech
} // namespace Studio
