/*
 * Stores a whole composition as one undoable change of the session; both public functions share
 * one helper and differ in the check they ask for.
 */
#include "speech/speechclips.h"

#include "document/jsonread.h"
#include "project/editsession.h"

#include <QJsonArray>

namespace Studio::speech {


namespace {

bool store(EditSession& session, const QJsonObject& composition, EditSession::Check check)
{
    return session.change([&] {
        // Taken before the store, so that undo returns to the composition being replaced.
        session.pushUndo();
        session.storeComposition(composition);
        session.markChanged();
    }, check);
}

} // namespace

void storeUnchecked(EditSession& session, const QJsonObject& composition)
{
    store(session, composition, EditSession::Check::Trusted);
}

bool storeChecked(EditSession& session, const QJsonObject& composition)
{
    return store(session, composition, EditSession::Check::Validate);
}

} // namespace Studio::speech
