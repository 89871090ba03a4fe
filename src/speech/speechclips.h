#pragma once

// What the speech editing operations share about the clips they work on: the
// undoable store of a composition, with or without the validator.

#include <QJsonObject>
#include <QString>

namespace Studio {

class EditSession;

namespace speech {

// composition stored as the current one as one undo step, without the
// validator: for edits that keep every limit themselves.
void storeUnchecked(EditSession& session, const QJsonObject& composition);

// The same through the validator: false, with its message shown and nothing
// changed, when the document would break one of its rules.
bool storeChecked(EditSession& session, const QJsonObject& composition);

} // namespace speech
} // namespace Studio
