/*
 * Finds a LUT's path by scanning the list in order and stopping at the first matching id.
 */
#include "document/lutpath.h"

#include <QJsonObject>

namespace Studio {

QString lutPathIn(const QJsonArray& luts, const QString& id)
{
    // An entry without an "id" also reads as empty text, so an empty id would otherwise match it.
    if (id.isEmpty())
        return {};
    for (const QJsonValue& value : luts) {
        const QJsonObject lut = value.toObject();
        if (lut.value("id").toString() == id)
            return lut.value("path").toString();
    }
    return {};
}

} // namespace Studio
