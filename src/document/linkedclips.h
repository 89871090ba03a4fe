#pragma once

// Linked clip pairs: a video clip and the audio clip separated from it. Pure.

#include <QJsonObject>

namespace Studio {

// Whether a and b are partners: equal non-empty "linkId"s, or, for clips without
// link ids, a video clip marked "audioSeparated" and an audio clip of the same
// asset, start and duration. A clip is never its own partner.
bool isLinkedPair(const QJsonObject& a, const QJsonObject& b);

// The first clip of the composition that is clip's partner; empty when none.
QJsonObject linkedPartner(const QJsonObject& composition, const QJsonObject& clip);

} // namespace Studio
