#include "speech/speechclips.h"

#include "document/jsonread.h"
#include "project/editsession.h"

#include <QJsonArray>

namespace Studio::speech {

using json::readText;

QJsonObject clipIn(const QJsonObject& composition, const QString& id)
{
    for (const QJsonValue& value : composition.value("clips").toArray()) {
        if (readText(value.toObject().value("id")) == id)
            return value.toObject();
    }
    return {};
}

namespace {

bool store(EditSession& session, const QJsonObject& composition, EditSession::Check check)
{
    return session.change([&] {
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
