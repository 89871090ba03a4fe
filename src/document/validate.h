#pragma once

// The document validator: every rule a project document must keep, run in a
// fixed order; the first failing rule decides the message. Rules of other
// areas (clips, masks, parenting, motion data, LUTs, mattes, delivery) hand on
// their own messages unchanged. Pure.

#include <QJsonObject>
#include <QString>

namespace Studio {

// True when document is a valid project document; otherwise false with the
// first fault's fixed sentence in error (when given).
bool validateDocument(const QJsonObject& document, QString* error);

} // namespace Studio
