#pragma once

// The last step of most timeline commands.

#include "project/editsession.h"

#include <QJsonObject>

#include <functional>

namespace Studio {

// Stores composition as the current one in one undoable change; also runs
// inside that change (a new selection, the playhead). Validated unless check
// says the change cannot make the document invalid. False when it was refused.
inline bool commitComposition(EditSession& session, const QJsonObject& composition,
                              const std::function<void()>& also = {},
                              EditSession::Check check = EditSession::Check::Validate)
{
    return session.change([&] {
        session.pushUndo();
        session.storeComposition(composition);
        if (also)
            also();
        session.markChanged();
    }, check);
}

} // namespace Studio
