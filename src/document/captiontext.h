#pragma once

// The text a clip shows in one caption language. Pure: no project header.

#include <QJsonObject>
#include <QString>

namespace Studio {

// The clip's "translations" entry for exactly that language when there is one
// (a non-text entry gives empty text); otherwise the clip's own "text".
QString captionText(const QJsonObject& clip, const QString& language);

} // namespace Studio
