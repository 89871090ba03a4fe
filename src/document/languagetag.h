#pragma once

// Language tags of captions and translations. Pure: no project header.

#include <QString>

namespace Studio {

// The tag trimmed and lower-cased when it is a primary subtag of 2 to 8
// letters with up to three further subtags of 1 to 8 letters or digits (at most
// 35 code units); otherwise the empty text.
QString normalizeLanguageTag(const QString& tag);

} // namespace Studio
