#pragma once

// Test set-up through the session's own transaction: states that the tests
// need are reached the way the program reaches them, never by writing fields.

#include "project/editsession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace fixtures {

// Replaces the current composition as one change the validator does not see.
inline void storeComposition(Studio::EditSession& session, const QJsonObject& composition)
{
    session.change([&] { session.storeComposition(composition); }, Studio::EditSession::Check::Trusted);
}

// Replaces the whole document as one change the validator does not see.
inline void setDocument(Studio::EditSession& session, const QJsonObject& document)
{
    session.change([&] { session.setDocument(document); }, Studio::EditSession::Check::Trusted);
}

// Sets (or, for an undefined value, removes) one key of the document.
inline void setDocumentKey(Studio::EditSession& session, const QString& key, const QJsonValue& value)
{
    session.change([&] {
        if (value.isUndefined())
            session.editDocument().remove(key);
        else
            session.editDocument()[key] = value;
    }, Studio::EditSession::Check::Trusted);
}

// Announces the document as changed, as an edit would: a new revision, dirty.
inline void markChanged(Studio::EditSession& session)
{
    session.change([&] { session.markChanged(); }, Studio::EditSession::Check::Trusted);
}

// Sets the given keys of the current composition's clip with that id, as one
// change the validator does not see.
inline void setClipKeys(Studio::EditSession& session, const QString& id, const QJsonObject& keys)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = composition.value("clips").toArray();
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject clip = clips.at(i).toObject();
        if (clip.value("id").toString() != id)
            continue;
        for (auto it = keys.begin(); it != keys.end(); ++it)
            clip[it.key()] = it.value();
        clips[i] = clip;
    }
    composition["clips"] = clips;
    storeComposition(session, composition);
}

// The clip of the current composition with that id; empty when none.
inline QJsonObject clipById(const Studio::EditSession& session, const QString& id)
{
    const QJsonArray clips = session.composition().value("clips").toArray();
    for (const QJsonValue& value : clips) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

} // namespace fixtures
