/*
 * Resolves a LUT id to its path through the session document's table.
 */
#include "document/lutpath.h"
#include "export/delivery.h"
#include "project/editsession.h"

namespace Studio {

QString Delivery::lutPath(const QString& id) const
{
    return lutPathIn(session.document().value("luts").toArray(), id);
}

} // namespace Studio
