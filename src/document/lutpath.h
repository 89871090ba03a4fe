#pragma once

#include <QJsonArray>
#include <QString>

namespace Studio {

// The "path" of the first entry of a document's "luts" whose "id" equals id
// exactly; empty for an empty id or when no entry has it.
QString lutPathIn(const QJsonArray& luts, const QString& id);

} // namespace Studio
